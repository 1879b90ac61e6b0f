#!/usr/bin/python3
"""Reads the running program over the AT-SPI accessibility bus, as a screen reader does.

Run it inside a session bus of its own (dbus-run-session); it starts an X server of its own
(Xvfb), the program from a folder of its own with accessibility on, and checks what the
program tells assistive technology. Each check is a function listed in CHECKS; it gets the
session and fails with an AssertionError that says what was found.

    dbus-run-session -- /usr/bin/python3 read_tree.py PROGRAM [--print]

--print also prints the tree as read; --orca runs the checks of ORCA_CHECKS instead, with the
screen reader Orca started before the program, and reads what it says. Every wait has a
deadline, so the script ends by itself.
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty

try:
    from gi.repository import Gio, GLib
except ImportError:
    sys.exit("python3-gi is missing: install python3-pyatspi (make test does)")


def own_runtime_folder():
    """A runtime folder of the session's own, for the accessibility bus that the session bus
    starts. Without one the bus launcher puts its socket at ~/.cache/at-spi/bus, the same for
    every session of the user: sessions run side by side (the tests run in parallel) took each
    other's bus away, and the program was never seen."""
    folder = tempfile.mkdtemp(prefix="parlvox-a11y-run-")
    os.environ["XDG_RUNTIME_DIR"] = folder
    Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "UpdateActivationEnvironment", GLib.Variant("(a{ss})", ({"XDG_RUNTIME_DIR": folder},)),
        None, Gio.DBusCallFlags.NONE, 30000, None)
    return folder


# Before pyatspi, which starts the accessibility bus.
RUNTIME_FOLDER = own_runtime_folder() if __name__ == "__main__" else None

try:
    import pyatspi
except ImportError:
    sys.exit("pyatspi is missing: install python3-pyatspi and at-spi2-core (make test does)")

WAIT_SECONDS = 30
# Starting a program takes longer: the sanitized build on a busy machine takes most of it.
START_SECONDS = 60
# The exit status that tells ctest the checks were skipped.
SKIPPED = 77
# The idle box's designed value and range, and the port box's range.
IDLE_MINUTES = (5, 1, 60)
PORT_RANGE = (0, 65000)


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """The first true value that probe gives before the deadline; fails naming what. Events
    from the bus are taken in between."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_xvfb():
    """An X server on a display it picks; the Qt bridge to the bus runs on X. Its keys do not
    repeat: on a busy machine a key's release may come late, and a repeated key would type."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
         "-nolisten", "tcp", "-ardelay", "3600000"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        server.kill()
        raise AssertionError("Xvfb did not start")
    return server, ":" + display


def descendants(node, depth=0):
    """Every node under node with its depth, node first."""
    yield node, depth
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from descendants(child, depth + 1)


def find(root, role, name=None):
    """The nodes under root with the role and, when given, the name."""
    return [node for node, _ in descendants(root)
            if node.getRole() == role and (name is None or node.name == name)]


def describe(node):
    text = f"{node.getRoleName()} {node.name!r}"
    if node.getRole() == pyatspi.ROLE_TEXT:
        shown = node.queryText()
        text += f" text={shown.getText(0, -1)!r}"
    try:
        value = node.queryValue()
        text += (f" value={value.currentValue:g} min={value.minimumValue:g}"
                 f" max={value.maximumValue:g}")
    except NotImplementedError:
        pass
    return text


class Session:
    """The program under test and what the bus shows of it."""

    def __init__(self, program, before_program=None):
        self.folder = tempfile.mkdtemp(prefix="parlvox-a11y-")
        self.xvfb, self.display = start_xvfb()
        self.helpers = []
        self.program = None
        self.output = None
        self.peer = None
        try:
            self.start(program, before_program)
        except BaseException:
            self.close()
            raise

    def start(self, program, before_program):
        if before_program:
            self.helpers = before_program(self)
        self.port = free_port()
        copy = os.path.join(self.folder, "parlvox")
        shutil.copy(program, copy)
        with open(copy + ".ini", "wb") as settings:
            settings.write(b"[Parlvox]\r\nThisName=Ann\r\nPort=%d\r\n" % self.port)
        environment = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                           SDL_AUDIODRIVER="disk",
                           SDL_DISKAUDIOFILE=os.path.join(self.folder, "sound.raw"))
        # The screen reader starts after the program and turns the desktop's accessibility
        # on; without one, the program is told to bridge anyway.
        if not self.helpers:
            environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # The registry answers before the program starts, so that the program's registration
        # does not wait on the registry's start.
        wait_for("the accessibility registry", lambda: pyatspi.Registry.getDesktop(0) is not None)
        self.output = open(os.path.join(self.folder, "program.out"), "wb")
        self.program = subprocess.Popen([copy], cwd=self.folder, env=environment,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        try:
            self.application = wait_for("the program on the accessibility bus",
                                        self.find_application, START_SECONDS)
        except AssertionError as failure:
            raise AssertionError(self.not_found(failure)) from None

    def not_found(self, failure):
        """What the failure to find the program on the bus was, with what was found."""
        ended = self.program.poll()
        state = "runs" if ended is None else f"ended with {ended}"
        with open(os.path.join(self.folder, "program.out"), "rb") as told:
            said = told.read()[-1500:].decode("utf-8", "replace")
        return (f"{failure}: the program {state}, the bus has {self.applications()!r}, "
                f"the program said {said!r}")

    def stop_program(self):
        self.program.terminate()
        try:
            self.program.wait(WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.program.kill()
            self.program.wait()
        self.program = None
        self.output.close()
        self.output = None

    def applications(self):
        """The process ids and child counts of the applications on the bus."""
        desktop = pyatspi.Registry.getDesktop(0)
        found = []
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None:
                found.append((application.get_process_id(), application.childCount))
        return found

    def find_application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.get_process_id() == self.program.pid:
                if application.childCount > 0:
                    return application
        return None

    def main_window(self):
        return wait_for("the main window", lambda: next(
            (window for window in self.windows() if window.name.startswith("Parlvox")), None))

    def windows(self):
        return [self.application.getChildAtIndex(index)
                for index in range(self.application.childCount)]

    def press(self, keys):
        """Keys as the user presses them in the main window (no window manager gives it the
        keyboard, so the keyboard goes to it first)."""
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                        str(self.program.pid), "--name", "^Parlvox", "windowfocus", "--sync",
                        "key", keys],
                       env=dict(os.environ, DISPLAY=self.display), check=True,
                       timeout=WAIT_SECONDS, stdout=subprocess.DEVNULL)

    def conversation(self):
        views = find(self.main_window(), pyatspi.ROLE_TEXT, "Conversation")
        assert len(views) == 1, f"texts named 'Conversation': {len(views)}"
        return views[0]

    def connect_peer(self):
        """A raw peer on the program's port, once the program shows it connected."""
        if self.peer is None:
            self.peer = socket.create_connection(("127.0.0.1", self.port), WAIT_SECONDS)
            status = find(self.main_window(), pyatspi.ROLE_LABEL)
            wait_for("the peer shown connected", lambda: any(
                label.name.startswith("Connected to: ") for label in status))
        return self.peer

    def drop_peer(self):
        """The raw peer leaves, if there is one."""
        if self.peer is not None:
            self.peer.close()
            self.peer = None

    def settings_dialog(self):
        """The settings dialog, opened with its keys when it is not open yet."""
        dialog = self.find_settings_dialog()
        if dialog:
            return dialog
        self.press("ctrl+comma")
        return wait_for("the settings dialog", self.find_settings_dialog)

    def find_settings_dialog(self):
        for window in self.windows():
            if window.getRole() == pyatspi.ROLE_DIALOG and find(
                    window, pyatspi.ROLE_SPIN_BUTTON, "Idle time in minutes"):
                if window.getState().contains(pyatspi.STATE_SHOWING):
                    return window
        return None

    def print_tree(self):
        for node, depth in descendants(self.application):
            print("  " * depth + describe(node))

    def close(self):
        if self.peer is not None:
            self.peer.close()
        if self.program is not None:
            self.stop_program()
        for helper in reversed(self.helpers):
            helper.close()
        self.xvfb.kill()
        self.xvfb.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def check_main_window_is_a_frame(session):
    window = session.main_window()
    assert window.getRole() == pyatspi.ROLE_FRAME, f"main window: {describe(window)}"


def check_input_line_is_in_a_panel(session):
    """Only the main window itself reads as a frame: the band that holds the input line is a
    panel within it."""
    window = session.main_window()
    frames = find(window, pyatspi.ROLE_FRAME)
    assert frames == [window], f"frames: {[describe(frame) for frame in frames]}"
    line = find(window, pyatspi.ROLE_TEXT, "Message")
    assert len(line) == 1 and line[0].parent.getRole() == pyatspi.ROLE_PANEL, \
        f"input line in {describe(line[0].parent) if line else None}"


def check_main_window_names(session):
    window = session.main_window()
    for role, name in [(pyatspi.ROLE_PUSH_BUTTON, "Connect/Disconnect"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Connect Friend"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Settings..."),
                       (pyatspi.ROLE_PUSH_BUTTON, "Exit"),
                       (pyatspi.ROLE_TEXT, "Message")]:
        assert find(window, role, name), f"no {pyatspi.Role(role)!s} named {name!r}"
    names = {node.name for node, _ in descendants(window)}
    for name in ["Listening", "Mute arrival sound", "Conversation",
                 "Status bar"]:
        assert name in names, f"nothing named {name!r} in {sorted(names)}"


def check_spin_boxes_report_their_values(session):
    dialog = session.settings_dialog()
    for name, current, minimum, maximum in [("Idle time in minutes", *IDLE_MINUTES),
                                            ("Use port", session.port, *PORT_RANGE)]:
        boxes = find(dialog, pyatspi.ROLE_SPIN_BUTTON, name)
        assert len(boxes) == 1, f"spin boxes named {name!r}: {len(boxes)}"
        value = boxes[0].queryValue()
        found = (value.currentValue, value.minimumValue, value.maximumValue)
        assert found == (current, minimum, maximum), f"{name}: {found}"


def check_conversation_is_read_only_text(session):
    view = session.conversation()
    states = view.getState()
    for state in (pyatspi.STATE_READ_ONLY, pyatspi.STATE_MULTI_LINE, pyatspi.STATE_FOCUSABLE):
        assert states.contains(state), f"{describe(view)} lacks {state}"
    assert not states.contains(pyatspi.STATE_EDITABLE), f"{describe(view)} is editable"


# What a peer sends, one arrival at a time, and how the conversation shows it (code page 1252,
# one "\n" for each break).
ARRIVALS = [(b"Bob: hello", "Bob: hello"),
            (b"Bob: caf\xe9 \x80 5", "Bob: caf\u00e9 \u20ac 5"),
            (b"Bob: two\r\nlines", "Bob: two\nlines")]


def check_arrivals_are_read_and_told(session):
    """Each arrival raises a text-inserted event with the new text where it went, and the
    conversation's text is what arrived; its lines are read one by one."""
    view = session.conversation()
    text = view.queryText()
    inserted = []

    def heard(event):
        if event.source == view:
            inserted.append((event.detail1, event.detail2, event.any_data))

    pyatspi.Registry.registerEventListener(heard, "object:text-changed:insert")
    try:
        peer = session.connect_peer()
        shown = ""
        for count, (sent, arrived) in enumerate(ARRIVALS, 1):
            told = ("\n" if shown else "") + arrived
            peer.sendall(sent)
            wait_for(f"the insert event of {sent!r}", lambda: len(inserted) >= count)
            assert inserted[count - 1:] == [(len(shown), len(told), told)], \
                f"told {inserted!r} for {sent!r}"
            shown += told
    finally:
        pyatspi.Registry.deregisterEventListener(heard, "object:text-changed:insert")
    assert text.characterCount == len(shown), f"{text.characterCount} characters"
    assert text.getText(0, -1) == shown, f"text {text.getText(0, -1)!r}"
    lines = [text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)]
    while lines[-1][2] < len(shown):
        lines.append(text.getTextAfterOffset(lines[-1][1], pyatspi.TEXT_BOUNDARY_LINE_START))
    expected = [line + "\n" for line in shown.split("\n")]
    expected[-1] = expected[-1][:-1]
    assert [line[0] for line in lines] == expected, f"lines {lines!r}"


def end_with_parent():
    """The process is killed when the script ends, however it ends (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)


class Helper:
    """A process the session starts before the program and ends after it, with its children
    (its own process group)."""

    def __init__(self, args, environment, output=subprocess.DEVNULL):
        self.process = subprocess.Popen(args, env=environment, stdout=output,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        preexec_fn=end_with_parent)

    def running(self):
        return self.process.poll() is None

    def close(self):
        for sent in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sent)
            except ProcessLookupError:
                return
            try:
                self.process.wait(5)
                return
            except subprocess.TimeoutExpired:
                pass
        self.process.wait()


# Speech goes to speech-dispatcher's dummy output, and any sound to ALSA's null device.
SPEECHD_CONFIG = """AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
LanguageDefaultModule "en" "dummy"
"""


class Orca:
    """The screen reader itself, with a home, a speech server and a window manager of its own;
    what it says is read from its debug log, the lines "SPEECH OUTPUT: '...'"."""

    def __init__(self, session):
        self.session = session
        home = os.path.join(session.folder, "home")
        runtime = os.path.join(session.folder, "run")
        os.makedirs(os.path.join(runtime, "speech-dispatcher"))
        os.chmod(runtime, 0o700)
        speechd_config = os.path.join(session.folder, "speechd")
        os.makedirs(speechd_config)
        with open(os.path.join(speechd_config, "speechd.conf"), "w") as config:
            config.write(SPEECHD_CONFIG)
        socket_path = os.path.join(runtime, "speech-dispatcher", "speechd.sock")
        self.environment = dict(
            os.environ, DISPLAY=session.display, HOME=home, XDG_RUNTIME_DIR=runtime,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"), GSETTINGS_BACKEND="memory",
            SPEECHD_ADDRESS="unix_socket:" + socket_path)
        self.helpers = []
        self.output = None
        self.lines = []
        self.lock = threading.Lock()
        self.read = 0
        try:
            self.start(socket_path, speechd_config)
        except BaseException:
            self.close()
            raise

    def start(self, socket_path, speechd_config):
        self.helpers.append(Helper(["openbox"], self.environment))
        self.helpers.append(Helper(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method",
             "unix_socket", "--socket-path", socket_path, "--config-dir", speechd_config],
            self.environment))
        wait_for("speech-dispatcher's socket", lambda: os.path.exists(socket_path))
        # The desktop's accessibility is off until Orca turns it on.
        set_accessibility_status(False)

    def start_reader(self):
        """Orca itself, once the program runs: it finds a program started before it."""
        # Orca writes its debug log through a buffer that it never flushes, but for a terminal,
        # which gets each line: the log goes to a terminal of the test's own.
        reader, self.terminal = os.openpty()
        tty.setraw(self.terminal)
        self.log = os.fdopen(reader, "rb", buffering=0)
        self.output = open(os.path.join(self.session.folder, "orca.out"), "wb")
        self.orca = Helper(["orca", "--disable", "braille", "--disable", "braille-monitor",
                            "--debug-file", os.ttyname(self.terminal)], self.environment,
                           self.output)
        self.helpers.append(self.orca)
        threading.Thread(target=self.keep_log, daemon=True).start()
        self.wait_said("Orca's start", "Screen reader on", START_SECONDS)

    def keep_log(self):
        """Takes the log as Orca writes it, so that Orca never waits on the terminal."""
        rest = b""
        while True:
            try:
                data = self.log.read(65536)
            except OSError:
                return
            if not data:
                return
            lines = (rest + data).split(b"\n")
            rest = lines.pop()
            with self.lock:
                self.lines.extend(lines)

    def said(self):
        """What Orca said since last asked: the text of each "SPEECH OUTPUT: '...'"."""
        with self.lock:
            lines = self.lines[self.read:]
            self.read = len(self.lines)
        return [line.split(b"SPEECH OUTPUT: ", 1)[1].decode("utf-8", "replace").strip()
                for line in lines if b"SPEECH OUTPUT: " in line]

    def wait_said(self, what, words, seconds=WAIT_SECONDS):
        """Waits until Orca says something that holds the words; fails with all it said."""
        heard = []

        def probe():
            if not self.orca.running():
                raise AssertionError(f"Orca ended: {self.orca_output()}")
            heard.extend(self.said())
            return next((line for line in heard if words in line), None)
        try:
            return wait_for(what, probe, seconds)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; Orca said {heard!r}; its output: "
                                 f"{self.orca_output()!r}") from None

    def orca_output(self):
        """The end of Orca's output and of its log."""
        with open(os.path.join(self.session.folder, "orca.out"), "rb") as output:
            told = output.read().decode("utf-8", "replace")[-1000:]
        with self.lock:
            logged = b"\n".join(self.lines[-5:]).decode("utf-8", "replace")
        return f"{told}\n...\n{logged}"

    def close(self):
        for helper in reversed(self.helpers):
            helper.close()
        if self.output is not None:
            self.output.close()
            os.close(self.terminal)
            self.log.close()


def set_accessibility_status(enabled):
    """Turns the desktop's accessibility status (org.a11y.Status IsEnabled) on or off."""
    Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
        "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", enabled))),
        None, Gio.DBusCallFlags.NONE, WAIT_SECONDS * 1000, None)


def orca_missing():
    """Why Orca cannot run here; None when it can."""
    for tool in ("orca", "speech-dispatcher", "openbox"):
        if shutil.which(tool) is None:
            return f"{tool} is missing: install orca, speech-dispatcher and openbox (make test does)"
    others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                            stdout=subprocess.PIPE, check=False).stdout.split()
    if others:
        return ("another Orca of this user is running (Orca allows one per user): "
                "not replacing it")
    return None


OTHER_WINDOW = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title="Other window")
window.add(Gtk.Entry())
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


def activate_other_window(session):
    """Another program's window, active: the program's is not."""
    orca = session.helpers[0]
    other = Helper(["/usr/bin/python3", "-c", OTHER_WINDOW], orca.environment)
    orca.helpers.append(other)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Other window$",
                    "windowactivate", "--sync"],
                   env=orca.environment, check=True, timeout=WAIT_SECONDS,
                   stdout=subprocess.DEVNULL)


def check_orca_speaks_the_link_and_arrivals(session):
    """With another program's window active, Orca says the connection, the arriving line and
    the end of the connection."""
    orca = session.helpers[0]
    session.main_window()
    activate_other_window(session)
    peer = session.connect_peer()
    spoken = [orca.wait_said("the connection spoken", "Connected to: 127.0.0.1")]
    peer.sendall(b"Bob: probe line one")
    spoken.append(orca.wait_said("the arrival spoken", "Bob: probe line one"))
    session.drop_peer()
    spoken.append(orca.wait_said("the disconnection spoken", "Not connected."))
    for line in spoken:
        print(f"Orca said: {line}")


class Announcements:
    """What the program announces, as a screen reader hears it: the name of each object of the
    notification role as it becomes shown."""

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self.hear, "object:state-changed:showing")

    def hear(self, event):
        if event.detail1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            self.heard.append(event.source.name)

    def wait(self, what, words):
        """The first announcement since the last wait that holds the words."""
        try:
            index = wait_for(what, lambda: next(
                (index + 1 for index, name in enumerate(self.heard) if words in name), None))
        except AssertionError as failure:
            raise AssertionError(f"{failure}; heard {self.heard!r}") from None
        found = self.heard[index - 1]
        self.heard = self.heard[index:]
        return found

    def close(self):
        pyatspi.Registry.deregisterEventListener(self.hear, "object:state-changed:showing")


def check_state_changes_are_announced(session):
    """Each change of the link's state is announced as the status texts or hints say it,
    whether a key or the peer caused it."""
    session.drop_peer()
    heard = Announcements()
    try:
        for keys, words in [
                ("ctrl+m", "Message arrival sound notification off"),
                ("ctrl+m", "Message arrival sound notification on"),
                ("ctrl+l", "'Do not disturb' mode. You won't get any messages."),
                ("ctrl+l", f"Listening... Port: {session.port}"),
                (None, "Connected to: 127.0.0.1"),
                ("ctrl+n", "Not connected.")]:
            if keys:
                session.press(keys)
            else:
                session.connect_peer()
            heard.wait(f"the announcement {words!r}", words)
        session.drop_peer()
    finally:
        heard.close()


def check_status_bar_reads_its_panels(session):
    """The status bar has its role, and its panels are its labels, read by their texts."""
    window = session.main_window()
    bars = find(window, pyatspi.ROLE_STATUS_BAR)
    assert len(bars) == 1, f"status bars: {[describe(bar) for bar in bars]}"
    expected = ["Not connected.", f"Listening... Port: {session.port}",
                "Korvane's Parlvox 1.0.3.2"]
    wait_for("the status panels", lambda: [
        child.name for child in find(bars[0], pyatspi.ROLE_LABEL)] == expected)


def check_arrivals_are_announced(session):
    """An arrival is announced with its line wherever the focus is and whichever window is
    active: the conversation, the input line, the settings dialog over the main window."""
    heard = Announcements()
    try:
        peer = session.connect_peer()
        window = session.main_window()
        rows = [("the conversation", lambda: session.conversation().queryComponent().grabFocus()),
                ("the input line", lambda: find(window, pyatspi.ROLE_TEXT, "Message")[0]
                 .queryComponent().grabFocus()),
                ("the settings dialog", session.settings_dialog)]
        for where, focus in rows:
            focus()
            line = f"Bob: heard with the focus in {where}"
            peer.sendall(line.encode())
            heard.wait(f"the arrival announced with the focus in {where}", line)
    finally:
        heard.close()


def check_burst_is_condensed(session):
    """200 lines in a burst are told in a handful of announcements, the last naming the newest
    line and how many came."""
    heard = Announcements()
    try:
        peer = session.connect_peer()
        peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for number in range(200):
            peer.sendall(b"Bob: burst %d" % number)
            time.sleep(0.002)
        last = heard.wait("the newest line of the burst announced", "Bob: burst 199")
        told = len(heard.heard) + 1
        time.sleep(2)
        told += len(heard.heard)
        print(f"200 lines told in {told} announcements, the last {last!r}")
        assert told <= 5, f"{told} announcements for the burst: {heard.heard!r}"
        assert " new lines, the last: " in last, f"last announcement {last!r}"
    finally:
        heard.close()


# Every kind of boundary the bus asks by.
BOUNDARIES = [pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START,
              pyatspi.TEXT_BOUNDARY_WORD_END, pyatspi.TEXT_BOUNDARY_SENTENCE_START,
              pyatspi.TEXT_BOUNDARY_SENTENCE_END, pyatspi.TEXT_BOUNDARY_LINE_START,
              pyatspi.TEXT_BOUNDARY_LINE_END]


def cpu_seconds(pid):
    """The processor time the process has used so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def check_every_text_answers_every_question(session):
    """The input line, the conversation and the settings' fields and spin boxes answer every
    question about the text around an offset, at the start, in the middle, at the end and
    past it, and the program is idle after: a question that spun would end in a time-out here
    and keep the program busy."""
    session.connect_peer().sendall(b"Bob: Hi there. How are you?")
    view = session.conversation()
    wait_for("the line in the conversation", lambda: view.queryText().characterCount > 0)
    line = find(session.main_window(), pyatspi.ROLE_TEXT, "Message")[0]
    line.queryEditableText().setTextContents("Hi there. How are you")
    dialog = session.settings_dialog()
    texts = [line, view] + find(dialog, pyatspi.ROLE_TEXT) + find(dialog, pyatspi.ROLE_SPIN_BUTTON)
    assert len(texts) >= 6, f"texts: {[describe(text) for text in texts]}"
    asked = 0
    started = time.monotonic()
    for node in texts:
        text = node.queryText()
        count = text.characterCount
        for offset in (0, count // 2, count, count + 1):
            for boundary in BOUNDARIES:
                for ask in (text.getTextAtOffset, text.getTextBeforeOffset,
                            text.getTextAfterOffset):
                    asked += 1
                    try:
                        told, start, end = ask(offset, boundary)
                    except GLib.GError as error:
                        raise AssertionError(f"{describe(node)}: {ask.__name__}({offset}, "
                                             f"{boundary}) unanswered: {error}") from None
                    assert (start, end) == (-1, -1) or 0 <= start <= end <= count, \
                        f"{describe(node)}: {ask.__name__}({offset}, {boundary}): {start}, {end}"
    answered = time.monotonic() - started
    before = cpu_seconds(session.program.pid)
    time.sleep(1)
    busy = cpu_seconds(session.program.pid) - before
    print(f"{asked} questions to {len(texts)} texts answered in {answered:.2f} s; "
          f"{busy:.2f} s of processor in the second after")
    assert busy < 0.5, f"the program used {busy:.2f} s of processor in the second after"


ORCA_CHECKS = [
    check_orca_speaks_the_link_and_arrivals,
]


CHECKS = [
    check_main_window_is_a_frame,
    check_input_line_is_in_a_panel,
    check_conversation_is_read_only_text,
    check_arrivals_are_read_and_told,
    check_main_window_names,
    check_state_changes_are_announced,
    check_status_bar_reads_its_panels,
    check_burst_is_condensed,
    check_arrivals_are_announced,
    check_spin_boxes_report_their_values,
    check_every_text_answers_every_question,
]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    checks, before_program = CHECKS, None
    if "--orca" in sys.argv[2:]:
        missing = orca_missing()
        if missing:
            print(f"SKIP: {missing}")
            return SKIPPED
        checks, before_program = ORCA_CHECKS, lambda session: [Orca(session)]
    session = Session(sys.argv[1], before_program)
    if before_program:
        try:
            session.helpers[0].start_reader()
        except BaseException:
            session.close()
            raise
    failed = 0
    try:
        for check in checks:
            try:
                check(session)
                print(f"PASS {check.__name__}")
            except AssertionError as failure:
                failed += 1
                print(f"FAIL {check.__name__}: {failure}")
        if "--print" in sys.argv[2:]:
            session.print_tree()
    finally:
        session.close()
        shutil.rmtree(RUNTIME_FOLDER, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

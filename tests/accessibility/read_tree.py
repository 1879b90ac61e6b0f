#!/usr/bin/python3
"""Reads the running program over the AT-SPI accessibility bus, as a screen reader does.

Run it inside a session bus of its own (dbus-run-session); it starts an X server of its own
(Xvfb), the program from a folder of its own with accessibility on, and checks what the
program tells assistive technology. Each check is a function listed in CHECKS; it gets the
session and fails with an AssertionError that says what was found.

    dbus-run-session -- /usr/bin/python3 read_tree.py PROGRAM [--print]

--print also prints the tree as read. Every wait has a deadline, so the script ends by itself.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    sys.exit("pyatspi is missing: install python3-pyatspi and at-spi2-core (make test does)")

WAIT_SECONDS = 30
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
    """An X server on a display it picks; the Qt bridge to the bus runs on X."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
         "-nolisten", "tcp"],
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

    def __init__(self, program):
        self.folder = tempfile.mkdtemp(prefix="parlvox-a11y-")
        self.xvfb, self.display = start_xvfb()
        self.port = free_port()
        copy = os.path.join(self.folder, "parlvox")
        shutil.copy(program, copy)
        with open(copy + ".ini", "wb") as settings:
            settings.write(b"[Parlvox]\r\nThisName=Ann\r\nPort=%d\r\n" % self.port)
        environment = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", SDL_AUDIODRIVER="disk",
                           SDL_DISKAUDIOFILE=os.path.join(self.folder, "sound.raw"))
        self.program = subprocess.Popen([copy], cwd=self.folder, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.peer = None
        self.application = wait_for("the program on the accessibility bus", self.find_application)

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
        self.program.terminate()
        try:
            self.program.wait(WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.program.kill()
            self.program.wait()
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
    for name in ["Listening", "Message arrival sound notification on/off", "Conversation",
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


CHECKS = [
    check_main_window_is_a_frame,
    check_input_line_is_in_a_panel,
    check_conversation_is_read_only_text,
    check_arrivals_are_read_and_told,
    check_main_window_names,
    check_spin_boxes_report_their_values,
]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    session = Session(sys.argv[1])
    failed = 0
    try:
        for check in CHECKS:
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
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

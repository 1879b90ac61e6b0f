// Parlvox against the limit, side by side in one run: receiving a stream, a short line, a round
// trip, the start-up, the idle program. Every figure is printed beside its limit and as a
// ratio to it. A receive figure ends when the view has drawn the frame that shows the last
// byte; the peer that streams is a process of its own (parlvox_bench_peer).
//
// Usage: parlvox_bench_wire <bench program> <minimal window> <peer>
//        [idle seconds] [MB to receive] [figures to measure, e.g. "24"]
// (It runs itself as `parlvox_bench_wire --memory <case>` for the memory figures.)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "BenchProgram.h"
#include "FrameWatch.h"
#include "Memory.h"
#include "PlainSocket.h"
#include "TestCompositor.h"
#include "TestPeers.h"
#include "TestProgram.h"

namespace {

constexpr qint64 Megabyte = qint64(1) << 20;

// The programs the benchmark starts.
struct TExecutables {
  QString BenchProgram;
  QString MinimalWindow;
  QString Peer;
};

TFrameWatchApplication& Application() {
  return *static_cast<TFrameWatchApplication*>(QCoreApplication::instance());
}

void WaitUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The same for what no event of ours announces (time passing, another process's file).
void PollUntil(const std::function<bool()>& done) {
  QTimer wake;
  wake.start(10);
  WaitUntil(done);
}

// The settings, and as many more bytes of lines in a section of their own as asked.
void WriteSettings(const QString& dir, quint16 port, bool log, qint64 moreBytes = 0) {
  QFile file(dir + "/parlvox.ini");
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the settings");
  file.write(SettingsFor("Bench", port, log, "[More]\r\n"));
  QByteArray lines;
  for (qint64 line = 0; lines.size() < std::min(moreBytes, Megabyte); ++line) {
    lines += "Key" + QByteArray::number(line) + "=a value of some length for the key\r\n";
  }
  for (qint64 written = 0; written < moreBytes; written += lines.size()) file.write(lines);
}

// The program's windows in this process, in a folder of their own, shown.
struct TWindowsInProcess {
  explicit TWindowsInProcess(bool log, qint64 moreSettingsBytes = 0) : Port(FreePort()) {
    WriteSettings(Dir.path(), Port, log, moreSettingsBytes);
    Program = std::make_unique<TBenchProgram>(Dir.filePath("parlvox"));
    Program->Show();
  }
  TChatForm& Form() const { return Program->ChatForm(); }
  TMessagingCore& Core() const { return Program->Core(); }
  const QByteArray& Conversation() const { return Core().Conversation(); }
  TConversationView* View() const { return Form().findChild<TConversationView*>("Memo2"); }

  QTemporaryDir Dir;
  quint16 Port;
  std::unique_ptr<TBenchProgram> Program;
};

// The peer process streaming chat text; it ends once the other side closes.
class TStreamingPeer {
 public:
  TStreamingPeer(const QString& executable, quint16 port, qint64 total, qint64 piece) {
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.start(executable,
                  {QString::number(port), QString::number(total), QString::number(piece)});
    if (!Process.waitForStarted()) qFatal("cannot start the peer");
  }
  ~TStreamingPeer() {
    if (!Process.waitForFinished(10000)) Process.kill();
  }
  TStreamingPeer(const TStreamingPeer&) = delete;
  TStreamingPeer& operator=(const TStreamingPeer&) = delete;

 private:
  QProcess Process;
};

double MegabytesPerSecond(qint64 bytes, qint64 nanoseconds) {
  return double(bytes) / Megabyte / (double(nanoseconds) / 1e9);
}

// A listener of plain system calls on a free loopback port.
struct TRawListener {
  TRawListener() : Socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(Socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(Socket, 1) != 0 ||
        ::getsockname(Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      qFatal("cannot listen");
    }
    Port = ntohs(address.sin_port);
  }
  ~TRawListener() { ::close(Socket); }
  int Accept() const { return ::accept(Socket, nullptr, nullptr); }

  int Socket;
  quint16 Port = 0;
};

// The limits for receiving, readers of plain system calls, each reading at most this much
// at a time: one that keeps every byte in one growing block in memory; one that keeps every
// read and a CR LF in an unlinked file, as the program keeps its conversation, reading into
// one buffer reused from read to read; and the same that also appends each read and CR LF to
// a log, as the program's log does.
constexpr qint64 RawReadBytes = Megabyte;

enum class TRawKeeping { InMemory, InFile, InFileAndLog };

double RawReader(const TExecutables& programs, qint64 total, qint64 piece, TRawKeeping keeping) {
  TRawListener listener;
  QTemporaryDir dir;
  const QByteArray folder = QFile::encodeName(dir.path());
  const int kept = keeping == TRawKeeping::InMemory
                       ? -1
                       : ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const int log = keeping == TRawKeeping::InFileAndLog
                      ? ::open((folder + "/raw.txt").constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600)
                      : -1;
  if ((keeping != TRawKeeping::InMemory && kept < 0) ||
      (keeping == TRawKeeping::InFileAndLog && log < 0)) {
    qFatal("cannot make the raw reader's files");
  }
  QByteArray inMemory;
  std::vector<char> buffer(keeping == TRawKeeping::InMemory ? 0 : RawReadBytes);
  char lineEnd[] = "\r\n";
  const qint64 start = NowNanoseconds();
  TStreamingPeer peer(programs.Peer, listener.Port, total, piece);
  const int socket = listener.Accept();
  for (qint64 received = 0, keptBytes = 0; received < total;) {
    char* into = buffer.data();
    if (keeping == TRawKeeping::InMemory) {
      if (inMemory.capacity() - inMemory.size() < RawReadBytes)
        inMemory.reserve(2 * inMemory.capacity() + RawReadBytes);
      into = inMemory.data() + inMemory.size();
    }
    const ssize_t read = ::recv(socket, into, RawReadBytes, 0);
    if (read <= 0) qFatal("the peer went away");
    received += read;
    if (keeping == TRawKeeping::InMemory) {
      inMemory.resize(inMemory.size() + read);
      continue;
    }
    const iovec line[] = {{into, size_t(read)}, {lineEnd, 2}};
    if (::pwritev(kept, line, 2, off_t(keptBytes)) != read + 2 ||
        (log >= 0 && ::writev(log, line, 2) != read + 2)) {
      qFatal("cannot write the raw reader's files");
    }
    keptBytes += read + 2;
  }
  const qint64 elapsed = NowNanoseconds() - start;
  ::close(socket);
  if (kept >= 0) ::close(kept);
  if (log >= 0) ::close(log);
  return MegabytesPerSecond(total, elapsed);
}

// Counts the bytes each read takes into the conversation (the read and its CR LF).
void CountReceived(TWindowsInProcess& copy, qint64& received) {
  TServerSocket& server = copy.Core().PartsForTests().Control.ServerSocket;
  const auto read = server.OnClientRead;
  server.OnClientRead = [&copy, &received, read](TSocketConnection& socket) {
    const qsizetype before = copy.Conversation().size();
    read(socket);
    received += copy.Conversation().size() - before - 2;
  };
}

// Waits for the first frame of the view that begins once `ready` holds and shows the last
// line; returns when it ended.
qint64 AwaitFrameShowingTheEnd(TWindowsInProcess& copy, const std::function<bool()>& ready) {
  TConversationView& view = *copy.View();
  std::optional<qint64> drawn;
  Application().FrameBegins = [&](QWidget* widget) { return widget == view.viewport() && ready(); };
  Application().FrameDrawn = [&](QWidget*) {
    if (!drawn && LastLineInSight(view)) drawn = NowNanoseconds();
  };
  WaitUntil([&] { return drawn.has_value(); });
  Application().FrameBegins = {};
  Application().FrameDrawn = {};
  return *drawn;
}

double IntoTheProgram(const TExecutables& programs, qint64 total, qint64 piece, bool log) {
  TWindowsInProcess copy(log);
  qint64 received = 0;
  CountReceived(copy, received);
  const qint64 start = NowNanoseconds();
  TStreamingPeer peer(programs.Peer, copy.Port, total, piece);
  const qint64 drawn = AwaitFrameShowingTheEnd(copy, [&] { return received >= total; });
  copy.Core().CloseSockets();
  return MegabytesPerSecond(total, drawn - start);
}

void Receive(const TExecutables& programs, qint64 total) {
  std::printf(
      "\n1. Receive %lld MB of chat text from a peer process (MB/s, until the frame that shows "
      "the last byte is drawn)\n"
      "   limits: a raw reader that keeps every read and CR LF in an unlinked file (log off), the "
      "same also appending each to a log (log on); for reference one that keeps all in memory\n",
      total / Megabyte);
  std::printf("%-8s %10s %10s %10s %8s %10s %10s %8s\n", "writes", "in memory", "raw keep",
              "log off", "ratio", "keep+log", "log on", "ratio");
  for (const qint64 piece : {Megabyte / 1024, Megabyte / 16, Megabyte}) {
    const double memory = RawReader(programs, total, piece, TRawKeeping::InMemory);
    const double keep = RawReader(programs, total, piece, TRawKeeping::InFile);
    const double off = IntoTheProgram(programs, total, piece, false);
    const double logged = RawReader(programs, total, piece, TRawKeeping::InFileAndLog);
    const double on = IntoTheProgram(programs, total, piece, true);
    std::printf("%-8lld %10.0f %10.0f %10.0f %7.2fx %10.0f %10.0f %7.2fx\n", piece, memory, keep,
                off, off / keep, logged, on, on / logged);
  }
  std::printf("goals: log off and log on each at least 0.8x\n");
}

struct TPercentiles {
  double Median;
  double P99;
};

TPercentiles Percentiles(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// What one short line costs from the peer's send until the view has drawn it, once the
// conversation holds `before` bytes already: it must not grow with them.
// Longer than the view's frame time, far shorter than typing a line takes.
constexpr qint64 PauseBetweenLinesNanoseconds = 50'000'000;

double ShortLineMicros(const TExecutables& programs, qint64 before) {
  TWindowsInProcess copy(false);
  qint64 received = 0;
  CountReceived(copy, received);
  std::optional<TStreamingPeer> stream;
  if (before > 0) {
    stream.emplace(programs.Peer, copy.Port, before, Megabyte / 16);
    AwaitFrameShowingTheEnd(copy, [&] { return received >= before; });
  }
  QTcpSocket peer;
  peer.connectToHost(QHostAddress::LocalHost, copy.Port);
  if (!peer.waitForConnected(5000)) qFatal("cannot connect");
  // Each line leaves at once, not when the last has been acknowledged.
  peer.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  std::vector<double> micros;
  for (int line = 0; line < 100; ++line) {
    // What came before is drawn, and a pause follows as between two lines a person types, so
    // that each line is timed alone, not as part of a burst the view draws once a frame.
    WaitUntil([&] { return !copy.View()->Refreshing(); });
    const qint64 pauseEnds = NowNanoseconds() + PauseBetweenLinesNanoseconds;
    PollUntil([&] { return NowNanoseconds() >= pauseEnds; });
    QCoreApplication::processEvents();
    const qsizetype seen = copy.Conversation().size();
    const qint64 start = NowNanoseconds();
    peer.write("Ann: a short line");
    peer.flush();
    const qint64 drawn =
        AwaitFrameShowingTheEnd(copy, [&] { return copy.Conversation().size() > seen; });
    micros.push_back(double(drawn - start) / 1e3);
  }
  copy.Core().CloseSockets();
  return Percentiles(micros).Median;
}

void ShortLine(const TExecutables& programs, qint64 burst) {
  const double empty = ShortLineMicros(programs, 0);
  const double full = ShortLineMicros(programs, burst);
  std::printf(
      "\nA short line from the peer until drawn (us, median of 100): in an empty conversation "
      "%.0f, after %lld MB %.0f: %.2fx (limit: about 1)\n",
      empty, burst / Megabyte, full, full / empty);
}

// The reading thread stands for a peer on another machine: where there are two processors it
// never shares the main thread's, so a wake-up from a send (which the scheduler puts on the
// sender's processor) does not wait behind the sender's work.
void KeepApart(std::thread& reader) {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  if (processors < 2) return;
  const int mainProcessor = sched_getcpu();
  cpu_set_t main;
  CPU_ZERO(&main);
  CPU_SET(mainProcessor, &main);
  pthread_setaffinity_np(pthread_self(), sizeof main, &main);
  cpu_set_t others;
  CPU_ZERO(&others);
  for (int processor = 0; processor < processors; ++processor) {
    if (processor != mainProcessor) CPU_SET(processor, &others);
  }
  pthread_setaffinity_np(reader.native_handle(), sizeof others, &others);
}

// A peer of plain system calls whose answers a thread of the benchmark reads, so that an
// answer is timed when it reaches this side of the wire, not when the answering side's work
// after its send is done and the event loop comes back.
class TThreadedPeer {
 public:
  explicit TThreadedPeer(quint16 port) : Socket(ConnectPlainSocket(port)) {
    if (Socket < 0) qFatal("cannot connect");
    const int on = 1;
    ::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Reader = std::thread([this] { Read(); });
    KeepApart(Reader);
  }
  ~TThreadedPeer() {
    ::shutdown(Socket, SHUT_RDWR);
    Reader.join();
    ::close(Socket);
  }
  TThreadedPeer(const TThreadedPeer&) = delete;
  TThreadedPeer& operator=(const TThreadedPeer&) = delete;

  void Send(const char* text) const { ::send(Socket, text, std::strlen(text), MSG_NOSIGNAL); }

  // Waits until `size` more bytes have come; when the last of them came, in nanoseconds of the
  // steady clock.
  qint64 AwaitAnswer(qsizetype size) {
    Awaited += size;
    while (Received.load() < Awaited) std::this_thread::yield();
    return LastArrival.load();
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t read = ::recv(Socket, buffer, sizeof buffer, 0);
      if (read <= 0) return;
      LastArrival.store(NowNanoseconds());
      Received.fetch_add(read);
    }
  }

  int Socket;
  std::thread Reader;
  std::atomic<qint64> Received{0};
  std::atomic<qint64> LastArrival{0};
  qint64 Awaited = 0;
};

// Enter pressed and released in a control, as the keyboard delivers it.
void PressEnter(QWidget& control) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(&control, &press);
  QApplication::sendEvent(&control, &release);
}

// A line goes to the other side, where Enter is pressed in the input line once it has come;
// from the peer's send until the answer is on the peer's side. The answer is typed before the
// line comes, as a user types while waiting, and what the window draws between trips is drawn
// before the timing starts: it is on neither path.
TPercentiles RoundTrips(TThreadedPeer& peer, const std::function<bool()>& arrived, QLineEdit& input,
                        qsizetype answerSize) {
  std::vector<double> micros;
  for (int trip = 0; trip < 2000; ++trip) {
    input.setText(input.text() == "pong" ? "ping" : "pong");
    QCoreApplication::processEvents();
    const qint64 start = NowNanoseconds();
    peer.Send("Ann: ping");
    WaitUntil(arrived);
    PressEnter(input);
    micros.push_back(double(peer.AwaitAnswer(answerSize) - start) / 1e3);
  }
  return Percentiles(micros);
}

// The limit: a raw echo whose answer is the text of a plain line edit, sent by its Enter key.
TPercentiles RawRoundTrips() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  TThreadedPeer peer(server.serverPort());
  WaitUntil([&] { return server.hasPendingConnections(); });
  QTcpSocket* echo = server.nextPendingConnection();
  QLineEdit line;
  line.resize(614, 21);
  line.show();
  line.setFocus();
  QObject::connect(&line, &QLineEdit::returnPressed, [&] {
    echo->write("Bench: " + line.text().toLatin1());
    echo->flush();
  });
  return RoundTrips(
      peer,
      [&] {
        if (echo->bytesAvailable() == 0) return false;
        echo->readAll();
        return true;
      },
      line, 11);
}

void RoundTrip() {
  const TPercentiles raw = RawRoundTrips();
  TWindowsInProcess copy(false);
  TThreadedPeer peer(copy.Port);
  WaitUntil([&] { return copy.Core().PartsForTests().Control.ServerSide; });
  qsizetype seen = 0;
  const TPercentiles program = RoundTrips(
      peer,
      [&] {
        if (copy.Conversation().size() == seen) return false;
        seen = copy.Conversation().size();
        return true;
      },
      *copy.Form().findChild<QLineEdit*>("Edit1"), 11);
  std::printf(
      "\n2. Round trip, a line each way, answered by Enter in the input line (us; limit: a raw "
      "echo answering by Enter in a line edit)\n");
  std::printf("%-10s %10s %10s %8s\n", "", "raw", "Parlvox", "ratio");
  std::printf("%-10s %10.0f %10.0f %7.2fx\n", "median", raw.Median, program.Median,
              program.Median / raw.Median);
  std::printf("%-10s %10.0f %10.0f %7.2fx\n", "99th", raw.P99, program.P99, program.P99 / raw.P99);
  std::printf("limit: each ratio at most 2\n");
}

// The CPU seconds a process of ours has spent so far.
double CpuSecondsOf(qint64 processId) {
  clockid_t clock;
  timespec spent{};
  if (clock_getcpuclockid(static_cast<pid_t>(processId), &clock) != 0 ||
      clock_gettime(clock, &spent) != 0) {
    qFatal("cannot read a process's CPU time");
  }
  return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

// A started program, in a folder of its own with its settings, on the display that the
// variables name (offscreen when none do).
struct TStartedProgram {
  TStartedProgram(const QString& executable, const QProcessEnvironment& display = {})
      : Port(FreePort()) {
    const QString copied = Dir.filePath(QFileInfo(executable).fileName());
    QFile::copy(executable, copied);
    // The settings file is named after the executable.
    WriteSettings(Dir.path(), Port, true);
    QFile::rename(Dir.filePath("parlvox.ini"),
                  Dir.filePath(QFileInfo(executable).completeBaseName() + ".ini"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert(display);
    Process.setProcessEnvironment(environment);
    Process.setStandardErrorFile(QProcess::nullDevice());
    Started = NowNanoseconds();
    Process.start(copied, {QString::number(Port)});
    if (!Process.waitForStarted()) qFatal("cannot start %s", qPrintable(executable));
  }
  ~TStartedProgram() {
    Process.kill();
    Process.waitForFinished();
  }
  // A peer connected as soon as the program listens.
  std::unique_ptr<QTcpSocket> ConnectWhenListening() const {
    for (;;) {
      auto peer = std::make_unique<QTcpSocket>();
      peer->connectToHost(QHostAddress::LocalHost, Port);
      if (peer->waitForConnected(1000)) return peer;
    }
  }
  // The milliseconds since the start at which the program said it did something.
  double MillisUntil(const QByteArray& what) {
    for (;;) {
      while (!Process.canReadLine()) {
        if (!Process.waitForReadyRead(10000)) qFatal("the program said nothing");
      }
      const QList<QByteArray> said = Process.readLine().trimmed().split(' ');
      if (said.size() == 2 && said[0] == what) return double(said[1].toLongLong() - Started) / 1e6;
    }
  }
  QString Status(const char* key) const {
    QFile status(QStringLiteral("/proc/%1/status").arg(Process.processId()));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith(key)) return QString::fromLatin1(line.mid(qstrlen(key))).trimmed();
    }
    return {};
  }
  // The process's own CPU clock: /proc's counts go in steps of 10 ms, more than the whole idle
  // program spends in seconds.
  double CpuSeconds() const { return CpuSecondsOf(Process.processId()); }

  QTemporaryDir Dir;
  quint16 Port;
  QProcess Process;
  qint64 Started = 0;
};

struct TStartTimes {
  double Handshake;
  double Accepted;
  double Drawn;
};

// From the start until the first peer, which connects as soon as it can and sends a line at
// once, is accepted, and until that line is drawn.
TStartTimes StartTimes(const QString& executable) {
  TStartedProgram program(executable);
  auto peer = program.ConnectWhenListening();
  const double handshake = double(NowNanoseconds() - program.Started) / 1e6;
  peer->write("Ann: the first line");
  peer->flush();
  const double accepted = program.MillisUntil("accepted");
  return {handshake, accepted, program.MillisUntil("drawn")};
}

void StartUp(const TExecutables& programs) {
  std::vector<double> handshake[2];
  std::vector<double> accepted[2];
  std::vector<double> drawn[2];
  for (int run = 0; run < 20; ++run) {
    const TStartTimes limit = StartTimes(programs.MinimalWindow);
    const TStartTimes program = StartTimes(programs.BenchProgram);
    handshake[0].push_back(limit.Handshake);
    handshake[1].push_back(program.Handshake);
    accepted[0].push_back(limit.Accepted);
    drawn[0].push_back(limit.Drawn);
    accepted[1].push_back(program.Accepted);
    drawn[1].push_back(program.Drawn);
  }
  std::printf(
      "\n3. Start-up (ms, median of 20; limit: a bare Qt window that shows itself, then listens "
      "and shows the line in a plain view)\n");
  std::printf("%-24s %10s %10s %8s\n", "", "limit", "Parlvox", "ratio");
  const auto row = [](const char* name, const std::vector<double>& limit,
                      const std::vector<double>& program) {
    const double limitMedian = Percentiles(limit).Median;
    const double median = Percentiles(program).Median;
    std::printf("%-24s %10.1f %10.1f %7.2fx\n", name, limitMedian, median, median / limitMedian);
  };
  row("kernel's handshake", handshake[0], handshake[1]);
  row("first accept served", accepted[0], accepted[1]);
  row("its first line drawn", drawn[0], drawn[1]);
  std::printf(
      "goals: the first accept served within 1.1x, the first line drawn within 1.2x (the "
      "handshake only tells when the listener was open)\n");
}

// An X server of its own on a free display with a window manager on it, for as long as it
// lives; none when Xvfb is missing, no window manager when openbox is.
class TVirtualDisplay {
 public:
  TVirtualDisplay() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return;
    Server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    if (!Server.waitForStarted()) return;
    while (!Server.canReadLine() && Server.waitForReadyRead(10000)) {
    }
    if (Server.canReadLine()) Name = ":" + QString::fromLatin1(Server.readLine().trimmed());
    StartManager();
  }
  ~TVirtualDisplay() {
    for (QProcess* process : {&Manager, &Server}) {
      process->terminate();
      process->waitForFinished();
    }
  }
  // The CPU seconds the X server and the window manager have spent so far.
  double CpuSeconds() const {
    double spent = CpuSecondsOf(Server.processId());
    if (Manager.state() == QProcess::Running) spent += CpuSecondsOf(Manager.processId());
    return spent;
  }
  bool HasManager() const { return Manager.state() == QProcess::Running; }

  QString Name;

 private:
  // Started once it manages the screen: it names itself on the root window then.
  void StartManager() {
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (Name.isEmpty() || openbox.isEmpty()) return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", Name);
    Manager.setProcessEnvironment(environment);
    Manager.setStandardOutputFile(QProcess::nullDevice());
    Manager.setStandardErrorFile(QProcess::nullDevice());
    Manager.start(openbox, {"--sm-disable"});
    if (!Manager.waitForStarted()) return;
    PollUntil([&] {
      QProcess xprop;
      xprop.setProcessEnvironment(environment);
      xprop.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
      xprop.waitForFinished();
      return xprop.readAllStandardOutput().contains("window id") ||
             Manager.state() != QProcess::Running;
    });
  }

  QProcess Server;
  QProcess Manager;
};

struct TIdleShare {
  double Program;
  // The X server and the window manager, over the same time.
  double Desktop;
};

// CPU over the seconds given, from a second after the program drew one received line on: the
// title scrolls from then on.
// desktop, when given, is the X server and window manager whose CPU is counted beside.
TIdleShare IdlePercent(const QString& executable, const QProcessEnvironment& display,
                       const TVirtualDisplay* desktop, int seconds) {
  TStartedProgram program(executable, display);
  auto peer = program.ConnectWhenListening();
  peer->write("Ann: one line");
  peer->flush();
  program.MillisUntil("drawn");
  QElapsedTimer idle;
  idle.start();
  PollUntil([&] { return idle.elapsed() >= 1000; });
  const double before = program.CpuSeconds();
  const double desktopBefore = desktop ? desktop->CpuSeconds() : 0;
  idle.restart();
  PollUntil([&] { return idle.elapsed() >= seconds * 1000; });
  const double elapsed = double(idle.nsecsElapsed()) / 1e9;
  return {100 * (program.CpuSeconds() - before) / elapsed,
          desktop ? 100 * (desktop->CpuSeconds() - desktopBefore) / elapsed : 0};
}

void Idle(const TExecutables& programs, int seconds) {
  std::printf(
      "\n4. Idle CPU after one line arrived (%%, over %d s; limit: the bare window that shows "
      "the line), and what the X server and the window manager spend meanwhile\n",
      seconds);
  std::printf("%-18s %10s %10s %14s %14s\n", "display", "limit", "Parlvox", "desktop, limit",
              "desktop, Parlvox");
  const auto row = [&](const char* name, const QProcessEnvironment& display,
                       const TVirtualDisplay* desktop) {
    const TIdleShare limit = IdlePercent(programs.MinimalWindow, display, desktop, seconds);
    const TIdleShare program = IdlePercent(programs.BenchProgram, display, desktop, seconds);
    if (!desktop) {
      std::printf("%-18s %9.3f%% %9.3f%%\n", name, limit.Program, program.Program);
    } else {
      std::printf("%-18s %9.3f%% %9.3f%% %13.3f%% %13.3f%%\n", name, limit.Program, program.Program,
                  limit.Desktop, program.Desktop);
    }
    return program.Program;
  };
  row("offscreen", {}, nullptr);
  const TVirtualDisplay display;
  double onX11 = 0;
  if (display.Name.isEmpty()) {
    std::printf("%-18s (no Xvfb here)\n", "Xvfb");
  } else {
    QProcessEnvironment x11;
    x11.insert("QT_QPA_PLATFORM", "xcb");
    x11.insert("DISPLAY", display.Name);
    onX11 = row(display.HasManager() ? "Xvfb + openbox" : "Xvfb (no openbox)", x11, &display);
  }
  // The title bar is the program's own there: each step of the title is a frame.
  TCompositor weston(TCompositorKind::Weston);
  if (!weston.Start()) {
    std::printf("%-18s (no weston here)\n", "weston");
  } else {
    const double onWayland = row("weston", weston.ClientEnvironment(), nullptr);
    if (onX11 > 0) std::printf("%-18s %21.2fx\n", "weston/Xvfb", onWayland / onX11);
  }
  std::printf("goal: Parlvox under 0.1%% under Xvfb, and within 1.2x of it under weston\n");
}

// This process's resident memory in MB.
double ResidentMegabytes() {
  QFile status("/proc/self/statm");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = status.readAll().split(' ');
  return fields.size() > 1 ? double(fields[1].toLongLong() * sysconf(_SC_PAGESIZE)) / Megabyte : 0;
}

// A main window that sends pasted lines of a megabyte to a peer that reads them all.
void PasteLines(int lines) {
  TWindowsInProcess copy(false);
  QTcpSocket peer;
  peer.connectToHost(QHostAddress::LocalHost, copy.Port);
  if (!peer.waitForConnected(5000)) qFatal("cannot connect");
  WaitUntil([&] { return copy.Core().PartsForTests().Control.ServerSide; });
  qint64 received = 0;
  QObject::connect(&peer, &QTcpSocket::readyRead, [&] { received += peer.readAll().size(); });
  PollUntil([] { return true; });
  const double before = ResidentMegabytes();
  const QByteArray prefix = "Bench: ";
  for (int line = 0; line < lines; ++line) {
    // The window makes its input line anew after a long line: looked up each time.
    QLineEdit* edit1 = copy.Form().findChild<QLineEdit*>(QStringLiteral("Edit1"));
    // Inserted as a paste inserts, with an undo step for each character.
    edit1->insert(QString(Megabyte, QChar('a' + line % 26)));
    // Shown before it is sent, as a pasted line is.
    edit1->repaint();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit1, &enter);
    WaitUntil([&] { return received >= (line + 1) * (prefix.size() + Megabyte); });
  }
  std::printf("%10d %10.0f %10.0f %7.2fx\n", lines, before, ResidentMegabytes(),
              ResidentMegabytes() / before);
}

// A main window whose settings file holds a further 200 MB of lines of another section.
void LargeSettingsFile() {
  const double before = ResidentMegabytes();
  TWindowsInProcess copy(false, 200 * Megabyte);
  PollUntil([] { return true; });
  std::printf("%10s %10.0f %10.0f %7.2fx\n", "200 MB ini", before, ResidentMegabytes(),
              ResidentMegabytes() / before);
}

// Each case in a process of its own, as the program starts: its allocator set up first.
int MeasureMemory(const QByteArray& which, int argc, char** argv) {
  ReturnLargeBlocks();
  TFrameWatchApplication application(argc, argv);
  if (which == "ini") {
    LargeSettingsFile();
  } else {
    PasteLines(which.toInt());
  }
  return 0;
}

void Memory(const QString& self) {
  std::printf(
      "\n5. Resident memory (MB) after the program sent pasted 1 MB lines, or read a large "
      "settings file (limit: resident before)\n");
  std::printf("%10s %10s %10s %8s\n", "case", "before", "after", "ratio");
  for (const char* which : {"1", "10", "ini"}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(self, {"--memory", which});
    child.waitForFinished(-1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Offscreen unless a platform is asked for (xcb under an X server, as a desktop runs it).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && QByteArray(argv[1]) == "--memory") return MeasureMemory(argv[2], argc, argv);
  SetUpProcess();
  TFrameWatchApplication application(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <bench program> <minimal window> <peer> [idle seconds] [MB] "
                 "[figures]\n",
                 argv[0]);
    return 2;
  }
  const TExecutables programs{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                              QString::fromLocal8Bit(argv[3])};
  const int idleSeconds = argc > 4 ? std::atoi(argv[4]) : 30;
  const qint64 megabytes = argc > 5 ? std::atoi(argv[5]) : 100;
  // Which figures to measure, by number ("24" for the round trip and idle); all by default.
  const QByteArray figures = argc > 6 ? QByteArray(argv[6]) : QByteArray("12345");
  if (figures.contains('1')) {
    Receive(programs, megabytes * Megabyte);
    ShortLine(programs, megabytes * Megabyte);
  }
  if (figures.contains('2')) RoundTrip();
  if (figures.contains('3')) StartUp(programs);
  if (figures.contains('4')) Idle(programs, idleSeconds);
  if (figures.contains('5')) Memory(QCoreApplication::applicationFilePath());
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("\nThis run's peak resident: %ld MB\n", usage.ru_maxrss / 1024);
  return 0;
}

// Parlvox against the limit, side by side in one run: receiving a stream, a round trip, the
// start-up, the idle program. Every figure is printed beside its limit and as a ratio to it.
//
// Usage: parlvox_bench_wire <parlvox executable> <minimal window executable> [idle seconds]
//        [MB to receive] [figures to measure, e.g. "24"]
// (It runs itself as `parlvox_bench_wire --memory <case>` for the memory figures.)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "CodePage.h"
#include "ConversationView.h"
#include "Memory.h"
#include "PlainSocket.h"
#include "TestPeers.h"
#include "TestProgram.h"
#include "Windows.h"

namespace {

constexpr qint64 Megabyte = qint64(1) << 20;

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
void WriteSettings(const QString& dir, quint16 port, bool log, qint64 moreBytes) {
  QFile file(dir + "/parlvox.ini");
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the settings");
  file.write(SettingsFor("Bench", port, log, "[More]\r\n"));
  QByteArray lines;
  for (qint64 line = 0; lines.size() < std::min(moreBytes, Megabyte); ++line) {
    lines += "Key" + QByteArray::number(line) + "=a value of some length for the key\r\n";
  }
  for (qint64 written = 0; written < moreBytes; written += lines.size()) file.write(lines);
}

// The program's windows, as it starts them, with the main window shown.
struct TRunningCopy {
  explicit TRunningCopy(bool log, qint64 moreSettingsBytes = 0) : Port(FreePort()) {
    WriteSettings(Dir.path(), Port, log, moreSettingsBytes);
    Windows = std::make_unique<TWindows>(Dir.filePath("parlvox"));
    Form = &Windows->ChatForm();
    Form->show();
  }

  QTemporaryDir Dir;
  quint16 Port;
  std::unique_ptr<TWindows> Windows;
  TChatForm* Form = nullptr;
};

// Writes the stream in pieces, the next whenever the last has left, as a busy peer does.
void Stream(QTcpSocket& peer, qint64 total, qint64 piece) {
  const QByteArray bytes(piece, 'x');
  auto sent = std::make_shared<qint64>(0);
  const auto more = [&peer, total, piece, bytes, sent] {
    for (; *sent < total && peer.bytesToWrite() < piece; *sent += piece) peer.write(bytes);
  };
  QObject::connect(&peer, &QTcpSocket::bytesWritten, &peer, more);
  more();
}

std::unique_ptr<QTcpSocket> Connect(quint16 port) {
  auto peer = std::make_unique<QTcpSocket>();
  peer->connectToHost(QHostAddress::LocalHost, port);
  if (!peer->waitForConnected(5000)) qFatal("cannot connect");
  return peer;
}

// A raw peer connected to a raw listener; the accepted side is waiting in it.
std::unique_ptr<QTcpSocket> ConnectToRaw(QTcpServer& server) {
  server.listen(QHostAddress::LocalHost, 0);
  auto peer = Connect(server.serverPort());
  WaitUntil([&] { return server.hasPendingConnections(); });
  return peer;
}

double MegabytesPerSecond(qint64 bytes, const QElapsedTimer& timer) {
  return double(bytes) / Megabyte / (double(timer.nsecsElapsed()) / 1e9);
}

// The limit: a raw socket that reads what arrives and throws it away.
double RawSink(qint64 total, qint64 piece) {
  QTcpServer server;
  auto peer = ConnectToRaw(server);
  QTcpSocket* sink = server.nextPendingConnection();
  qint64 received = 0;
  QObject::connect(sink, &QTcpSocket::readyRead, [&] { received += sink->readAll().size(); });
  QElapsedTimer timer;
  timer.start();
  Stream(*peer, total, piece);
  WaitUntil([&] { return received >= total; });
  return MegabytesPerSecond(total, timer);
}

// A bare Qt view: every read appended as a line.
double BarePlainTextEdit(qint64 total, qint64 piece) {
  QTcpServer server;
  auto peer = ConnectToRaw(server);
  QTcpSocket* sink = server.nextPendingConnection();
  QPlainTextEdit view;
  view.setReadOnly(true);
  view.resize(620, 315);
  view.show();
  qint64 received = 0;
  QObject::connect(sink, &QTcpSocket::readyRead, [&] {
    const QByteArray text = sink->readAll();
    received += text.size();
    view.appendPlainText(FromCodePage(text));
  });
  QElapsedTimer timer;
  timer.start();
  Stream(*peer, total, piece);
  WaitUntil([&] { return received >= total; });
  return MegabytesPerSecond(total, timer);
}

double IntoTheCore(qint64 total, qint64 piece, bool log) {
  TRunningCopy copy(log);
  auto peer = Connect(copy.Port);
  WaitUntil([&] { return copy.Form->CoreForTests().ServerSide(); });
  const QByteArray& conversation = copy.Form->CoreForTests().Conversation();
  // The streamed bytes among the conversation's, counted once each as they come: counting
  // the whole conversation at every turn would cost more than receiving it. Each read is a
  // line of them and its CR LF, so the lines are counted, not the bytes.
  qsizetype counted = 0;
  qint64 received = 0;
  QElapsedTimer timer;
  timer.start();
  Stream(*peer, total, piece);
  WaitUntil([&] {
    const char* data = conversation.constData();
    while (const auto* lineEnd = static_cast<const char*>(
               std::memchr(data + counted, '\n', conversation.size() - counted))) {
      received += lineEnd - (data + counted) - 1;
      counted = lineEnd + 1 - data;
    }
    return received >= total;
  });
  return MegabytesPerSecond(total, timer);
}

void Receive(qint64 total) {
  std::printf(
      "\n1. Receive %lld MB from a raw loopback peer (MB/s; limit: a raw QTcpSocket sink)\n",
      total / Megabyte);
  std::printf("%-8s %10s %10s %8s %10s %8s %12s\n", "writes", "raw sink", "log off", "ratio",
              "log on", "ratio", "QPlainText*");
  for (const qint64 piece : {Megabyte / 1024, Megabyte / 16, Megabyte}) {
    const double raw = RawSink(total, piece);
    const double off = IntoTheCore(total, piece, false);
    const double on = IntoTheCore(total, piece, true);
    // The bare view is slow enough that a sample tells its rate.
    const double bare = BarePlainTextEdit(std::min<qint64>(total, Megabyte / 2), piece);
    std::printf("%-8lld %10.0f %10.0f %7.2fx %10.0f %7.2fx %12.1f\n", piece, raw, off, off / raw,
                on, on / raw, bare);
  }
  std::printf(
      "limit: each ratio at least 0.25. *a bare QPlainTextEdit over 0.5 MB (its wrap of runs "
      "without blanks is quadratic)\n");
}

qint64 Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TPercentiles {
  double Median;
  double P99;
};

TPercentiles Percentiles(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

// What one short line costs from its arrival until it is in the conversation, shown and
// titled, once the conversation holds `before` bytes already: it must not grow with them.
double ShortLineMicros(qint64 before) {
  TRunningCopy copy(false);
  auto peer = Connect(copy.Port);
  WaitUntil([&] { return copy.Form->CoreForTests().ServerSide(); });
  const QByteArray& conversation = copy.Form->CoreForTests().Conversation();
  Stream(*peer, before, Megabyte / 16);
  WaitUntil([&] { return conversation.size() >= before; });
  // Each line leaves at once, not when the last has been acknowledged.
  peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  std::vector<double> micros;
  for (int line = 0; line < 300; ++line) {
    // The view draws what came before (a frame after it came), so that each line is timed
    // alone.
    WaitUntil([&] {
      return !copy.Form->findChild<TConversationView*>(QStringLiteral("Memo2"))->Refreshing();
    });
    QCoreApplication::processEvents();
    const qsizetype seen = conversation.size();
    const qint64 start = Now();
    peer->write("Ann: a short line");
    peer->flush();
    WaitUntil([&] { return conversation.size() > seen; });
    micros.push_back(double(Now() - start) / 1e3);
  }
  return Percentiles(micros).Median;
}

void ShortLine(qint64 burst) {
  const double empty = ShortLineMicros(0);
  const double full = ShortLineMicros(burst);
  std::printf(
      "\nA short line from the peer to the view (us, median of 300): in an empty conversation "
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
      LastArrival.store(Now());
      Received.fetch_add(read);
    }
  }

  int Socket;
  std::thread Reader;
  std::atomic<qint64> Received{0};
  std::atomic<qint64> LastArrival{0};
  qint64 Awaited = 0;
};

// A line goes to the other side, which answers once it has it; from the peer's send until the
// answer is on the peer's side. What the window draws between trips is drawn before the
// timing starts: it is on neither path.
TPercentiles RoundTrips(TThreadedPeer& peer, const std::function<bool()>& arrived,
                        const std::function<void()>& answer, qsizetype answerSize,
                        const std::function<void()>& typeAnswer = {}) {
  std::vector<double> micros;
  for (int trip = 0; trip < 2000; ++trip) {
    // The answer is typed before the line comes, as a user types while waiting.
    if (typeAnswer) typeAnswer();
    QCoreApplication::processEvents();
    const qint64 start = Now();
    peer.Send("Ann: ping");
    WaitUntil(arrived);
    answer();
    micros.push_back(double(peer.AwaitAnswer(answerSize) - start) / 1e3);
  }
  return Percentiles(micros);
}

// Two raw sockets: one echoes each line with a line of its own. Between trips a line may be
// typed into a line edit and drawn, as the user of a window does while waiting for the next
// line: what that drawing pushes out of the processor's caches slows the next trip more than
// anything on the path itself, so the limit for Parlvox is the echo that does the same.
TPercentiles RawRoundTrips(bool typing) {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  TThreadedPeer peer(server.serverPort());
  WaitUntil([&] { return server.hasPendingConnections(); });
  QTcpSocket* echo = server.nextPendingConnection();
  QLineEdit line;
  line.resize(614, 21);
  line.show();
  line.setFocus();
  std::function<void()> typeAnswer;
  if (typing) typeAnswer = [&] { line.setText(line.text() == "pong" ? "ping" : "pong"); };
  return RoundTrips(
      peer, [&] { return echo->bytesAvailable() > 0; },
      [&] {
        echo->readAll();
        echo->write("Bench: pong");
        echo->flush();
      },
      11, typeAnswer);
}

void RoundTrip() {
  const TPercentiles idle = RawRoundTrips(false);
  const TPercentiles typed = RawRoundTrips(true);
  TRunningCopy copy(false);
  TThreadedPeer peer(copy.Port);
  WaitUntil([&] { return copy.Form->CoreForTests().ServerSide(); });
  const QByteArray& conversation = copy.Form->CoreForTests().Conversation();
  qsizetype seen = 0;
  const TPercentiles core = RoundTrips(
      peer, [&] { return conversation.size() > seen; },
      [&] {
        copy.Form->CoreForTests().Memo1KeyDown(EnterKey);
        seen = conversation.size();
      },
      11,
      [&] {
        copy.Form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("pong"));
      });
  std::printf(
      "\n2. Round trip, a line each way (us; limit: two raw sockets, a line typed and drawn\n"
      "   between trips as in Parlvox)\n");
  std::printf("%-10s %10s %10s %10s %8s %10s\n", "", "raw idle", "raw typed", "Parlvox", "ratio",
              "vs idle");
  const auto row = [](const char* name, double rawIdle, double rawTyped, double parlvox) {
    std::printf("%-10s %10.0f %10.0f %10.0f %7.2fx %9.2fx\n", name, rawIdle, rawTyped, parlvox,
                parlvox / rawTyped, parlvox / rawIdle);
  };
  row("median", idle.Median, typed.Median, core.Median);
  row("99th", idle.P99, typed.P99, core.P99);
  std::printf("limit: each ratio (to raw typed) at most 2\n");
}

// A started program, in a folder of its own with its settings.
struct TStartedProgram {
  TStartedProgram(const QString& executable, bool isParlvox) : Port(FreePort()) {
    const QString copied = Dir.filePath(QFileInfo(executable).fileName());
    QFile::copy(executable, copied);
    WriteSettings(Dir.path(), Port, true, 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    Process.setProcessEnvironment(environment);
    // Nobody reads what it prints: a full pipe would stop it.
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.setStandardErrorFile(QProcess::nullDevice());
    Timer.start();
    Process.start(copied, isParlvox ? QStringList() : QStringList{QString::number(Port)});
    if (!Process.waitForStarted()) qFatal("cannot start %s", qPrintable(executable));
  }
  ~TStartedProgram() {
    Process.kill();
    Process.waitForFinished();
  }
  // Waits until the program accepts; the time since its start, in ms.
  double UntilAccepting() {
    for (;;) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, Port);
      if (probe.waitForConnected(1000)) return double(Timer.nsecsElapsed()) / 1e6;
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
  double CpuSeconds() const {
    clockid_t clock;
    timespec spent{};
    if (clock_getcpuclockid(static_cast<pid_t>(Process.processId()), &clock) != 0 ||
        clock_gettime(clock, &spent) != 0) {
      qFatal("cannot read the program's CPU time");
    }
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
  }

  QTemporaryDir Dir;
  quint16 Port;
  QProcess Process;
  QElapsedTimer Timer;
};

void StartUp(const QString& parlvox, const QString& minimal) {
  std::vector<double> program;
  std::vector<double> limit;
  for (int run = 0; run < 10; ++run) {
    program.push_back(TStartedProgram(parlvox, true).UntilAccepting());
    limit.push_back(TStartedProgram(minimal, false).UntilAccepting());
  }
  const double median = Percentiles(program).Median;
  const double limitMedian = Percentiles(limit).Median;
  std::printf("\n3. Start-up to accepting (ms, median of 10; limit: one Qt window and listener)\n");
  std::printf("%10s %10s %8s\n", "minimal", "Parlvox", "ratio");
  std::printf("%10.0f %10.0f %7.2fx\n", limitMedian, median, median / limitMedian);
}

void Idle(const QString& parlvox, int seconds) {
  TStartedProgram program(parlvox, true);
  program.UntilAccepting();
  // Accepting comes before the window is first drawn: idle begins a second later.
  QElapsedTimer idle;
  idle.start();
  PollUntil([&] { return idle.elapsed() >= 1000; });
  const double before = program.CpuSeconds();
  idle.restart();
  PollUntil([&] { return idle.elapsed() >= seconds * 1000; });
  const double cpu = program.CpuSeconds() - before;
  const QString idleResident = program.Status("VmRSS:");
  auto peer = Connect(program.Port);
  QByteArray lines;
  for (int line = 0; line < 100000; ++line) lines += "Ann: line " + QByteArray::number(line) + "\n";
  peer->write(lines);
  const QString log = program.Dir.filePath("Bench.txt");
  PollUntil([&] {
    QFile file(log);
    return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= 100000;
  });
  std::printf(
      "\n4. Idle: CPU over %d s %.4f s (limit 0); resident idle %s, after 100,000 lines "
      "(%.1f MB) %s\n",
      seconds, cpu, qPrintable(idleResident), double(lines.size()) / Megabyte,
      qPrintable(program.Status("VmRSS:")));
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
  TRunningCopy copy(false);
  auto peer = Connect(copy.Port);
  WaitUntil([&] { return copy.Form->CoreForTests().ServerSide(); });
  QLineEdit* edit1 = copy.Form->findChild<QLineEdit*>(QStringLiteral("Edit1"));
  qint64 received = 0;
  QObject::connect(peer.get(), &QTcpSocket::readyRead, [&] { received += peer->readAll().size(); });
  PollUntil([] { return true; });
  const double before = ResidentMegabytes();
  const QByteArray prefix = "Bench: ";
  for (int line = 0; line < lines; ++line) {
    edit1->setText(QString(Megabyte, QChar('a' + line % 26)));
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
  TRunningCopy copy(false, 200 * Megabyte);
  PollUntil([] { return true; });
  std::printf("%10s %10.0f %10.0f %7.2fx\n", "200 MB ini", before, ResidentMegabytes(),
              ResidentMegabytes() / before);
}

// Each case in a process of its own, as the program starts: its allocator set up first.
int MeasureMemory(const QByteArray& which, int argc, char** argv) {
  ReturnLargeBlocks();
  QApplication application(argc, argv);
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
  QApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <parlvox> <minimal window> [idle seconds] [MB] [figures]\n",
                 argv[0]);
    return 2;
  }
  const int idleSeconds = argc > 3 ? std::atoi(argv[3]) : 30;
  const qint64 megabytes = argc > 4 ? std::atoi(argv[4]) : 100;
  // Which figures to measure, by number ("24" for the round trip and idle); all by default.
  const QByteArray figures = argc > 5 ? QByteArray(argv[5]) : QByteArray("12345");
  if (figures.contains('1')) {
    Receive(megabytes * Megabyte);
    ShortLine(megabytes * Megabyte);
  }
  if (figures.contains('2')) RoundTrip();
  if (figures.contains('3'))
    StartUp(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
  if (figures.contains('4')) Idle(QString::fromLocal8Bit(argv[1]), idleSeconds);
  if (figures.contains('5')) Memory(QCoreApplication::applicationFilePath());
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("\nThis run's peak resident: %ld MB\n", usage.ru_maxrss / 1024);
  return 0;
}

#include "Termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <vector>

#include "ErrorBox.h"

namespace {

// The signal's end of a pipe whose other end the event loop watches. A signal handler may do
// little more than write(): everything else waits for the loop.
int SignalWriteEnd = -1;

void WakeEventLoop(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t written = ::write(SignalWriteEnd, &byte, 1);
  errno = saved;
}

struct TTermination {
  std::function<void()> Handler;
  int ReadEnd = -1;
  QSocketNotifier* Notifier = nullptr;

  bool Open() {
    if (ReadEnd >= 0) return true;
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    ReadEnd = ends[0];
    SignalWriteEnd = ends[1];
    Notifier = new QSocketNotifier(ReadEnd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(Notifier, &QSocketNotifier::activated, [this] { Arrived(); });
    return true;
  }

  void Arrived() {
    char bytes[64];
    while (::read(ReadEnd, bytes, sizeof bytes) > 0) {
    }
    if (Handler) RunHandler(Handler);
  }
};

TTermination& Termination() {
  static TTermination termination;
  return termination;
}

}  // namespace

void OnTerminationSignal(std::function<void()> handler) {
  TTermination& termination = Termination();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = SIG_DFL;
  if (handler && termination.Open()) action.sa_handler = WakeEventLoop;
  termination.Handler = action.sa_handler == SIG_DFL ? nullptr : std::move(handler);
  // An interrupt from the terminal and the terminal's hang-up end the program as the
  // desktop's logout does, so that no way out loses bytes silently. A signal the program was
  // started to ignore (nohup, a shell's background job) stays ignored.
  static const std::vector<int> handled = [] {
    std::vector<int> kept;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction inherited {};
      if (::sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN)
        kept.push_back(signal);
    }
    return kept;
  }();
  for (const int signal : handled) ::sigaction(signal, &action, nullptr);
}

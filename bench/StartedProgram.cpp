// The program as it starts, telling on its standard output when it has accepted the first
// peer ("accepted") and when the view has drawn the first frame that shows a received line
// ("drawn"), each with the steady clock's nanoseconds. The start-up benchmark runs it.

#include "BenchProgram.h"
#include "FrameWatch.h"
#include "VersionText.h"

int main(int argc, char** argv) {
  SetUpProcess();
  TFrameWatchApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(DesktopEntryName);
  TBenchProgram program(QCoreApplication::applicationFilePath());

  TServerSocket& server = program.Core().PartsForTests().Control.ServerSocket;
  const auto accept = server.OnAccept;
  bool accepted = false;
  server.OnAccept = [&](TSocketConnection& socket) {
    accept(socket);
    if (!std::exchange(accepted, true)) Report("accepted");
  };
  TConversationView& view = *program.ChatForm().findChild<TConversationView*>("Memo2");
  bool drawn = false;
  application.FrameBegins = [&](QWidget* widget) {
    return !drawn && widget == view.viewport() && view.LineCount() > 0;
  };
  application.FrameDrawn = [&](QWidget*) {
    if (LastLineInSight(view) && !std::exchange(drawn, true)) Report("drawn");
  };

  program.Show();
  return application.exec();
}

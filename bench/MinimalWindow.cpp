// The limit for the start-up: a bare Qt window that shows itself, then listens, and shows the
// first received text in a plain view. It tells on its standard output when it has accepted
// the first peer ("accepted") and when the view has drawn that text ("drawn"), each with the
// steady clock's nanoseconds, as parlvox_bench_program does.
//
// Usage: parlvox_bench_minimal_window <port>

#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <QWidget>

#include "FrameWatch.h"

int main(int argc, char** argv) {
  TFrameWatchApplication application(argc, argv);
  QWidget window;
  window.resize(628, 449);
  auto* view = new QPlainTextEdit(&window);
  view->setReadOnly(true);
  (new QVBoxLayout(&window))->addWidget(view);
  window.show();

  QTcpServer server;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* peer = server.nextPendingConnection()) {
      Report("accepted");
      QObject::connect(peer, &QTcpSocket::readyRead, [view, peer] {
        view->appendPlainText(QString::fromLatin1(peer->readAll()));
      });
    }
  });
  if (!server.listen(QHostAddress::AnyIPv4, argc > 1 ? QByteArray(argv[1]).toUShort() : 1024)) {
    return 1;
  }
  bool drawn = false;
  application.FrameBegins = [&](QWidget* widget) {
    return !drawn && widget == view->viewport() && !view->document()->isEmpty();
  };
  application.FrameDrawn = [&](QWidget*) {
    drawn = true;
    Report("drawn");
  };
  return application.exec();
}

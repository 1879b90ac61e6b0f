// The limit for the start-up: one Qt window and one listening socket, nothing else.

#include <QApplication>
#include <QTcpServer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.show();
  QTcpServer server;
  server.listen(QHostAddress::AnyIPv4, argc > 1 ? QByteArray(argv[1]).toUShort() : 1024);
  return application.exec();
}

#pragma once

// The program's windows with a raw peer connected to the main window's listener, and another
// window that can take the user's attention from it.

#include <QTcpSocket>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "TestBoxes.h"
#include "TestPeers.h"
#include "WindowsInFolder.h"

// A copy with a raw peer connected to its listener.
struct TConnectedCopy {
  TConnectedCopy() : Port(FreePort()), Copy(Port), Peer(ConnectRawPeer(Port)) {
    Connected = Peer && QTest::qWaitFor([this] { return Copy.Parts().Control.ServerSide; });
  }

  // Another window takes the user's attention from the copy's.
  bool SendAway() {
    Other.show();
    Other.activateWindow();
    return QTest::qWaitForWindowActive(&Other) && !Copy.Form->isActiveWindow();
  }

  // The peer sends the text, and the copy shows it.
  bool Arrive(const QByteArray& text) {
    Peer->write(text);
    Peer->flush();
    return QTest::qWaitFor([&] { return Copy.Core().Conversation().endsWith(text + "\r\n"); });
  }

  quint16 Port;
  TWindowsInFolder Copy;
  std::unique_ptr<QTcpSocket> Peer;
  bool Connected = false;
  QWidget Other;
};

// A connected copy made afresh for each test function, with the boxes it shows recorded:
// a test that expects none checks that none came.
struct TCopyForEachTest {
  void Make() {
    Boxes = std::make_unique<TBoxRecorder>();
    Copy = std::make_unique<TConnectedCopy>();
  }
  // Ends the copy; whether it showed no box.
  bool EndWithoutBoxes() {
    Copy.reset();
    const bool none = Boxes->Boxes.isEmpty();
    Boxes.reset();
    return none;
  }

  std::unique_ptr<TBoxRecorder> Boxes;
  std::unique_ptr<TConnectedCopy> Copy;
};

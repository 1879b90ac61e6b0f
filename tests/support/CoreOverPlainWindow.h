#pragma once

// The messaging core without widgets: a plain window stand-in and the very core object the
// main window holds, listening on a free loopback port. For tests that link the messaging
// library.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ChatWindow.h"
#include "MessagingCore.h"
#include "ModalSeam.h"
#include "TestBoxes.h"
#include "TestPeers.h"

class TPlainWindow : public TChatWindow {
 public:
  QStringList Panels{NotConnectedText, NotConnectedText, QString()};
  bool ListenDown = true;
  struct TButtonLook {
    bool Down = false;
    int Picture = -1;
    QString Hint;
    bool operator==(const TButtonLook&) const = default;
  };
  TButtonLook ConnectButton;
  TButtonLook ListenButton;
  bool SoundDown = false;
  TButtonLook SoundButton;
  bool StartMinimized = false;
  qint32 Idle = 5;
  int Minimised = 0;
  int AttentionDrawn = 0;
  QByteArray Input;
  // The lines shown, each as the conversation holds it (without its CR LF).
  QList<QByteArray> Lines;
  // The core's conversation, which the window shows.
  const QByteArray* Conversation = nullptr;
  qsizetype ShownEnd = 0;
  // The breaks the last line came with, copied: the core's blocks serve the next text too.
  TBreakPlaces Breaks;
  std::vector<quint32> BreakPlaces;
  int ShownAgain = 0;
  bool Log = false;
  int InputFocused = 0;
  int ConnectDialogShown = 0;
  std::optional<QByteArray> ComputerToPick;
  int SettingsDialogShown = 0;
  std::function<void()> AnswerSettingsDialog;

  // Runs after the text is stored, so the callback already finds the new text in Panels.
  std::function<void(TStatusPanel, const QString&)> OnPanelText;

  QString& Panel(TStatusPanel panel) { return Panels[static_cast<int>(panel)]; }
  void SetPanelText(TStatusPanel panel, const QString& text) override {
    Panels[static_cast<int>(panel)] = text;
    if (OnPanelText) OnPanelText(panel, text);
  }
  bool ListenToggleDown() const override { return ListenDown; }
  void ShowConnectButton(bool down, TImageSlot picture, const QString& hint) override {
    ConnectButton = {down, picture, hint};
  }
  void ShowListenButton(TImageSlot picture, const QString& hint) override {
    ListenButton = {ListenDown, picture, hint};
  }
  bool SoundToggleDown() const override { return SoundDown; }
  void ShowSoundButton(TImageSlot picture, const QString& hint) override {
    SoundButton = {SoundDown, picture, hint};
  }
  bool StartMinimizedChecked() const override { return StartMinimized; }
  qint32 IdleMinutes() const override { return Idle; }
  void MinimiseApplication() override { ++Minimised; }
  void DrawAttention(const QByteArray&) override { ++AttentionDrawn; }
  QByteArray InputText() const override { return Input; }
  void ClearInput() override { Input.clear(); }
  void FocusInput() override { ++InputFocused; }
  // Reads the line that grew from the core's conversation, as the view does; after the
  // conversation was shown again from a new start, from the last line break before it.
  void ConversationGrew(const TBreakPlaces& breaks) override {
    BreakPlaces.assign(breaks.Places.begin(), breaks.Places.end());
    Breaks = {breaks.From, breaks.Bytes, BreakPlaces};
    const QByteArray& bytes = *Conversation;
    if (ShownEnd < 0) {
      // The new line's own CR LF starts at size - 2; the one before it at size - 4 at the latest.
      const qsizetype before = bytes.size() >= 4 ? bytes.lastIndexOf("\r\n", bytes.size() - 4) : -1;
      ShownEnd = before < 0 ? 0 : before + 2;
    }
    Lines.append(bytes.sliced(ShownEnd).chopped(2));
    ShownEnd = bytes.size();
  }
  void ShowConversationAgain() override {
    ++ShownAgain;
    ShownEnd = -1;
  }
  bool LogChecked() const override { return Log; }
  std::optional<QByteArray> AskComputerToConnect() override {
    ++ConnectDialogShown;
    return ComputerToPick;
  }
  void ShowSettingsDialog() override {
    ++SettingsDialogShown;
    if (AnswerSettingsDialog) AnswerSettingsDialog();
  }
};

// The core over the plain window, with its parts at hand.
struct TCoreOverPlainWindow {
  explicit TCoreOverPlainWindow(const QString& logDirectory, const QByteArray& name = "Ann")
      : Core(Window, logDirectory),
        Control(Core.PartsForTests().Control),
        Sound(Core.PartsForTests().Sound),
        Exchange(Core.PartsForTests().Exchange),
        Tick(Core.PartsForTests().Tick) {
    Core.UserStrings().ThisName = name;
    Control.ServerSocket.SetPort(0);
    Window.Conversation = &Core.Conversation();
  }

  // Starts listening, as at start-up.
  void Listen() { Control.ToolButton8Click(); }
  quint16 Port() const { return Control.ServerSocket.ListeningPort(); }

  // Types the line into the input and presses Enter.
  void Type(const QByteArray& line) {
    Window.Input = line;
    Exchange.Memo1KeyDown(EnterKey);
  }

  // Declaration order is initialisation order: Core is given Window, and the references below are
  // taken from Core, so neither may move up.
  TPlainWindow Window;
  TMessagingCore Core;
  TConnectionControl& Control;
  TArrivalSound& Sound;
  TMessageExchange& Exchange;
  TPeriodicTick& Tick;
};

// Connects the copy out to the raw server through the connect button; the server's side.
inline std::unique_ptr<QTcpSocket> ConnectOut(TCoreOverPlainWindow& copy, TRawServer& far) {
  // The port and the dialog's answer must be in place before the click, which uses them. The
  // caller owns the returned socket, and destroying it closes the connection.
  copy.Control.ClientSocket.SetPort(far.Port());
  copy.Window.ComputerToPick = "127.0.0.1";
  copy.Control.FileConnectItemClick();
  return far.NextPeer();
}

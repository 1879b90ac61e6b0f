#include "main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QShortcut>

#include "About.h"
#include "AccessibleRoles.h"
#include "ApplicationTitle.h"
#include "CodePage.h"
#include "ConnectTo.h"
#include "DesignedFont.h"
#include "ErrorBox.h"
#include "Handlers.h"
#include "Keys.h"
#include "ModalDialogs.h"
#include "ProgramDialog.h"
#include "Settings.h"
#include "Termination.h"
#include "TitleBar.h"
#include "ToolTipTiming.h"
#include "VersionText.h"
#include "WaylandActivation.h"
#include "WindowNames.h"

namespace {

constexpr int ToolTipHidePause = 10000;

// Qt's line edit keeps an undo step of some 24 bytes for every character typed or pasted, and
// keeps their room when its text is set anew: once a line this long is sent, the input line
// is made anew, so that the memory of its history goes.
constexpr qsizetype RenewedInputCharacters = 256 * 1024;

// Every way out waits no longer than this for the last bytes to leave.
constexpr int ExitSendMilliseconds = 2000;

// Panel 0 takes up every change of the window's width: it is the outer width less this.
constexpr int OtherPanelsWidth = 400;
// What the frame adds to the client area's width in the window's design (628 outer, 620
// inner). Desktops draw frames of their own widths, so the rule counts the designed one and
// the other panels keep their widths whatever the frame.
constexpr int DesignedFrameWidth = 8;

// Keys that press a toolbar button as a click does, from anywhere in the window.
constexpr QKeyCombination ConnectKeys = Qt::CTRL | Qt::Key_N;
constexpr QKeyCombination ListenKeys = Qt::CTRL | Qt::Key_L;
constexpr QKeyCombination FriendKeys = Qt::CTRL | Qt::Key_F;
constexpr QKeyCombination ExitKeys = Qt::CTRL | Qt::Key_Q;
// The desktop's keys for preferences and help, and M for the sound's mute.
constexpr QKeyCombination SettingsKeys = Qt::CTRL | Qt::Key_Comma;
constexpr QKeyCombination SoundKeys = Qt::CTRL | Qt::Key_M;
constexpr QKeyCombination AboutKeys = QKeyCombination(Qt::Key_F1);

// The sound's state is announced as a topic of its own beside the status panels'.
constexpr int SoundTopic = int(TStatusPanel::Version) + 1;

// The hint followed by its button's keys, as menus show them; no hint, nothing to follow.
QString WithKeys(const QString& hint, QKeyCombination keys) {
  if (hint.isEmpty()) return hint;
  return hint + QStringLiteral(" (") + QKeySequence(keys).toString(QKeySequence::NativeText) +
         QStringLiteral(")");
}

}  // namespace

TChatForm::TChatForm(const QString& executablePath, QWidget* parent)
    : QWidget(parent),
      Core(*this, QFileInfo(executablePath).absolutePath()),
      Notifier(QString::fromLatin1(TApplicationTitle::ProgramTitle), DesktopEntryName),
      Announcer(*this),
      SettingsFile(SettingsFilePath(executablePath)),
      Caption(QString::fromLatin1(TApplicationTitle::ProgramTitle)) {
  InstallAccessibleRoles();
  InstallFaceStandIns();
  SetDesignedFont(*this, QStringLiteral("MS Sans Serif"), 10);
  setupUi(this);
  TTitleBar::AddTo(*this);
  SetUpControls();
  WireControls();
  Tray.emplace(*this, TTrayButtons{ToolButton5, ToolButton8, ToolButton7}, executablePath,
               [this] { BringToFront(); });
  TApplicationTitle::SetShower([this](const QByteArray& title, TApplicationTitle::TChange change) {
    ShowApplicationTitle(title, change);
  });
  TModalDialogs::SetMainWindow(this);
  // The desktop's logout and the session's end leave like Exit.
  OnTerminationSignal([this] { ToolButton7Click(); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { HandOverConnections(); });
  Core.StartTimer();
  RunHandler([this] { FormCreate(); });
}

TChatForm::~TChatForm() {
  OnTerminationSignal({});
  TApplicationTitle::SetShower({});
  TModalDialogs::SetMainWindow(nullptr);
}

void TChatForm::SetUpControls() {
  setWindowIcon(ProgramIcon());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  SetFontPixelSize(*Memo2, 12);
  // The status bar speaks in the desktop's own font, not the window's.
  StatusBar->setFont(QApplication::font("QStatusBar"));
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo2->ShowConversation(Core.Conversation());
  ToolButton1->setIcon(ImageList1.Picture(SlotGlobe));
  ToolButton8->setIcon(ImageList1.Picture(SlotDoNotDisturb));
  ToolButton3->setIcon(ImageList1.Picture(SlotFriends));
  ToolButton5->setIcon(ImageList1.Picture(SlotSoundOn));
  ToolButtonSettings->setIcon(ImageList1.Picture(SlotSettings));
  ToolButton7->setIcon(ImageList1.Picture(SlotExit));
}

void TChatForm::WireControls() {
  WatchInputLine();
  connect(ToolButton1, &QToolButton::pressed, this, [this] { ToolButton1Held = true; });
  connect(ToolButton1, &QToolButton::released, this, [this] { ToolButton1Held = false; });
  RunOnSignal(ToolButton1, &QToolButton::clicked, this, [this] { Core.FileConnectItemClick(); });
  RunOnSignal(ToolButton8, &QToolButton::clicked, this, [this] { Core.ToolButton8Click(); });
  RunOnSignal(ToolButton3, &QToolButton::clicked, this, [this] { Core.ToolButton3Click(); });
  RunOnSignal(ToolButton5, &QToolButton::clicked, this, [this] { Core.ToolButton5Click(); });
  RunOnSignal(ToolButtonSettings, &QToolButton::clicked, this, [this] { OpenSettings(); });
  RunOnSignal(ToolButton7, &QToolButton::clicked, this, [this] { ToolButton7Click(); });
  RunOnSignal(StatusBar, &TStatusBar::Clicked, this, [this] { StatusBarClick(); });
  AddShortcut(ToolButton1, ConnectKeys);
  AddShortcut(ToolButton8, ListenKeys);
  AddShortcut(ToolButton3, FriendKeys);
  AddShortcut(ToolButton7, ExitKeys);
  AddShortcut(ToolButton5, SoundKeys);
  AddShortcut(ToolButtonSettings, SettingsKeys);
  // The About box has no button of its own: the status bar's click opens it.
  auto* about = new QShortcut(QKeySequence(AboutKeys), this);
  RunOnSignal(about, &QShortcut::activated, this, [this] { StatusBarClick(); });
  Memo2->installEventFilter(this);
  connect(&Notifier, &TDesktopNotifier::Activated, this,
          [this](const QString& token) { BringToFront(token); });
}

// A shortcut is no widget, so the tab order stays as it is. It clicks the button: the toggle
// changes first, then the click's own handler runs inside the error boundary.
void TChatForm::AddShortcut(QAbstractButton* button, QKeyCombination keys) {
  auto* shortcut = new QShortcut(QKeySequence(keys), this);
  connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
  button->setToolTip(WithKeys(button->toolTip(), keys));
}

void TChatForm::FormCreate() {
  Core.SetFirstTick();
  const TMainWindowSettings settings = ReadMainWindowSettings(SettingsFile);
  ApplyAppearance(settings);
  Core.SetPorts(settings.ServerPort, settings.ClientPort);
  Core.ToolButton8Click();
  SetToolTipHidePause(ToolTipHidePause);
  SetPanelText(TStatusPanel::Version, VersionText);
}

void TChatForm::ApplyAppearance(const TMainWindowSettings& settings) {
  QFont font = Memo2->font();
  font.setFamily(FromCodePage(settings.Font));
  Memo2->SetFontAndSize(font, settings.FontSize);
  Memo2->SetColours(settings.FontColor, settings.BackColor);
}

void TChatForm::AttachDialogs(TFormSettings& settings, TFormConnect& connect, TFormAbout& about) {
  FormSettings = &settings;
  FormConnect = &connect;
  FormAbout = &about;
}

void TChatForm::ShowUserName() {
  Caption = QStringLiteral("Parlvox: ") + FromCodePage(Core.UserStrings().ThisName);
  ShowCaption();
}

void TChatForm::ToolButton7Click() {
  HandOverConnections();
  close();
  qApp->quit();
}

// Lines typed last may still be on their way to a slow peer: they get a bounded time, and
// a connection that cannot take them is reset, so that its peer sees the loss.
void TChatForm::HandOverConnections() {
  if (std::exchange(HandedOver, true)) return;
  Core.CloseSockets();
  FinishShutConnections(ExitSendMilliseconds);
}

TViewAppearance TChatForm::ViewAppearance() const {
  return {Memo2->font(),
          Memo2->FontSize(),
          Memo2->TextColour(),
          Memo2->BackgroundColour(),
          Memo2->palette().color(QPalette::Text),
          Memo2->palette().color(QPalette::Base)};
}

void TChatForm::SetViewFont(const QFont& font, qint32 points) {
  Memo2->SetFontAndSize(font, points);
}

void TChatForm::SetViewColours(qint32 textColour, qint32 backgroundColour) {
  Memo2->SetColours(textColour, backgroundColour);
}

const QIcon& TChatForm::Picture(TImageSlot slot) const {
  return ImageList1.Picture(slot);
}

void TChatForm::StatusBarClick() {
  if (FormAbout) TModalDialogs::ExecDialog(*FormAbout);
}

void TChatForm::CentreOnScreen() {
  const QScreen* shownOn = screen();
  if (!shownOn) return;
  const QRect area = shownOn->availableGeometry();
  move(CentredWithin(frameGeometry().size(), area.center(), area));
}

// Panel 1 is empty while the program does not listen: the listen button's hint says so.
void TChatForm::SetPanelText(TStatusPanel panel, const QString& text) {
  QLabel* label = StatusBar->Panel(static_cast<int>(panel));
  if (!label || label->text() == text) return;
  label->setText(text);
  if (panel == TStatusPanel::Version) return;
  const auto listenHint = GivenHints.find(ToolButton8);
  if (!text.isEmpty()) {
    AnnounceState(int(panel), text);
  } else if (listenHint != GivenHints.end()) {
    AnnounceState(int(panel), listenHint->second);
  }
}

void TChatForm::AnnounceState(int topic, const QString& text) {
  if (ShownBefore) Announcer.AnnounceState(topic, text);
}

bool TChatForm::ListenToggleDown() const {
  return ToolButton8->isChecked();
}

void TChatForm::ShowConnectButton(bool down, TImageSlot picture, const QString& hint) {
  // The pressed look is also how the button tells a click: setting it under the user's
  // finger would swallow the click being made.
  if (!ToolButton1Held) ToolButton1->setDown(down);
  ShowPicture(ToolButton1, picture);
  ShowHint(ToolButton1, hint, ConnectKeys);
}

void TChatForm::ShowListenButton(TImageSlot picture, const QString& hint) {
  ShowPicture(ToolButton8, picture);
  ShowHint(ToolButton8, hint, ListenKeys);
}

// The tick gives the same hints five times a second: a button is told only of a new one, and
// the keys' names are looked up only then.
void TChatForm::ShowHint(QAbstractButton* button, const QString& hint, QKeyCombination keys) {
  const auto given = GivenHints.find(button);
  if (given != GivenHints.end() && given->second == hint) return;
  GivenHints[button] = hint;
  button->setToolTip(WithKeys(hint, keys));
}

bool TChatForm::SoundToggleDown() const {
  return ToolButton5->isChecked();
}

void TChatForm::ShowSoundButton(TImageSlot picture, const QString& hint) {
  ShowPicture(ToolButton5, picture);
  ToolButton5->setToolTip(WithKeys(hint, SoundKeys));
  AnnounceState(SoundTopic, hint);
}

// The tick shows the buttons' pictures five times a second, and a button given an icon
// repaints itself even when it is the one it shows: a picture is set only when it changes, so
// that an idle program draws nothing.
void TChatForm::ShowPicture(QAbstractButton* button, TImageSlot picture) {
  const QIcon& icon = ImageList1.Picture(picture);
  if (button->icon().cacheKey() != icon.cacheKey()) button->setIcon(icon);
}

QByteArray TChatForm::InputText() const {
  return ToCodePage(Edit1->text());
}

void TChatForm::ClearInput() {
  if (Edit1->text().size() >= RenewedInputCharacters) return RenewInputLine();
  // clear() would keep the sent line as an undo step, a copy of every line for good;
  // setText starts the history afresh.
  Edit1->setText(QString());
}

void TChatForm::FocusInput() {
  Edit1->setFocus();
}

// The view draws from the core's conversation, which has grown.
void TChatForm::ConversationGrew(const TBreakPlaces& breaks) {
  Memo2->ShowAppended(breaks);
}

void TChatForm::ShowConversationAgain() {
  Memo2->ShowConversation(Core.Conversation());
}

// Wayland compositors understand an activation request where X11's desktops read the alert;
// docks and task managers of both read the launcher entry. A compositor keeps its mark until
// the user comes back, so one request serves the whole absence: a round trip to it for every
// line of a stream would hold the window.
void TChatForm::DrawAttention(const QByteArray& text) {
  Announcer.AnnounceArrival(FromCodePage(text));
  if (isActiveWindow()) return;
  if (!ActivationRequested) ActivationRequested = RequestActivation(*this);
  if (!ActivationRequested) QApplication::alert(this);
  Tray->Arrived(text);
  Notifier.Notify(text);
}

void TChatForm::BringToFront(const QString& activationToken) {
  if (isMinimized()) showNormal();
  raise();
  if (!ActivateWithToken(*this, activationToken)) activateWindow();
}

// Before the settings dialog exists (the first moments of start-up) its controls hold
// their designed values: both boxes clear, the idle box at 5.
bool TChatForm::LogChecked() const {
  return FormSettings && FormSettings->LogChecked();
}

bool TChatForm::StartMinimizedChecked() const {
  return FormSettings && FormSettings->StartMinimizedChecked();
}

qint32 TChatForm::IdleMinutes() const {
  return FormSettings ? FormSettings->IdleMinutes() : DefaultIdle;
}

void TChatForm::MinimiseApplication() {
  showMinimized();
}

std::optional<QByteArray> TChatForm::AskComputerToConnect() {
  if (!FormConnect) return std::nullopt;
  TModalDialogs::ExecDialog(*FormConnect);
  return FormConnect->SelectedComputer();
}

// The core asks for the settings when a friend's host is wanted and none is set.
void TChatForm::ShowSettingsDialog() {
  if (!FormSettings) return;
  FormSettings->FocusFriendsHost();
  OpenSettings();
}

void TChatForm::OpenSettings() {
  if (FormSettings) TModalDialogs::ExecDialog(*FormSettings);
}

// The task bar shows the icon name also while the window is minimised; a task bar that lists
// windows by their captions shows the caption, so a new title goes to both. Only the scrolling
// steps leave the caption, which no title bar shows meanwhile, until the window is restored:
// setting it costs the desktop more than all else the scrolling title does. Once the window
// shows, a burst of arrivals reaches the names once a frame, with its newest line: the window
// manager redraws its title bar at each change of a name.
void TChatForm::ShowApplicationTitle(const QByteArray& title, TApplicationTitle::TChange change) {
  if (change == TApplicationTitle::TChange::New && isVisible()) {
    return NewTitleShowing.Request();
  }
  if (isMinimized() && change == TApplicationTitle::TChange::Scrolled) {
    return ShowIconName(*this, FromCodePage(title));
  }
  ShowCaption();
}

// The application title shows after the caption; the program's own title stands alone.
void TChatForm::ShowCaption() {
  const QByteArray& title = TApplicationTitle::Title();
  const QString shown = FromCodePage(title);
  const QString caption = title == TApplicationTitle::ProgramTitle
                              ? Caption
                              : Caption + QStringLiteral(" \u2014 ") + shown;
  ShowWindowNames(*this, Caption, caption, shown);
}

void TChatForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) ShowCaption();
  // The user has come to the window: it no longer asks for attention, and the notification
  // of the lines now in sight goes.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    ActivationRequested = false;
    Tray->Seen();
    Notifier.Withdraw();
  }
}

void TChatForm::WatchInputLine() {
  Edit1->installEventFilter(this);
  InputCaret.Watch(*Edit1);
}

// A fresh line edit in the place of the one that sent a long line, with its designed name and
// properties; the old one is still handling the key that sent it, and goes after.
void TChatForm::RenewInputLine() {
  QLineEdit* sent = Edit1;
  auto* fresh = new QLineEdit(sent->parentWidget());
  fresh->setObjectName(sent->objectName());
  fresh->setAccessibleName(sent->accessibleName());
  fresh->setSizePolicy(sent->sizePolicy());
  fresh->setMaxLength(sent->maxLength());
  delete sent->parentWidget()->layout()->replaceWidget(sent, fresh);
  QWidget::setTabOrder(Memo2, fresh);
  const bool focused = sent->hasFocus();
  Edit1 = fresh;
  WatchInputLine();
  if (focused) fresh->setFocus(Qt::OtherFocusReason);
  sent->setObjectName(QString());
  sent->hide();
  sent->deleteLater();
}

bool TChatForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo2 && event->type() == QEvent::KeyPress &&
      IsTypedText(*static_cast<QKeyEvent*>(event))) {
    // The conversation is read-only: what is typed there belongs to the input line.
    Edit1->setFocus(Qt::OtherFocusReason);
    QCoreApplication::sendEvent(Edit1, event);
    return true;
  }
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The key goes on to the input line whatever the handler did.
    RunHandler([this, key] { Core.Memo1KeyDown(IsEnterKey(key) ? EnterKey : 0); });
  }
  return QWidget::eventFilter(watched, event);
}

void TChatForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TChatForm::FormResize() {
  const int panelWidth =
      std::max(contentsRect().width() + DesignedFrameWidth - OtherPanelsWidth, 0);
  if (QLabel* panel = StatusBar->Panel(static_cast<int>(TStatusPanel::Connection))) {
    panel->setFixedWidth(panelWidth);
  }
}

// The title bar, the window manager and the keyboard close the window as Exit does.
void TChatForm::closeEvent(QCloseEvent* event) {
  HandOverConnections();
  event->accept();
}

void TChatForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!std::exchange(ShownBefore, true)) CentreOnScreen();
}

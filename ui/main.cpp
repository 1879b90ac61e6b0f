#include "main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "CodePage.h"
#include "ColourValues.h"
#include "ConnectTo.h"
#include "ConversationView.h"
#include "ErrorBox.h"
#include "ModalSeam.h"
#include "ToolTipTiming.h"
#include "VersionText.h"

namespace {

const QString DesignedVersionText = QStringLiteral("Korvane's Parlvox 1.0.1.1");
constexpr int ToolTipHidePause = 10000;

// Panel 0 takes up every change of the window's width.
constexpr int OtherPanelsWidth = 400;

QToolButton* AddButton(QToolBar* toolbar, const QString& text, const QString& hint) {
  auto* button = new QToolButton(toolbar);
  button->setText(text);
  button->setToolTip(hint);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  button->setFixedHeight(38);
  button->setMinimumWidth(39);
  toolbar->addWidget(button);
  return button;
}

QToolBar* NewToolbar(QWidget* parent) {
  auto* toolbar = new QToolBar(parent);
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setIconSize(QSize(32, 32));
  toolbar->setContentsMargins(0, 0, 0, 0);
  return toolbar;
}

QLabel* NewPanel(QStatusBar* bar, const QString& text, int width, Qt::Alignment alignment) {
  auto* panel = new QLabel(text, bar);
  panel->setTextFormat(Qt::PlainText);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setAlignment(alignment | Qt::AlignVCenter);
  if (width >= 0) panel->setFixedWidth(width);
  return panel;
}

}  // namespace

TChatForm::TChatForm(const QString& executablePath, QWidget* parent)
    : QWidget(parent),
      Control(*this),
      Exchange(*this, Control, QFileInfo(executablePath).absolutePath()),
      SettingsPath(SettingsFilePath(executablePath)) {
  BuildControls();
  WireControls();
  RunHandler([this] { FormCreate(); });
}

TChatForm::~TChatForm() = default;

void TChatForm::BuildControls() {
  setWindowTitle(QStringLiteral("Parlvox"));
  resize(620, 420);
  setMinimumSize(392, 171);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildToolbars());
  Memo2 = new TConversationView(this);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo2->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo2->setTabChangesFocus(true);
  layout->addWidget(Memo2, 1);
  layout->addWidget(BuildInputPanel());
  layout->addWidget(BuildStatusBar());
  setTabOrder(Memo2, Edit1);
}

QWidget* TChatForm::BuildToolbars() {
  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(42);
  auto* band = new QHBoxLayout(Panel1);
  band->setContentsMargins(4, 2, 2, 2);
  ToolBar1 = NewToolbar(Panel1);
  ToolButton1 =
      AddButton(ToolBar1, QStringLiteral("Connect"), QStringLiteral("Connect/Disconnect"));
  ToolButton8 = AddButton(ToolBar1, QStringLiteral("Listen"), QString());
  ToolButton8->setCheckable(true);
  ToolButton8->setChecked(true);
  ToolButton3 = AddButton(ToolBar1, QStringLiteral("Friend"), QStringLiteral("Connect Friend"));
  ToolBar2 = NewToolbar(Panel1);
  ToolButton7 = AddButton(ToolBar2, QStringLiteral("Exit"), QStringLiteral("Exit"));
  band->addWidget(ToolBar1);
  band->addStretch(1);
  band->addWidget(ToolBar2);
  return Panel1;
}

QWidget* TChatForm::BuildInputPanel() {
  Panel2 = new QWidget(this);
  Panel2->setFixedHeight(42);
  auto* band = new QHBoxLayout(Panel2);
  band->setContentsMargins(4, 3, 4, 3);
  Edit1 = new QLineEdit(Panel2);
  Edit1->setMaxLength(std::numeric_limits<int>::max());
  QFont inputFont(QStringLiteral("MS Sans Serif"));
  inputFont.setPixelSize(10);
  Edit1->setFont(inputFont);
  Edit1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  band->addWidget(Edit1);
  return Panel2;
}

QStatusBar* TChatForm::BuildStatusBar() {
  StatusBar = new QStatusBar(this);
  StatusBar->setFixedHeight(21);
  StatusBar->setSizeGripEnabled(true);
  Panels = {NewPanel(StatusBar, QStringLiteral("Not connected."), 180, Qt::AlignLeft),
            NewPanel(StatusBar, QStringLiteral("Not connected."), 200, Qt::AlignLeft),
            NewPanel(StatusBar, DesignedVersionText, -1, Qt::AlignHCenter)};
  StatusBar->addWidget(Panels[0]);
  StatusBar->addWidget(Panels[1]);
  StatusBar->addWidget(Panels[2], 1);
  return StatusBar;
}

void TChatForm::WireControls() {
  Edit1->installEventFilter(this);
  connect(ToolButton1, &QToolButton::clicked, this,
          [this] { RunHandler([this] { Control.FileConnectItemClick(); }); });
  connect(ToolButton8, &QToolButton::clicked, this,
          [this] { RunHandler([this] { Control.ToolButton8Click(); }); });
  connect(ToolButton3, &QToolButton::clicked, this,
          [this] { RunHandler([this] { Control.ToolButton3Click(); }); });
  connect(ToolButton7, &QToolButton::clicked, this,
          [this] { RunHandler([this] { ToolButton7Click(); }); });
}

void TChatForm::FormCreate() {
  const TMainWindowSettings settings = ReadMainWindowSettings(SettingsPath);
  ApplyAppearance(settings);
  Control.ServerSocket.SetPort(settings.ServerPort);
  Control.ClientSocket.SetPort(settings.ClientPort);
  Control.ToolButton8Click();
  SetToolTipHidePause(ToolTipHidePause);
  SetPanelText(2, VersionText);
}

void TChatForm::ApplyAppearance(const TMainWindowSettings& settings) {
  QFont font = Memo2->font();
  font.setFamily(FromCodePage(settings.Font));
  if (settings.FontSize > 0) font.setPointSize(settings.FontSize);
  Memo2->setFont(font);
  QPalette palette = Memo2->palette();
  palette.setColor(QPalette::Text, ScreenColour(settings.FontColor, palette));
  palette.setColor(QPalette::Base, ScreenColour(settings.BackColor, palette));
  Memo2->setPalette(palette);
}

void TChatForm::LoadUserSettings() {
  const TDialogSettings stored =
      ReadDialogSettings(SettingsPath, {Exchange.ThisName, QByteArray(), Control.FavIP,
                                        SpinEditIdle, CheckBoxLog, CheckBoxMinimzed});
  Exchange.ThisName = stored.ThisName;
  Control.FavIP = stored.FavIP;
  SpinEditIdle = stored.Idle;
  CheckBoxLog = stored.Log;
  CheckBoxMinimzed = stored.StartMinimzed;
  setWindowTitle(QStringLiteral("Parlvox: ") + FromCodePage(Exchange.ThisName));
}

void TChatForm::ToolButton7Click() {
  Control.CloseSockets();
  close();
  qApp->quit();
}

void TChatForm::CentreOnScreen() {
  const QScreen* shownOn = screen();
  if (!shownOn) return;
  QRect frame = frameGeometry();
  frame.moveCenter(shownOn->availableGeometry().center());
  move(std::max(frame.left(), 0), std::max(frame.top(), 0));
}

QString TChatForm::PanelText(int panel) const {
  return Panels.value(panel)->text();
}

void TChatForm::SetPanelText(int panel, const QString& text) {
  if (QLabel* label = Panels.value(panel)) label->setText(text);
}

bool TChatForm::ListenToggleDown() const {
  return ToolButton8->isChecked();
}

QByteArray TChatForm::InputText() const {
  return ToCodePage(Edit1->text());
}

void TChatForm::ClearInput() {
  Edit1->clear();
}

void TChatForm::FocusInput() {
  Edit1->setFocus();
}

void TChatForm::ShowLine(const QByteArray& line) {
  Memo2->AppendLine(FromCodePage(line));
}

bool TChatForm::LogChecked() const {
  return CheckBoxLog;
}

std::optional<QByteArray> TChatForm::AskComputerToConnect() {
  if (!FormConnect) return std::nullopt;
  TModalSeam::ExecDialog(*FormConnect);
  return FormConnect->SelectedComputer();
}

void TChatForm::ShowSettingsDialog() {
  // The settings dialog is not there yet: FavIP stays as it is.
}

bool TChatForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The key goes on to the input line whatever the handler did.
    RunHandler([this, enter] { Exchange.Memo1KeyDown(enter ? EnterKey : 0); });
  }
  return QWidget::eventFilter(watched, event);
}

void TChatForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TChatForm::FormResize() {
  Panels[0]->setFixedWidth(std::max(frameGeometry().width() - OtherPanelsWidth, 0));
}

void TChatForm::closeEvent(QCloseEvent* event) {
  event->accept();
}

#include "Settings.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "CodePage.h"
#include "ColourValues.h"
#include "DesignedFont.h"
#include "ErrorBox.h"
#include "FontPicker.h"
#include "Handlers.h"
#include "Keys.h"
#include "LabelKeys.h"
#include "MessagingCore.h"
#include "ModalDialogs.h"
#include "SettingsFile.h"
#include "TitleBar.h"

namespace {

constexpr qint32 PortBoxMinimum = 0;
constexpr qint32 PortBoxMaximum = 65000;

const QStringList SoundFileFilters{QStringLiteral("WAV files (*.wav)"),
                                   QStringLiteral("All files (*.*)")};

}  // namespace

TFormSettings::TFormSettings(TSettingsHost& host, TMessagingCore& core, QString settingsPath,
                             QWidget* parent)
    : TProgramDialog(parent, FixedDialogFlags),
      Host(host),
      Core(core),
      SettingsPath(std::move(settingsPath)) {
  setupUi(this);
  SetUpControls();
  WireControls();
  AddLabelKeys(*this);
  // After the fixed size: the frame grows it.
  TTitleBar::AddTo(*this);
  RunHandler([this] { FormCreate(); });
}

TFormSettings::~TFormSettings() = default;

bool TFormSettings::LogChecked() const {
  return CheckBoxLog->isChecked();
}

bool TFormSettings::StartMinimizedChecked() const {
  return CheckBoxMinimzed->isChecked();
}

qint32 TFormSettings::IdleMinutes() const {
  return SpinEditIdle->Value();
}

void TFormSettings::SetUpLook() {
  SetFontPixelSize(*this, 11);
  for (QLabel* label : {Label1, Label2, Label3, Label4, Label5, Label6}) FitLabelToText(*label);
}

void TFormSettings::SetUpControls() {
  setFixedSize(302, 214);
  SpinEditIdle->SetMinValue(MinIdle);
  SpinEditIdle->SetMaxValue(MaxIdle);
  SpinEditIdle->SetValue(DefaultIdle);
  SpinEdit1->SetMinValue(PortBoxMinimum);
  SpinEdit1->SetMaxValue(PortBoxMaximum);
  // The port box shows the port the sockets were given from the settings file, so that a
  // change of the idle box keeps that port in force instead of the box's designed 1024.
  SpinEdit1->SetValue(Core.PortInUse());
  ToolButton1->setIcon(Host.Picture(SlotSoundFile));
  setWindowIcon(Host.Picture(SlotSettings));
}

// The pickers are made when first opened: the file picker reads its folder and the font
// picker every font on the system as they are made, work a start should not wait for.
QFileDialog& TFormSettings::OpenDialog() {
  if (!OpenPicker) {
    OpenPicker = new QFileDialog(this);
    OpenPicker->setNameFilters(SoundFileFilters);
    OpenPicker->setFileMode(QFileDialog::ExistingFile);
    OpenPicker->setAcceptMode(QFileDialog::AcceptOpen);
    OpenPicker->setSizeGripEnabled(true);
    // The file read from the settings at start: only this picker changes it afterwards.
    OpenPicker->selectFile(FromCodePage(Core.UserStrings().NotifySound));
  }
  return *OpenPicker;
}

QColorDialog& TFormSettings::ColorDialog() {
  if (!ColorPicker) ColorPicker = new QColorDialog(this);
  return *ColorPicker;
}

TFontPicker& TFormSettings::FontDialog() {
  if (!FontPicker) FontPicker = new TFontPicker(this);
  return *FontPicker;
}

void TFormSettings::WireControls() {
  RunOnSignal(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  RunOnSignal(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
  RunOnSignal(ButtonFont, &QPushButton::clicked, this, [this] { ButtonFontClick(); });
  RunOnSignal(ButtonColor, &QPushButton::clicked, this, [this] { ButtonColorClick(); });
  for (TSpinEdit* box : {SpinEdit1, SpinEditIdle}) {
    RunOnSignal(box, &TSpinEdit::Changed, this, [this] { SpinEdit1Change(); });
  }
  ToolButton1->installEventFilter(this);
}

void TFormSettings::FormCreate() {
  TUserStrings& strings = Core.UserStrings();
  const TDialogSettings stored = ReadDialogSettings(
      SettingsPath,
      {strings.ThisName, strings.NotifySound, strings.FavIP, DefaultIdle, false, false});
  strings = {stored.ThisName, stored.FavIP, stored.NotifySound};
  LoadIdleMinutes(stored.Idle);
  CheckBoxLog->setChecked(stored.Log);
  Host.ShowUserName();
  CheckBoxMinimzed->setChecked(stored.StartMinimzed);
  EditName->setText(FromCodePage(strings.ThisName));
  EditIP->setText(FromCodePage(strings.FavIP));
}

void TFormSettings::LoadIdleMinutes(qint32 minutes) {
  const QString before = SpinEditIdle->Text();
  {
    const QSignalBlocker quiet(SpinEditIdle);
    SpinEditIdle->SetValue(minutes);
  }
  if (SpinEditIdle->Text() != before) SpinEdit1Change();
}

void TFormSettings::ButtonOKClick() {
  TUserStrings& strings = Core.UserStrings();
  strings.ThisName = ToCodePage(EditName->text());
  SaveThisName(SettingsPath, strings.ThisName);
  strings.FavIP = ToCodePage(EditIP->text());
  const TViewAppearance view = Host.ViewAppearance();
  SaveOtherSettings(
      SettingsPath,
      {strings.FavIP, strings.NotifySound, CheckBoxMinimzed->isChecked(),
       ToCodePage(view.Font.family()), view.FontSize, view.TextColour, view.BackgroundColour,
       static_cast<qint32>(SpinEditIdle->Value()), CheckBoxLog->isChecked()});
  Host.ShowUserName();
  accept();
}

void TFormSettings::ToolButton1Click() {
  if (TModalDialogs::ExecDialog(OpenDialog()) != QDialog::Accepted) return;
  const QStringList picked = OpenDialog().selectedFiles();
  if (!picked.isEmpty()) Core.UserStrings().NotifySound = ToCodePage(picked.first());
}

void TFormSettings::ToolButton1MouseDown(Qt::MouseButton button) {
  if (button == Qt::RightButton) Core.Testsound();
}

void TFormSettings::FocusFriendsHost() {
  EditIP->setFocus(Qt::OtherFocusReason);
}

void TFormSettings::ButtonFontClick() {
  const TViewAppearance view = Host.ViewAppearance();
  TFontPicker& picker = FontDialog();
  picker.Preset(view.Font, view.FontSize, view.DrawnTextColour);
  if (TModalDialogs::ExecDialog(picker) != QDialog::Accepted) return;
  Host.SetViewFont(picker.SelectedFont(), picker.SelectedSize());
  // A colour left as it was stays what it was, a system colour included.
  if (picker.ColourChanged()) {
    Host.SetViewColours(ColourValue(picker.SelectedColour()), view.BackgroundColour);
  }
}

void TFormSettings::ButtonColorClick() {
  const TViewAppearance view = Host.ViewAppearance();
  ColorDialog().setCurrentColor(view.DrawnBackgroundColour);
  if (TModalDialogs::ExecDialog(ColorDialog()) != QDialog::Accepted) return;
  // Even an unchanged pick is the explicit colour it stood for from now on.
  Host.SetViewColours(view.TextColour, ColourValue(ColorDialog().selectedColor()));
}

void TFormSettings::SpinEdit1Change() {
  Core.ChangePort(static_cast<qint32>(SpinEdit1->Value()));
}

bool TFormSettings::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ToolButton1 && event->type() == QEvent::MouseButtonPress) {
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    RunHandler([this, button] { ToolButton1MouseDown(button); });
  }
  // The keyboard's context keys test the sound as the right click does.
  if (watched == ToolButton1 && event->type() == QEvent::KeyPress &&
      IsContextKey(*static_cast<QKeyEvent*>(event))) {
    RunHandler([this] { ToolButton1MouseDown(Qt::RightButton); });
    return true;
  }
  return TProgramDialog::eventFilter(watched, event);
}

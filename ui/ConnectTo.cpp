#include "ConnectTo.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "CodePage.h"
#include "DesignedFont.h"
#include "ErrorBox.h"
#include "Favourites.h"
#include "Handlers.h"
#include "Keys.h"
#include "LabelKeys.h"
#include "Pictures.h"
#include "TitleBar.h"

namespace {

const QString GlobePicture = QStringLiteral(":/images/globe.svg");

}  // namespace

TFormConnect::TFormConnect(QString favouritesPath, QWidget* parent)
    : TProgramDialog(parent, FixedDialogFlags), FavouritesPath(std::move(favouritesPath)) {
  setupUi(this);
  // Nothing names the first control: the first time, the focus is on the first in the tab
  // order.
  ButtonConnect->setFocus();
  WireControls();
  AddLabelKeys(*this);
  // After the designed size: the frame grows it.
  TTitleBar::AddTo(*this);
  RunHandler([this] { FormCreate(); });
}

void TFormConnect::SetUpLook() {
  SetFontPixelSize(*this, 11);
}

void TFormConnect::WireControls() {
  for (QObject* control :
       std::initializer_list<QObject*>{Edit, ButtonConnect, ButtonCancel, Button1}) {
    control->installEventFilter(this);
  }
  RunOnSignal(ButtonConnect, &QPushButton::clicked, this, [this] { ButtonConnectClick(); });
  RunOnSignal(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  RunOnSignal(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TFormConnect::FormCreate() {
  ListBox->clear();
  for (const QByteArray& computer : LoadFavoriteComputers(FavouritesPath)) {
    ListBox->addItem(FromCodePage(computer));
  }
  // The picture is drawn when the dialog shows, for the density of its screen.
  setWindowIcon(StoredIcon(GlobePicture));
}

std::optional<QByteArray> TFormConnect::SelectedComputer() const {
  const int row = ListBox->currentRow();
  if (row < 0 || !ListBox->item(row)->isSelected()) return std::nullopt;
  return ToCodePage(ListBox->item(row)->text());
}

QList<QByteArray> TFormConnect::Computers() const {
  QList<QByteArray> computers;
  computers.reserve(ListBox->count());
  for (int row = 0; row < ListBox->count(); ++row) {
    computers.append(ToCodePage(ListBox->item(row)->text()));
  }
  return computers;
}

void TFormConnect::EditKeyDown(int key) {
  if (!IsEnterKey(key)) return;
  ListBox->addItem(Edit->text());
  ListBox->setCurrentRow(ListBox->count() - 1);
  ButtonConnectClick();
}

void TFormConnect::ButtonConnectClick() {
  SaveFavoriteComputers(FavouritesPath, Computers());
  close();
}

void TFormConnect::ButtonCancelClick() {
  ListBox->setCurrentRow(-1);
  ListBox->clearSelection();
  close();
}

void TFormConnect::Button1Click() {
  ListBox->clear();
}

bool TFormConnect::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return TProgramDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (watched == Edit) RunHandler([this, key] { EditKeyDown(key); });
  // Qt's buttons take Enter only as default buttons, and none is: Enter presses the button
  // that has the focus.
  auto* button = qobject_cast<QPushButton*>(watched);
  if (button && IsEnterKey(key)) {
    button->click();
    return true;
  }
  // What is typed while a button has the focus is the host's name, but for the space that
  // presses the button; the focus goes with it.
  const auto& typed = *static_cast<QKeyEvent*>(event);
  if (button && key != Qt::Key_Space && IsTypedText(typed)) {
    Edit->setFocus(Qt::OtherFocusReason);
    QCoreApplication::sendEvent(Edit, event);
    return true;
  }
  return TProgramDialog::eventFilter(watched, event);
}

void TFormConnect::keyPressEvent(QKeyEvent* event) {
  // Neither button is the default button: an Enter that no focused button took (in the edit
  // box or the list) presses no button.
  if (IsEnterKey(event->key())) return;
  TProgramDialog::keyPressEvent(event);
}

void TFormConnect::showEvent(QShowEvent* event) {
  Image->setPixmap(StoredPicture(GlobePicture, 32, devicePixelRatioF()));
  TProgramDialog::showEvent(event);
}

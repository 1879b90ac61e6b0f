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

namespace {

const QString GlobePicture = QStringLiteral(":/images/globe.svg");

}  // namespace

TFormConnect::TFormConnect(QString favouritesPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FavouritesPath(std::move(favouritesPath)) {
  setupUi(this);
  // Nothing names the first control: the first time, the focus is on the first in the tab
  // order.
  ButtonConnect->setFocus();
  WireControls();
  AddLabelKeys(*this);
  RunHandler([this] { FormCreate(); });
}

// The dialog's font waits until it first shows (see TFormAbout).
bool TFormConnect::event(QEvent* event) {
  if (IsFirstShow(*event, LookSetUp)) SetFontPixelSize(*this, 11);
  return QDialog::event(event);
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
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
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
  return QDialog::eventFilter(watched, event);
}

void TFormConnect::keyPressEvent(QKeyEvent* event) {
  // Neither button is the cancel or the default button: Esc leaves the dialog open, and an
  // Enter that no focused button took (in the edit box or the list) presses no button.
  if (event->key() == Qt::Key_Escape || IsEnterKey(event->key())) return;
  QDialog::keyPressEvent(event);
}

void TFormConnect::showEvent(QShowEvent* event) {
  Image->setPixmap(StoredPicture(GlobePicture, 32, devicePixelRatioF()));
  QDialog::showEvent(event);
}

void TFormConnect::hideEvent(QHideEvent* event) {
  // Centred over the main window the first time only; afterwards it opens where it was.
  setAttribute(Qt::WA_Moved);
  QDialog::hideEvent(event);
}

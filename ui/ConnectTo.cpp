#include "ConnectTo.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "CodePage.h"
#include "ErrorBox.h"
#include "Favourites.h"
#include "Pictures.h"

namespace {

const QString GlobePicture = QStringLiteral(":/images/globe.svg");

bool IsEnterKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

TFormConnect::TFormConnect(QString favouritesPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FavouritesPath(std::move(favouritesPath)) {
  BuildControls();
  WireControls();
  RunHandler([this] { FormCreate(); });
}

void TFormConnect::BuildControls() {
  setWindowTitle(QStringLiteral("Connect to..."));
  setFixedSize(272, 169);
  QFont dialogFont(QStringLiteral("MS Sans Serif"));
  dialogFont.setPixelSize(11);
  setFont(dialogFont);

  GroupBox1 = new QGroupBox(QStringLiteral(" Select computer to connect to: "), this);
  GroupBox1->setGeometry(0, 0, 272, 169);
  Label1 = new QLabel(QStringLiteral("Connect to:"), GroupBox1);
  // Wide enough for the label in the desktop's own font, which may be larger than the
  // dialog's face.
  Label1->setGeometry(20, 27, 66, 13);
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Edit = new QLineEdit(GroupBox1);
  Edit->setGeometry(88, 24, 137, 21);
  Button1 = new QPushButton(QStringLiteral("X"), GroupBox1);
  Button1->setGeometry(230, 24, 21, 21);
  Button1->setToolTip(QStringLiteral("Clear list"));
  ListBox = new QListWidget(GroupBox1);
  ListBox->setGeometry(88, 48, 161, 81);
  ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  Image = new QLabel(GroupBox1);
  Image->setGeometry(32, 72, 32, 32);
  ButtonConnect = new QPushButton(QStringLiteral("Connect"), GroupBox1);
  ButtonConnect->setGeometry(24, 139, 75, 20);
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), GroupBox1);
  ButtonCancel->setGeometry(184, 139, 75, 20);

  setTabOrder(ButtonConnect, ListBox);
  setTabOrder(ListBox, ButtonCancel);
  setTabOrder(ButtonCancel, Edit);
  setTabOrder(Edit, Button1);
  ButtonConnect->setFocus();
}

void TFormConnect::WireControls() {
  Edit->installEventFilter(this);
  connect(ButtonConnect, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonConnectClick(); }); });
  connect(ButtonCancel, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonCancelClick(); }); });
  connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
}

void TFormConnect::FormCreate() {
  ListBox->clear();
  for (const QByteArray& computer : LoadFavoriteComputers(FavouritesPath)) {
    ListBox->addItem(FromCodePage(computer));
  }
  const QPixmap globe = StoredPicture(GlobePicture, 32);
  Image->setPixmap(globe);
  setWindowIcon(QIcon(globe));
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
  if (watched == Edit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    RunHandler([this, key] { EditKeyDown(key); });
  }
  return QDialog::eventFilter(watched, event);
}

void TFormConnect::keyPressEvent(QKeyEvent* event) {
  // Neither button is the cancel or the default button: Esc leaves the dialog open, and an
  // Enter that no focused button took (in the edit box or the list) presses no button.
  if (event->key() == Qt::Key_Escape || IsEnterKey(event->key())) return;
  QDialog::keyPressEvent(event);
}

void TFormConnect::hideEvent(QHideEvent* event) {
  // Centred over the main window the first time only; afterwards it opens where it was.
  setAttribute(Qt::WA_Moved);
  QDialog::hideEvent(event);
}

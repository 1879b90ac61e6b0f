/*
 * Shows the About dialog, a frameless box with the program's picture, version and web link, closed
 * by its OK button. The constructor builds the widgets, then hooks up the link and the button
 * before it fills in the version. The link is a plain label without a click signal, so an event
 * filter on it turns mouse events into colour changes and the opening of the address. The picture
 * is drawn anew at each show.
 */
#include "About.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

#include "DesignedFont.h"
#include "ErrorBox.h"
#include "Handlers.h"
#include "LabelKeys.h"
#include "Pictures.h"
#include "VersionText.h"

namespace {

const QString WebAddress = QStringLiteral("https://parlvox.example.org/");

void SetTextColour(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent)
    : TProgramDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setupUi(this);
  AddLabelKeys(*this);
  // The link shows the very address it opens.
  Label4->setText(WebAddress);
  ButtonOk->setFocus();

  Label4->installEventFilter(this);
  RunOnSignal(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  RunHandler([this] { FormCreate(); });
}

void TFormAbout::SetUpLook() {
  SetFontPixelSize(*this, 11);
  // Fonts come before the fitting below, since a text's width depends on its font.
  const QList<QLabel*> labels{LabelVer, Label1, Label2, Label3, Label4};
  for (QLabel* label : labels) SetFontPixelSize(*label, 13);
  SetFontPixelSize(*ButtonOk, 13);
  // Every label is as wide as its text; the designed heights stay.
  for (QLabel* label : labels) FitLabelToText(*label);
}

void TFormAbout::FormCreate() {
  LabelVer->setText(VersionText);
}

void TFormAbout::Label4MouseEnter() {
  SetTextColour(*Label4, QColor(255, 0, 0));
}

void TFormAbout::Label4MouseLeave() {
  SetTextColour(*Label4, QColor(0, 0, 0));
}

void TFormAbout::Label4Click() {
  QDesktopServices::openUrl(QUrl(WebAddress));
}

void TFormAbout::ButtonOkClick() {
  accept();
}

// QDialog turns Escape into this call; the empty body keeps the dialog open, so that OK's accept()
// ends it.
void TFormAbout::reject() {}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Label4) return TProgramDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Enter:
      RunHandler([this] { Label4MouseEnter(); });
      break;
    case QEvent::Leave:
      RunHandler([this] { Label4MouseLeave(); });
      break;
    case QEvent::MouseButtonRelease: {
      // A click: the left button let go over the link it was pressed on.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Qt sends the release to the label that took the press even when the pointer has left it,
      // so a release at x = -3 opens nothing.
      if (mouse->button() == Qt::LeftButton &&
          Label4->rect().contains(mouse->position().toPoint())) {
        RunHandler([this] { Label4Click(); });
      }
      break;
    }
    default:
      break;
  }
  // The label's events are passed on too, so the filter watches them without swallowing them.
  return TProgramDialog::eventFilter(watched, event);
}

void TFormAbout::showEvent(QShowEvent* event) {
  // Drawn for the screen it now shows on, which may be denser.
  DrawIcon();
  TProgramDialog::showEvent(event);
}

void TFormAbout::DrawIcon() {
  Image1->setPixmap(StoredPicture(ProgramPicture, 32, devicePixelRatioF()));
}

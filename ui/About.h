#pragma once

#include <QDialog>

#include "ui_About.h"

// The About box: the program's icon, its version text, a line on what it is and a link to
// its web address. It has no frame, is shown modally over the main window and closes with
// its OK button only.
class TFormAbout : public QDialog, public Ui::TFormAbout {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* parent = nullptr);

  void FormCreate();
  void Label4MouseEnter();
  void Label4MouseLeave();
  // Opens the web address in the desktop's browser; whatever comes of it, the box stays open.
  void Label4Click();
  void ButtonOkClick();

 public slots:
  // There is no cancel button: Esc, or a close asked by the desktop, leaves the box open.
  void reject() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetUpLook();
  void CentreOverParent();
  void DrawIcon();
  bool LookSetUp = false;
};

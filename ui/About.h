#pragma once

#include "ProgramDialog.h"
#include "ui_About.h"

// The About box: the program's icon, its version text, a line on what it is and a link to
// its web address. It has no frame, is shown modally over the main window and closes with
// its OK button only.
class TFormAbout : public TProgramDialog, private Ui::TFormAbout {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* parent = nullptr);

 public slots:
  // There is no cancel button: a close asked by the desktop leaves the box open too.
  void reject() override;

 protected:
  void SetUpLook() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void Label4MouseEnter();
  void Label4MouseLeave();
  // Opens the web address in the desktop's browser; whatever comes of it, the box stays open.
  void Label4Click();
  void ButtonOkClick();
  void DrawIcon();
};

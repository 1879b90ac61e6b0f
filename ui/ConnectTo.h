#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "ProgramDialog.h"
#include "ui_ConnectTo.h"

// The "Connect to..." dialog: the user picks a favourite computer or types a new one. It
// opens no connection itself; it leaves an item selected or not, and the caller connects
// to the selected item. The list is kept in the favourites file.
class TFormConnect : public TProgramDialog, private Ui::TFormConnect {
  Q_OBJECT

 public:
  TFormConnect(QString favouritesPath, QWidget* parent = nullptr);

  // The selected computer once the dialog has closed; none when nothing is selected.
  std::optional<QByteArray> SelectedComputer() const;
  QList<QByteArray> Computers() const;

 protected:
  void SetUpLook() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  // Enter in the edit box: adds the typed text as the last item, selects it and connects.
  void EditKeyDown(int key);
  // Saves the whole list, then closes; the selection stays.
  void ButtonConnectClick();
  // Clears the selection and closes; the list is not saved.
  void ButtonCancelClick();
  // Empties the list; the file is not touched until the next save.
  void Button1Click();
  void WireControls();

  QString FavouritesPath;
};

#pragma once

#include <QString>

#include "ProgramDialog.h"
#include "SettingsHost.h"
#include "ui_Settings.h"

class QColorDialog;
class QFileDialog;
class TFontPicker;
class TMessagingCore;

// The settings dialog: name, friend's host, idle minutes, port, sound file, start-minimised
// and logging switches, and the conversation view's font and background. Three of its
// controls are the live home of settings that the messaging core reads at every use: the
// logging and start-minimised boxes and the idle box. Font, background, sound and port take
// effect the moment they are chosen; name and host on OK, which also saves the settings file.
// It reaches the main window through its host alone, and the messaging core's port, user
// strings and sound test through the core's operations.
class TFormSettings : public TProgramDialog, private Ui::TFormSettings {
  Q_OBJECT

 public:
  TFormSettings(TSettingsHost& host, TMessagingCore& core, QString settingsPath,
                QWidget* parent = nullptr);
  ~TFormSettings() override;

  // The live controls, read at every use: "Log messages to file", "Start minimized" and the
  // idle box's value (its text as an integer, unclamped while typed).
  bool LogChecked() const;
  bool StartMinimizedChecked() const;
  qint32 IdleMinutes() const;

  // The focus on the friend's host, for when the dialog opens to ask for it.
  void FocusFriendsHost();

 protected:
  void SetUpLook() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Loads the controls and the user's strings from the settings file, once, at start-up.
  void FormCreate();
  // Saves the settings file, names the user in the main window's caption and closes.
  void ButtonOKClick();
  // Lets the user pick the sound file; it counts from the next arrival on.
  void ToolButton1Click();
  // A right button pressed on the sound button plays the sound once.
  void ToolButton1MouseDown(Qt::MouseButton button);
  void ButtonFontClick();
  void ButtonColorClick();
  // Any change of either spin box: drops a connection, moves both sockets to the port box's
  // value and applies the listen toggle again.
  void SpinEdit1Change();
  void SetUpControls();
  void WireControls();
  QFileDialog& OpenDialog();
  QColorDialog& ColorDialog();
  TFontPicker& FontDialog();
  // Loads the idle box; a change of its text runs the change handling right here, so an
  // error there ends the creation.
  void LoadIdleMinutes(qint32 minutes);

  TSettingsHost& Host;
  TMessagingCore& Core;
  QString SettingsPath;
  QFileDialog* OpenPicker = nullptr;
  QColorDialog* ColorPicker = nullptr;
  TFontPicker* FontPicker = nullptr;
};

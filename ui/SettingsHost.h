#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIcon>

#include "ChatWindow.h"

// The conversation view's look as the settings dialog reads it: the font with the size that
// is stored, the two colours as stored values (a system colour as its number) and as drawn.
struct TViewAppearance {
  QFont Font;
  qint32 FontSize = 0;
  qint32 TextColour = 0;
  qint32 BackgroundColour = 0;
  QColor DrawnTextColour;
  QColor DrawnBackgroundColour;
};

// What the settings dialog needs of the main window, and all it reaches: the main window
// implements it, as it implements what the messaging core needs of it.
class TSettingsHost {
 public:
  virtual ~TSettingsHost() = default;

  // The port the sockets were given (from the settings file at start).
  virtual qint32 PortInUse() const = 0;
  // The port boxes' change handling: drops a connection and moves both sockets to the port.
  virtual void ChangePort(qint32 port) = 0;

  // The user's strings, as code-page bytes.
  virtual QByteArray ThisName() const = 0;
  virtual void SetThisName(const QByteArray& name) = 0;
  virtual QByteArray FavIP() const = 0;
  virtual void SetFavIP(const QByteArray& host) = 0;
  virtual QByteArray NotifySound() const = 0;
  virtual void SetNotifySound(const QByteArray& path) = 0;

  virtual TViewAppearance ViewAppearance() const = 0;
  // The view's font and its stored size, in points.
  virtual void SetViewFont(const QFont& font, qint32 points) = 0;
  virtual void SetViewColours(qint32 textColour, qint32 backgroundColour) = 0;

  // Plays the arrival sound once, muted or not.
  virtual void Testsound() = 0;
  // The caption names the user: "Parlvox: " and the name.
  virtual void ShowUserName() = 0;
  // A picture of the toolbar's image list.
  virtual const QIcon& Picture(TImageSlot slot) const = 0;
};

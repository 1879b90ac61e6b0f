#pragma once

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

// What the settings dialog needs of the main window, and all of the window it reaches: the
// main window implements it, as it implements what the messaging core needs of it. What the
// dialog changes in the core (the port, the user's strings, the sound test) it asks the core.
class TSettingsHost {
 public:
  virtual ~TSettingsHost() = default;

  virtual TViewAppearance ViewAppearance() const = 0;
  // The view's font and its stored size, in points.
  virtual void SetViewFont(const QFont& font, qint32 points) = 0;
  virtual void SetViewColours(qint32 textColour, qint32 backgroundColour) = 0;
  // The caption names the user: "Parlvox: " and the name.
  virtual void ShowUserName() = 0;
  // A picture of the toolbar's image list.
  virtual const QIcon& Picture(TImageSlot slot) const = 0;
};

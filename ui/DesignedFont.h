#pragma once

#include <QtGlobal>

class QFont;
class QLabel;
class QString;
class QWidget;

// The windows were designed in faces that Linux desktops rarely have: the stand-ins, faces of
// the same widths, are named before the first window is built, so that no face is looked up
// for a designed name before its stand-in is known (the look-up would be done again after).
void InstallFaceStandIns();

// Designed character heights are pixels at 96 dots per inch, but a form stores whole points
// only: the form carries the face, and this sets the height in pixels.
void SetFontPixelSize(QWidget& widget, int pixels);
// The face and the height at once, for a window whose controls are built after it: its form
// keeps no font, so that they are not laid out in the default height first.
void SetDesignedFont(QWidget& window, const QString& face, int pixels);

// A designed label is as wide as its text in the face at hand: a right-aligned one keeps its
// right edge, any other its left edge. The designed height stays.
void FitLabelToText(QLabel& label);

// A font's size in whole points, as the settings file keeps it; a size given in pixels counts
// at 96 dots per inch.
qint32 PointSizeOf(const QFont& font);

// Fonts have a size of one point at least: the nearest to a stored size that one can show.
int NearestShownPointSize(qint32 points);

#pragma once

class QWidget;

// Designed character heights are pixels at 96 dots per inch, but a form stores whole points
// only: the form carries the face, and this sets the height in pixels.
void SetFontPixelSize(QWidget& widget, int pixels);

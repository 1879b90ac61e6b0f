#pragma once

#include <QString>

class QWidget;

// Sets the window's caption. Where the program draws the window's title bar itself (on Wayland,
// whose compositors may leave the frame to the program), Qt marks its title bar for drawing
// anew but shows nothing until the window's next frame, which a window at rest never makes:
// each new caption then also commits one frame that draws the title bar alone.
void SetCaptionAndTitleBar(QWidget& window, const QString& caption);

#pragma once

// Keeps every tooltip of the application up for the given time instead of the toolkit's
// default.
void SetToolTipHidePause(int milliseconds);

#pragma once

class QWidget;

// Alt with a letter or digit in the window never types into its fields. Where a label that
// names a box begins with that letter, the focus moves to the box, as a mnemonic does, but
// without the underline a style would draw under the designed text; else a check box or
// button that begins with it takes the focus and is clicked. Installed on the window's
// controls as they are.
void AddLabelKeys(QWidget& window);

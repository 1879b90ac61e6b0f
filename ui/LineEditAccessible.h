#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The input lines and the spin boxes as assistive technology reads them: their text, words,
// caret and selection answered from the text they hold, at every offset and by every
// boundary. Qt's own text interface for a line edit never returns when asked for a word or a
// sentence at the very end of the text, and its spin box reads its text through that one.
// None for any other object.
QAccessibleInterface* LineEditAccessible(const QString& className, QObject* object);

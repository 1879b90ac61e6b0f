#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The conversation view as assistive technology reads it: a read-only multi-line text whose
// text, lines, words, caret and selection come from the view's line index, so that a question
// costs what it reads however long the conversation is. None for any other object.
QAccessibleInterface* ConversationAccessible(const QString& className, QObject* object);

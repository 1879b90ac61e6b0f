#pragma once

#include <QByteArray>
#include <QString>

// Wire, conversation log and INI files all hold 8-bit text in Windows code page 1252.
// Text stays as bytes inside the program and becomes a QString only for display.

// Bytes of code page 1252 as text. The five unassigned bytes map to the C1 control
// characters of the same value, so every byte survives a round trip.
QString FromCodePage(const QByteArray& bytes);

// Text as bytes of code page 1252; a character that the code page cannot hold becomes "?".
QByteArray ToCodePage(const QString& text);

#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <array>

#include "LineIndex.h"

// The conversation as the view shows and selects it, needing no widget: its bytes, their lines
// (a TLineIndex), the selection, and the arithmetic that the view, its caret and assistive
// technology ask of them. Offsets are bytes of the conversation; characters are those of the
// text shown, where every break is one. The text shown ends before the conversation's last
// CR LF. An empty conversation answers as any other does: it is one empty line at 0, with no
// character and no word.
class TConversationText {
 public:
  using TLine = TLineIndex::TLine;
  // Which of the 256 code-page bytes are letters or digits: a word is a run of them.
  using TWordBytes = std::array<bool, 256>;

  // From Start up to End, in bytes or in characters.
  struct TSpan {
    qint64 Start;
    qint64 End;
    bool operator==(const TSpan&) const = default;
  };
  // The selection: from the anchor to the cursor, either way round.
  struct TSelection {
    qint64 Anchor;
    qint64 Cursor;
    TSpan Span() const { return {std::min(Anchor, Cursor), std::max(Anchor, Cursor)}; }
    bool Empty() const { return Anchor == Cursor; }
  };

  explicit TConversationText(const TWordBytes& wordBytes);

  // The bytes shown from now on, none indexed yet and nothing selected; they must outlive the
  // text, and only ever grow at their end.
  void SetBytes(const QByteArray* bytes);
  const QByteArray& Bytes() const { return *Conversation; }
  TLineIndex& Lines() { return Index; }
  const TLineIndex& Lines() const { return Index; }

  // The end of the text shown: the bytes indexed less their last CR LF.
  qint64 ShownEnd() const;
  // The bytes between two offsets as they are shown: every break one LF.
  QByteArray ShownBytes(qint64 from, qint64 to) const;

  // The line at a number (clamped to the lines there are); an empty line at 0 while there is
  // none.
  TLine LineAt(qint64 line);
  // The line below; one with a negative start after the last.
  TLine NextLine(const TLine& line);
  // The line that holds a byte.
  TLine LineHolding(qint64 offset);

  qint64 CharacterCount() const;
  qint64 CharacterOf(qint64 offset) const { return Index.CharacterOfOffset(offset); }
  // The offset of a character, brought into the text first.
  qint64 OffsetOf(qint64 character) const;
  // The text shown between two characters, brought into the text, as ShownBytes gives it.
  QByteArray ShownCharacters(qint64 from, qint64 to) const;
  // The wrapped line and the paragraph that hold a character, each with the break that ends
  // it, but for the last paragraph's, which is not shown; the very end belongs to the last.
  TSpan LineOfCharacter(qint64 character);
  TSpan ParagraphOfCharacter(qint64 character);

  const TSelection& Selection() const { return Selected; }
  bool HasSelection() const { return !Selected.Empty(); }
  // Selects between two offsets, each brought into the text shown; gives the selection before.
  TSelection Select(qint64 anchor, qint64 cursor);
  // The same between two characters.
  TSelection SelectCharacters(qint64 anchor, qint64 cursor);
  TSpan SelectedCharacters() const;
  qint64 CursorCharacter() const { return CharacterOf(Selected.Cursor); }
  // The bytes of a line that are selected; an empty span where none is.
  TSpan SelectedPart(const TLine& line) const;
  // The cursor at a wrap is at the start of the line below; at a paragraph's end, on its last
  // line.
  bool HoldsCursor(const TLine& line) const;

  // Where the caret's keys take the cursor, within the text shown. Left and Right step a
  // character (a CR LF is one) or go by word, as text views do on Ctrl: to the start of the
  // word the cursor is in or after, and to the start of the next one. Without extending the
  // selection, either of them ends a selection at its own end of it. Home and End go to the
  // ends of the cursor's line, or of the whole text.
  qint64 LeftOfCursor(bool byWord, bool extending) const;
  qint64 RightOfCursor(bool byWord, bool extending) const;
  qint64 LineStartOfCursor(bool wholeText);
  qint64 LineEndOfCursor(bool wholeText);

 private:
  qint64 OffsetWithin(qint64 character, qint64 count) const;
  qint64 Clamped(qint64 offset) const;
  bool IsWordByte(qint64 offset) const;
  qint64 WordLeft(qint64 offset) const;
  qint64 WordRight(qint64 offset) const;
  qint64 StepLeft(qint64 offset) const;
  qint64 StepRight(qint64 offset) const;
  qint64 ParagraphStart(qint64 offset) const;
  qint64 LineEndCharacter(const TLine& line) const;

  static const QByteArray NoConversation;
  const QByteArray* Conversation = &NoConversation;
  TLineIndex Index;
  TWordBytes WordBytes;
  // Byte offsets into the text shown.
  TSelection Selected{0, 0};
};

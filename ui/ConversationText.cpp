/*
 * Turns positions in the conversation's bytes into lines, characters, words and selections. The
 * byte array, the line index over it and the selection belong together, so SetBytes replaces or
 * resets all three. Questions in characters are clamped, turned into byte offsets through the
 * index, answered there and turned back. Only bytes already indexed count as text: what has been
 * appended but not yet indexed lies beyond ShownEnd, and no selection or caret move reaches it.
 */
#include "ConversationText.h"

#include <cstring>

namespace {

// A word move reads no further than this, so that a run without blanks of any length costs no
// more.
constexpr qint64 WordReach = 4096;

}  // namespace

// Conversation points here until SetBytes is called, so the methods can read through the pointer
// without a null check.
const QByteArray TConversationText::NoConversation;

TConversationText::TConversationText(const TWordBytes& wordBytes) : WordBytes(wordBytes) {}

void TConversationText::SetBytes(const QByteArray* bytes) {
  Conversation = bytes;
  Index.SetBytes(bytes);
  // Offsets into the former bytes mean nothing in the new ones and could lie past their end.
  Selected = {0, 0};
}

qint64 TConversationText::ShownEnd() const {
  // With "ab\r\ncdef\r\n" indexed, 10 bytes give 8, the offset just after the f. The lower bound
  // covers an index that is still empty.
  return std::max<qint64>(Index.Indexed() - 2, 0);
}

QByteArray TConversationText::ShownBytes(qint64 from, qint64 to) const {
  QByteArray bytes = Conversation->mid(from, to - from);
  // CR LF has to go first: replacing single CRs before it would turn each pair into two LFs. The
  // calls change the copy made by mid, not the conversation.
  bytes.replace("\r\n", "\n").replace('\r', '\n');
  return bytes;
}

TConversationText::TLine TConversationText::LineAt(qint64 line) {
  if (Index.LineCount() == 0) return {0, 0, 0};
  return Index.LineAt(line);
}

TConversationText::TLine TConversationText::NextLine(const TLine& line) {
  if (Index.LineCount() == 0) return {-1, -1, -1};
  return Index.NextLine(line);
}

TConversationText::TLine TConversationText::LineHolding(qint64 offset) {
  return LineAt(Index.LineOfOffset(offset));
}

qint64 TConversationText::CharacterCount() const {
  return CharacterOf(ShownEnd());
}

qint64 TConversationText::OffsetOf(qint64 character) const {
  return OffsetWithin(character, CharacterCount());
}

// The count costs a search of its own: a question about two characters takes it once.
qint64 TConversationText::OffsetWithin(qint64 character, qint64 count) const {
  return Index.OffsetOfCharacter(std::clamp<qint64>(character, 0, count));
}

QByteArray TConversationText::ShownCharacters(qint64 from, qint64 to) const {
  const qint64 count = CharacterCount();
  const qint64 start = OffsetWithin(from, count);
  // A range given backwards becomes empty at its start, so the length passed on is not negative.
  return ShownBytes(start, std::max(OffsetWithin(to, count), start));
}

TConversationText::TSpan TConversationText::LineOfCharacter(qint64 character) {
  const TLine line = LineHolding(OffsetOf(character));
  return {CharacterOf(line.Start), LineEndCharacter(line)};
}

TConversationText::TSpan TConversationText::ParagraphOfCharacter(qint64 character) {
  const qint64 offset = OffsetOf(character);
  TLine last = LineHolding(offset);
  // Stretching the line to its paragraph's end makes LineEndCharacter skip the case of a wrap and
  // count the break.
  last.End = last.ParagraphEnd;
  return {CharacterOf(ParagraphStart(offset)), LineEndCharacter(last)};
}

// A line reaches the next one; the last of a paragraph takes its break, but for the last
// paragraph's, which is not shown.
qint64 TConversationText::LineEndCharacter(const TLine& line) const {
  // In "ab\r\ncdef\r\n", the line "ab" ends at byte 2, before ShownEnd, and gives 2 + 1 = 3, its
  // break included; "cdef" ends at byte 8, which is ShownEnd, and gives the count, 7. A wrapped
  // line has no break to add.
  if (line.End < line.ParagraphEnd) return CharacterOf(line.End);
  if (line.ParagraphEnd >= ShownEnd()) return CharacterCount();
  return CharacterOf(line.ParagraphEnd) + 1;
}

// Every line of the conversation ends with a CR LF, so each search back ends in the line
// before at the furthest.
qint64 TConversationText::ParagraphStart(qint64 offset) const {
  const char* data = Conversation->constData();
  const auto lastBefore = [&](char byte) {
    const void* found = memrchr(data, byte, size_t(offset));
    return found ? static_cast<const char*>(found) - data + 1 : 0;
  };
  // Each search covers the bytes before the offset and gives the position after the byte found, or
  // 0; the larger is the nearest break. From offset 6 in "ab\r\ncdef", CR gives 3 and LF gives 4,
  // so the paragraph starts at 4.
  return std::max(lastBefore('\r'), lastBefore('\n'));
}

qint64 TConversationText::Clamped(qint64 offset) const {
  return std::clamp<qint64>(offset, 0, ShownEnd());
}

TConversationText::TSelection TConversationText::Select(qint64 anchor, qint64 cursor) {
  // The anchor may lie after the cursor and stays so: the order tells which end moves when the
  // selection is extended.
  return std::exchange(Selected, {Clamped(anchor), Clamped(cursor)});
}

TConversationText::TSelection TConversationText::SelectCharacters(qint64 anchor, qint64 cursor) {
  const qint64 count = CharacterCount();
  return Select(OffsetWithin(anchor, count), OffsetWithin(cursor, count));
}

TConversationText::TSpan TConversationText::SelectedCharacters() const {
  const TSpan selected = Selected.Span();
  return {CharacterOf(selected.Start), CharacterOf(selected.End)};
}

TConversationText::TSpan TConversationText::SelectedPart(const TLine& line) const {
  const TSpan selected = Selected.Span();
  const qint64 start = std::max(selected.Start, line.Start);
  // For a line from 5 to 12, a selection from 2 to 20 gives 5 to 12. One from 2 to 4 gives the
  // empty 5 to 5, and one from 15 to 20 the empty 15 to 15, which lies outside the line.
  return {start, std::max(std::min(selected.End, line.End), start)};
}

bool TConversationText::HoldsCursor(const TLine& line) const {
  const qint64 cursor = Selected.Cursor;
  return cursor >= line.Start &&
         (cursor < line.End || (cursor == line.End && line.End == line.ParagraphEnd));
}

qint64 TConversationText::LeftOfCursor(bool byWord, bool extending) const {
  // Word moves come first: they start from the cursor even when a selection is there to be ended.
  if (byWord) return WordLeft(Selected.Cursor);
  if (!extending && HasSelection()) return Selected.Span().Start;
  return StepLeft(Selected.Cursor);
}

qint64 TConversationText::RightOfCursor(bool byWord, bool extending) const {
  if (byWord) return WordRight(Selected.Cursor);
  if (!extending && HasSelection()) return Selected.Span().End;
  return StepRight(Selected.Cursor);
}

qint64 TConversationText::LineStartOfCursor(bool wholeText) {
  return wholeText ? 0 : LineHolding(Selected.Cursor).Start;
}

qint64 TConversationText::LineEndOfCursor(bool wholeText) {
  return wholeText ? ShownEnd() : LineHolding(Selected.Cursor).End;
}

bool TConversationText::IsWordByte(qint64 offset) const {
  // A plain char may be signed, and a byte above 127 would then index before the table.
  return WordBytes[static_cast<uchar>(Conversation->constData()[offset])];
}

qint64 TConversationText::WordLeft(qint64 offset) const {
  // Goes back over what is not a word, then over the word itself: in "one two  " from 9 to 7, then
  // to 4. Both loops share the limit, so from 10000 the result is 5904 at the lowest.
  const qint64 limit = std::max<qint64>(offset - WordReach, 0);
  qint64 at = offset;
  while (at > limit && !IsWordByte(at - 1)) --at;
  while (at > limit && IsWordByte(at - 1)) --at;
  return at;
}

// The end of the text after the last word.
qint64 TConversationText::WordRight(qint64 offset) const {
  // Goes over the rest of the word, then the gap: in "one two" from 1 to 3, then to 4.
  const qint64 limit = std::min(offset + WordReach, ShownEnd());
  qint64 at = offset;
  while (at < limit && IsWordByte(at)) ++at;
  while (at < limit && !IsWordByte(at)) ++at;
  return at;
}

qint64 TConversationText::StepLeft(qint64 offset) const {
  const char* data = Conversation->constData();
  // The test of the offset comes first, as it keeps the two reads from going before the first
  // byte. In "ab\r\ncdef" offset 4 steps to 2, and offset 0 is clamped back to 0.
  const bool crLf = offset >= 2 && data[offset - 1] == '\n' && data[offset - 2] == '\r';
  return Clamped(offset - (crLf ? 2 : 1));
}

qint64 TConversationText::StepRight(qint64 offset) const {
  const char* data = Conversation->constData();
  // At the end of the text shown, the hidden last CR LF is still found here, and Clamped brings
  // the step back, so the cursor stays.
  const bool crLf =
      offset + 1 < Index.Indexed() && data[offset] == '\r' && data[offset + 1] == '\n';
  return Clamped(offset + (crLf ? 2 : 1));
}

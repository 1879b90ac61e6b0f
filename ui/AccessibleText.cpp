#include "AccessibleText.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

namespace {

// Words and sentences are found in the text this far on either side of the offset asked
// about: a longer one is told in parts of at most twice this.
constexpr qint64 FinderReach = 2048;

}  // namespace

int IntOffset(qint64 offset) {
  return int(std::min<qint64>(offset, std::numeric_limits<int>::max()));
}

QString TAccessibleText::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                      int* startOffset, int* endOffset) const {
  const std::optional<qint64> at = Offset(offset);
  if (!at) return Answer(std::nullopt, startOffset, endOffset);
  return Answer(ItemAt(*at, boundary), startOffset, endOffset);
}

QString TAccessibleText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int* startOffset, int* endOffset) const {
  const std::optional<qint64> at = Offset(offset);
  if (!at) return Answer(std::nullopt, startOffset, endOffset);
  const TSpan item = ItemAt(*at, boundary);
  if (item.Start == 0) return Answer(std::nullopt, startOffset, endOffset);
  return Answer(ItemAt(item.Start - 1, boundary), startOffset, endOffset);
}

// Past the last item there is nothing, but for the empty line after a text that ends with a
// break.
QString TAccessibleText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                         int* startOffset, int* endOffset) const {
  const std::optional<qint64> at = Offset(offset);
  if (!at) return Answer(std::nullopt, startOffset, endOffset);
  const TSpan item = ItemAt(*at, boundary);
  const TSpan after = ItemAt(item.End, boundary);
  const bool lines =
      boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary;
  if (after.Start <= item.Start || (after.Start == after.End && !lines)) {
    return Answer(std::nullopt, startOffset, endOffset);
  }
  return Answer(after, startOffset, endOffset);
}

// An offset in the text, -1 being its end; none outside it, nor in a hidden text.
std::optional<qint64> TAccessibleText::Offset(int offset) const {
  if (Hidden()) return std::nullopt;
  const qint64 count = Length();
  if (offset == -1) return count;
  if (offset < 0 || offset > count) return std::nullopt;
  return offset;
}

// The item that holds a character; the very end belongs to the last one, but for a character,
// where it is the empty one after the text.
TAccessibleText::TSpan TAccessibleText::ItemAt(qint64 offset,
                                               QAccessible::TextBoundaryType boundary) const {
  const qint64 count = Length();
  switch (boundary) {
    case QAccessible::CharBoundary:
      return {offset, std::min(offset + 1, count)};
    case QAccessible::WordBoundary:
      return FoundItem(offset, QTextBoundaryFinder::Word);
    case QAccessible::SentenceBoundary:
      return FoundItem(offset, QTextBoundaryFinder::Sentence);
    case QAccessible::LineBoundary:
      return LineAt(offset);
    case QAccessible::ParagraphBoundary:
      return ParagraphAt(offset);
    case QAccessible::NoBoundary:
      break;
  }
  return {0, count};
}

// Words and sentences as Qt's own text objects tell them: from one start or end of an item
// to the next, so a run of blanks between two words is an item too.
TAccessibleText::TSpan TAccessibleText::FoundItem(qint64 offset, int finderType) const {
  const qint64 count = Length();
  if (count == 0) return {0, 0};
  const qint64 at = std::min(offset, count - 1);
  const qint64 from = std::max<qint64>(at - FinderReach, 0);
  const QString text = Between(from, std::min(at + FinderReach, count));
  QTextBoundaryFinder finder(QTextBoundaryFinder::BoundaryType(finderType), text);
  const auto edge = [&finder] {
    return bool(finder.boundaryReasons() &
                (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
  };
  const int into = int(at - from);
  finder.setPosition(into);
  int start = into;
  while (start > 0 && !edge()) start = finder.toPreviousBoundary();
  finder.setPosition(into);
  int end = finder.toNextBoundary();
  while (end > 0 && end < text.size() && !edge()) end = finder.toNextBoundary();
  if (end < 0) end = int(text.size());
  return {from + std::max(start, 0), from + end};
}

QString TAccessibleText::Answer(const std::optional<TSpan>& item, int* startOffset,
                                int* endOffset) const {
  if (!item) {
    *startOffset = *endOffset = -1;
    return {};
  }
  *startOffset = IntOffset(item->Start);
  *endOffset = IntOffset(item->End);
  return Between(item->Start, item->End);
}

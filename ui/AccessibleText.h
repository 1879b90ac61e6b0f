#pragma once

#include <QAccessible>
#include <QString>
#include <optional>

// What every text object of the program answers alike: the text at, before and after an
// offset by each kind of boundary, from the text's own length, characters, lines and
// paragraphs. Offsets outside the text, -1 being its end, and items past either end give
// nothing (-1, -1); each answer reads a bounded stretch of the text, so no question can take
// long however the text and the offset are.
class TAccessibleText : public QAccessibleTextInterface {
 public:
  // A stretch of characters, from Start up to End.
  struct TSpan {
    qint64 Start;
    qint64 End;
  };

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override;

 protected:
  virtual qint64 Length() const = 0;
  virtual QString Between(qint64 from, qint64 to) const = 0;
  // The line and the paragraph that hold a character, each with the break that ends it; the
  // very end belongs to the last. A text of one line is one of each.
  virtual TSpan LineAt(qint64 offset) const { return WholeText(offset); }
  virtual TSpan ParagraphAt(qint64 offset) const { return WholeText(offset); }
  // Text not to be told (a password's): every item is none.
  virtual bool Hidden() const { return false; }

 private:
  TSpan WholeText(qint64) const { return {0, Length()}; }
  std::optional<qint64> Offset(int offset) const;
  TSpan ItemAt(qint64 offset, QAccessible::TextBoundaryType boundary) const;
  TSpan FoundItem(qint64 offset, int finderType) const;
  QString Answer(const std::optional<TSpan>& item, int* startOffset, int* endOffset) const;
};

// An offset as the interface's int: a longer text is told up to an int's range.
int IntOffset(qint64 offset);

#include "ConversationAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>
#include <optional>

#include "ConversationView.h"

namespace {

using TCharacters = TConversationView::TCharacters;

// Words and sentences are found in the text this far on either side of the offset asked
// about: a longer one is told in parts of at most twice this.
constexpr qint64 FinderReach = 2048;

int IntOffset(qint64 offset) {
  return int(std::min<qint64>(offset, std::numeric_limits<int>::max()));
}

class TConversationAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TConversationAccessible(TConversationView* view)
      : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // As a read-only text view of Qt's own reads: text that can be selected, not edited.
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // The object's name and the rest are a widget's; its text is the text interface's.
  using QAccessibleWidget::text;
  QString text(int startOffset, int endOffset) const override {
    if (endOffset == -1) endOffset = characterCount();
    if (startOffset < 0 || endOffset <= startOffset) return {};
    return View().CharactersBetween(startOffset, endOffset);
  }

  int characterCount() const override { return IntOffset(View().CharacterCount()); }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    const std::optional<qint64> at = Offset(offset);
    if (!at) return Answer(std::nullopt, startOffset, endOffset);
    return Answer(ItemAt(*at, boundary), startOffset, endOffset);
  }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    const std::optional<qint64> at = Offset(offset);
    if (!at) return Answer(std::nullopt, startOffset, endOffset);
    const TCharacters item = ItemAt(*at, boundary);
    if (item.Start == 0) return Answer(std::nullopt, startOffset, endOffset);
    return Answer(ItemAt(item.Start - 1, boundary), startOffset, endOffset);
  }

  // Past the last item there is nothing, but for the empty line after a text that ends with a
  // break.
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    const std::optional<qint64> at = Offset(offset);
    if (!at) return Answer(std::nullopt, startOffset, endOffset);
    const TCharacters item = ItemAt(*at, boundary);
    const TCharacters after = ItemAt(item.End, boundary);
    const bool lines =
        boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary;
    if (after.Start <= item.Start || (after.Start == after.End && !lines)) {
      return Answer(std::nullopt, startOffset, endOffset);
    }
    return Answer(after, startOffset, endOffset);
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = -1;
    if (selectionIndex != 0 || !View().HasSelection()) return;
    const TCharacters selected = View().SelectedCharacters();
    *startOffset = IntOffset(selected.Start);
    *endOffset = IntOffset(selected.End);
  }

  int selectionCount() const override { return View().HasSelection() ? 1 : 0; }

  // The view holds one selection: a second replaces the first.
  void addSelection(int startOffset, int endOffset) override {
    View().SelectCharacters(startOffset, endOffset);
  }

  void removeSelection(int selectionIndex) override {
    if (selectionIndex != 0) return;
    const qint64 cursor = View().CursorCharacter();
    View().SelectCharacters(cursor, cursor);
  }

  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0 && selectionIndex != selectionCount()) return;
    View().SelectCharacters(startOffset, endOffset);
  }

  int cursorPosition() const override { return IntOffset(View().CursorCharacter()); }

  void setCursorPosition(int position) override {
    View().SelectCharacters(position, position);
    View().ShowCharacter(position);
  }

  QRect characterRect(int offset) const override {
    const QRect shown = View().CharacterRect(offset);
    if (shown.isEmpty()) return {};
    return {View().viewport()->mapToGlobal(shown.topLeft()), shown.size()};
  }

  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = View().viewport()->mapFromGlobal(point);
    if (!View().viewport()->rect().contains(local)) return -1;
    return IntOffset(View().CharacterAt(local));
  }

  void scrollToSubstring(int startIndex, int) override { View().ShowCharacter(startIndex); }

  // One face and colour throughout: no attributes, over the whole text.
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  TConversationView& View() const { return *static_cast<TConversationView*>(widget()); }

  // An offset in the text, -1 being its end; none outside it.
  std::optional<qint64> Offset(int offset) const {
    const qint64 count = View().CharacterCount();
    if (offset == -1) return count;
    if (offset < 0 || offset > count) return std::nullopt;
    return offset;
  }

  // The item that holds a character; the very end belongs to the last one, but for a character,
  // where it is the empty one after the text.
  TCharacters ItemAt(qint64 offset, QAccessible::TextBoundaryType boundary) const {
    const qint64 count = View().CharacterCount();
    switch (boundary) {
      case QAccessible::CharBoundary:
        return {offset, std::min(offset + 1, count)};
      case QAccessible::WordBoundary:
        return FoundItem(offset, QTextBoundaryFinder::Word);
      case QAccessible::SentenceBoundary:
        return FoundItem(offset, QTextBoundaryFinder::Sentence);
      case QAccessible::LineBoundary:
        return View().LineOfCharacter(offset);
      case QAccessible::ParagraphBoundary:
        return View().ParagraphOfCharacter(offset);
      case QAccessible::NoBoundary:
        break;
    }
    return {0, count};
  }

  // Words and sentences as Qt's own text objects tell them: from one start or end of an item
  // to the next, so a run of blanks between two words is an item too.
  TCharacters FoundItem(qint64 offset, QTextBoundaryFinder::BoundaryType type) const {
    const qint64 count = View().CharacterCount();
    if (count == 0) return {0, 0};
    const qint64 at = std::min(offset, count - 1);
    const qint64 from = std::max<qint64>(at - FinderReach, 0);
    const QString text = View().CharactersBetween(from, std::min(at + FinderReach, count));
    QTextBoundaryFinder finder(type, text);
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

  QString Answer(const std::optional<TCharacters>& item, int* startOffset, int* endOffset) const {
    if (!item) {
      *startOffset = *endOffset = -1;
      return {};
    }
    *startOffset = IntOffset(item->Start);
    *endOffset = IntOffset(item->End);
    return View().CharactersBetween(item->Start, item->End);
  }
};

}  // namespace

QAccessibleInterface* ConversationAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("TConversationView")) return nullptr;
  auto* view = qobject_cast<TConversationView*>(object);
  return view ? new TConversationAccessible(view) : nullptr;
}

/*
 * Passes assistive technology's questions on to the conversation view behind the widget pointer
 * and keeps no state of its own. Questions by word, sentence, line or paragraph run in the
 * TAccessibleText base, which reads the view through the private overrides Length, Between, LineAt
 * and ParagraphAt. Plain text, selection, caret and geometry are answered by the public overrides
 * straight from the view. Positions are characters of the text shown, held as qint64 inside and
 * cut to an int's range by IntOffset on the way out.
 */
#include "ConversationAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "AccessibleText.h"
#include "ConversationView.h"

namespace {

using TCharacters = TConversationView::TCharacters;

class TConversationAccessible : public QAccessibleWidget, public TAccessibleText {
 public:
  explicit TConversationAccessible(TConversationView* view)
      : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast must come before the conversion to void*: the text interface is a second base, so
    // its address differs from that of the widget interface, and the caller turns the void* back
    // without any adjustment.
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
    // An end of -1 stands for the end of the text: with 12 characters, (4, -1) reads 4 up to 12.
    // An empty or reversed range gives an empty string.
    if (endOffset == -1) endOffset = characterCount();
    if (startOffset < 0 || endOffset <= startOffset) return {};
    return View().CharactersBetween(startOffset, endOffset);
  }

  int characterCount() const override { return IntOffset(View().CharacterCount()); }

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
    // Selecting from the cursor to itself empties the selection and leaves the caret where it was.
    const qint64 cursor = View().CursorCharacter();
    View().SelectCharacters(cursor, cursor);
  }

  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    // With nothing selected only index 0 passes; with one selection index 1 passes too, and
    // replaces it just as addSelection does.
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
    // Returned before the mapping, so that an empty rectangle does not come back with a place on
    // the screen.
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
  // The cast holds because the constructor accepts nothing but a TConversationView.
  TConversationView& View() const { return *static_cast<TConversationView*>(widget()); }

  qint64 Length() const override { return View().CharacterCount(); }
  QString Between(qint64 from, qint64 to) const override {
    return View().CharactersBetween(from, to);
  }
  TSpan LineAt(qint64 offset) const override { return Span(View().LineOfCharacter(offset)); }
  TSpan ParagraphAt(qint64 offset) const override {
    return Span(View().ParagraphOfCharacter(offset));
  }
  static TSpan Span(TCharacters characters) { return {characters.Start, characters.End}; }
};

}  // namespace

QAccessibleInterface* ConversationAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("TConversationView")) return nullptr;
  // The name alone does not prove the type, so the cast checks it. A null result lets
  // ProgramAccessible go on to its other roles.
  auto* view = qobject_cast<TConversationView*>(object);
  return view ? new TConversationAccessible(view) : nullptr;
}

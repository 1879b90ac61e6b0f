#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <bitset>
#include <memory>
#include <optional>
#include <vector>

#include "ConversationText.h"

class QMenu;
class QPainter;
class QTextLayout;

// The read-only conversation view. It draws from the messaging core's one copy of the
// conversation (code-page bytes, every line ended by CR LF), so a peer's burst costs no second
// copy. Where its lines begin and end is the line index's (TLineIndex), from the advances of
// the view's font: an arrival is only indexed, its paragraphs are wrapped when they come into
// sight, and only the lines in sight are laid out, so an arrival or a change of width costs
// the same however long the conversation is. The scroll bar counts wrapped lines, estimated
// for the paragraphs not wrapped yet. What needs no widget (offsets, lines, characters, words,
// the selection) is the conversation text's (TConversationText); the view paints, scrolls,
// keeps the caret and the colours. Questions about lines wrap what they reach, so they are not
// const.
class TConversationView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TConversationView(QWidget* parent = nullptr);
  ~TConversationView() override;

  // The bytes shown; they must outlive the view, and only ever grow at their end.
  void ShowConversation(const QByteArray& conversation);
  // The conversation has grown: shows the new lines, and follows them while the user is at the
  // end.
  void ShowAppended();
  // New lines are drawn a frame at a time, not at every arrival: true while some wait.
  bool Refreshing() const { return NewLinesFrame.isActive(); }

  // The text as shown, and the selected part of it: lines separated by "\n".
  QString Text() const;
  QString SelectedText() const;
  bool HasSelection() const { return Conversation.HasSelection(); }
  void SelectAll();
  void Copy() const;
  // The menu that a right click opens: Copy and Select All.
  QMenu* CreateContextMenu();

  // The text as assistive technology reads it, in characters of the text shown (every break one
  // "\n"), each answer costing what it reads, not the length of the conversation.
  using TCharacters = TConversationText::TSpan;
  qint64 CharacterCount() const;
  QString CharactersBetween(qint64 from, qint64 to) const;
  // The wrapped line and the paragraph that hold a character, each with the break that ends it;
  // the very end belongs to the last.
  TCharacters LineOfCharacter(qint64 character);
  TCharacters ParagraphOfCharacter(qint64 character);
  qint64 CursorCharacter() const;
  // From the anchor to the cursor, either way round.
  TCharacters SelectedCharacters() const;
  void SelectCharacters(qint64 anchor, qint64 cursor);
  // Where a character is drawn in the viewport; an empty rectangle while it is out of sight.
  QRect CharacterRect(qint64 character);
  qint64 CharacterAt(const QPoint& point);
  // Scrolls a character into sight.
  void ShowCharacter(qint64 character);

  // Wrapped lines in all, one of them as shown, and the first one in sight.
  qint64 LineCount() const { return Index.LineCount(); }
  QString ShownLine(qint64 line);
  // How far a line reaches as drawn, in pixels (the ink of its last letter may stand out a
  // little into the margin).
  qreal ShownLineWidth(qint64 line);
  qint64 TopLine();
  bool AtEnd() const;

  // The stored text and background colours (0x00BBGGRR, or a system colour, which follows
  // the desktop's palette whenever it changes).
  void SetColours(qint32 textColour, qint32 backgroundColour);
  qint32 TextColour() const { return TextColourValue; }
  qint32 BackgroundColour() const { return BackgroundColourValue; }

  // The font at its stored size in whole points: a size no font can have (0, negative) is
  // shown at the nearest one, and the stored number stays until a font of another size comes.
  void SetFontAndSize(QFont font, qint32 points);
  qint32 FontSize() const;
  // The advances the lines are wrapped with: until the first frame after a font came, only
  // those of the bytes met so far (and of printable ASCII) are measured; the rest follow then.
  const TLineIndex::TAdvances& Advances() const { return Index.Advances(); }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  using TLine = TLineIndex::TLine;
  using TSelection = TConversationText::TSelection;
  // The lines drawn by the last frame, with their layouts.
  struct TDrawnLine {
    qint64 Start;
    qint64 End;
    std::unique_ptr<QTextLayout> Layout;
  };

  void PlaceTop(qint64 line);
  void KeepTopInPlace();
  void Relayout();
  void ScheduleNewLines();
  void FollowTheEnd();
  // The advances of the view's font, of every byte the conversation holds at least.
  TLineIndex::TAdvances MeasureFont();
  void MeasureBytes(const std::bitset<256>& bytes);
  void CompleteFontMeasures();
  void UpdateScrollBar();
  // The first line in sight at its furthest, and the scroll bar's value for a first line
  // and back: past the bar's range a step of the bar is several lines.
  qint64 MaximumTop() const;
  int ScrollValueOfLine(qint64 top) const;
  qint64 LineOfScrollValue(int value) const;
  void ShowNewLines();
  int VisibleLines() const;
  int AvailableWidth() const;
  TDrawnLine DrawLine(QPainter& painter, const TLine& line, int y, const QRect& redrawn);
  std::unique_ptr<QTextLayout> LaidOut(const TLine& line) const;
  std::unique_ptr<QTextLayout> TakeLayout(const TLine& line);
  std::unique_ptr<QTextLayout> TakeKeptLayout(const TLine& line);
  qint64 OffsetAt(const QPoint& point);
  QString TextBetween(qint64 from, qint64 to) const;
  void MoveCursor(qint64 offset, bool extend);
  void MoveCursorByLines(qint64 lines, bool extend);
  void MoveCursorByPage(int direction, bool extend);
  void Select(qint64 anchor, qint64 cursor);
  // The caret, the frame and assistive technology follow a selection that may have moved.
  void SelectionMoved(const TSelection& before);
  void ShowOffset(qint64 offset);
  void ShowCursor();
  void RestartCaret();
  void BlinkCaret();
  // Assistive technology is told of new text, and of the caret and the selection as they move.
  void TellInserted(qint64 from);
  void TellMoved(const TSelection& before);
  void ApplyColours();

  TConversationText Conversation;
  TLineIndex& Index = Conversation.Lines();
  int LineHeight = 1;
  // Every byte's advance in the view's font is measured. Until then, those of MeasuredBytes
  // are, and every byte of the conversation before MeasuredUpTo is one of them.
  bool FontMeasured = false;
  TLineIndex::TAdvances Measured{};
  std::bitset<256> MeasuredBytes;
  qint64 MeasuredUpTo = 0;
  // Measures the bytes not met yet once a frame has been drawn (or a frame's time has passed).
  QTimer FontCompletion;
  // Lines per step of the scroll bar, more than one only past its range.
  qint64 LinesPerScrollStep = 1;
  // The first byte of the first line in sight.
  qint64 TopStart = 0;
  // The view itself moves the scroll bar: no scroll of the user's to follow.
  bool Placing = false;
  qint32 TextColourValue;
  std::optional<qint32> StoredFontSize;
  qint32 BackgroundColourValue;
  bool ApplyingColours = false;
  // Draws the lines that arrived, at most once a frame.
  QTimer NewLinesFrame;
  // Since the last frame that showed new lines; invalid before the first.
  QElapsedTimer SinceNewLinesShown;
  bool FollowWithNewLines = false;
  // The caret blinks while the view has the focus; where the last frame put it, so that a blink
  // redraws only it.
  QTimer CaretBlink;
  // Since the caret last moved or the focus came: blinking stops after a while, as desktops do.
  QElapsedTimer SinceCaretMoved;
  bool CaretOn = false;
  QRect CaretPlace;
  std::vector<TDrawnLine> Drawn;
};

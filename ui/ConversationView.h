#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QTextLayout;

// The read-only conversation view. It draws from the messaging core's one copy of the
// conversation (code-page bytes, every line ended by CR LF), so a peer's burst costs no second
// copy. Lines break at CR LF, CR or LF; long lines wrap at blanks, or anywhere in a run that
// has none. Wrapping is its own and linear in the bytes. An arrival is only indexed: its
// paragraphs are wrapped when they come into sight, and only the lines in sight are laid out,
// so an arrival costs the same however long the conversation is, and the part of a burst that
// nobody scrolls to is never wrapped. The scroll bar counts wrapped lines, estimated for the
// paragraphs not wrapped yet.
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
  bool Refreshing() const { return Refresh.isActive(); }

  // The text as shown, and the selected part of it: lines separated by "\n".
  QString Text() const;
  QString SelectedText() const;
  bool HasSelection() const { return Anchor != Cursor; }
  void SelectAll();
  void Copy() const;
  // The menu that a right click opens: Copy and Select All.
  QMenu* CreateContextMenu();

  // Wrapped lines in all, one of them as shown, and the first one in sight.
  qsizetype LineCount() const { return TotalLines; }
  QString ShownLine(qsizetype line) const;
  // How far a line reaches as drawn, in pixels (the ink of its last letter may stand out a
  // little into the margin).
  qreal ShownLineWidth(qsizetype line) const;
  qsizetype TopLine() const;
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

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Paragraphs (the text between breaks) are indexed in chunks: a chunk's first byte and its
  // wrapped lines. A chunk ends after so many paragraphs or bytes, so that the index stays far
  // smaller than the text even when a peer sends nothing but line ends.
  struct TChunk {
    // Its first byte, and the end of the paragraph that holds it.
    qsizetype Start;
    qsizetype FirstParagraphEnd;
    // Exact once the chunk is wrapped, estimated before. One word for both keeps the index of
    // a stream of line ends small.
    qint64 Lines : 63;
    bool Wrapped : 1;
  };
  // One wrapped line: its bytes, and the paragraph it belongs to.
  struct TLine {
    qsizetype Start;
    qsizetype End;
    qsizetype ParagraphEnd;
  };

  const char* Data() const;
  // The end of the bytes shown: the conversation less its last CR LF.
  qsizetype ShownEnd() const;
  qsizetype ParagraphEnd(qsizetype start) const;
  qsizetype NextParagraph(qsizetype paragraphEnd) const;
  // Where the wrapped line that begins at start ends, within its paragraph.
  qsizetype WrappedLineEnd(qsizetype start, qsizetype paragraphEnd) const;
  bool SurelyFits(qsizetype start, qsizetype paragraphEnd) const;
  qsizetype EstimatedLines(qsizetype start, qsizetype paragraphEnd) const;
  void IndexFrom(qsizetype start);
  void Wrap(qsizetype chunk) const;
  void WrapLinesInSight();
  qsizetype LineBeside(qsizetype offset, qsizetype lines) const;
  bool WrapBetween(qsizetype from, qsizetype to) const;
  void PlaceTop(qsizetype line);
  void KeepTopInPlace();
  void WrapLastLines();
  void Reindex();
  void ScheduleRefresh();
  void FollowTheEnd();
  void MeasureFont();
  qsizetype ChunkAtLine(qsizetype line) const;
  qsizetype ChunkAtOffset(qsizetype offset) const;
  qsizetype LinesBefore(qsizetype chunk) const;
  TLine LineAt(qsizetype line) const;
  TLine FirstLineAt(qsizetype start) const;
  TLine FirstLineOf(const TChunk& chunk) const;
  TLine NextLine(const TLine& line) const;
  qsizetype LineOfOffset(qsizetype offset) const;
  void UpdateScrollBar();
  void ShowNewLines();
  int VisibleLines() const;
  int AvailableWidth() const;
  std::unique_ptr<QTextLayout> LaidOut(const TLine& line) const;
  std::unique_ptr<QTextLayout> TakeLayout(const TLine& line);
  qsizetype OffsetAt(const QPoint& point) const;
  QString TextBetween(qsizetype from, qsizetype to) const;
  qsizetype StepLeft(qsizetype offset) const;
  qsizetype StepRight(qsizetype offset) const;
  void MoveCursor(qsizetype offset, bool extend);
  void MoveCursorByLines(qsizetype lines, bool extend);
  void ShowCursor();
  void ApplyColours();

  static const QByteArray NoConversation;
  const QByteArray* Conversation = &NoConversation;
  // The index is wrapped lazily, also while drawing or answering what a line holds.
  mutable std::vector<TChunk> Chunks;
  // Paragraphs in the last chunk, which stays open for the next ones.
  mutable int LastChunkParagraphs = 0;
  qsizetype Indexed = 0;
  mutable qsizetype TotalLines = 0;
  // Wrapping changed the count since the scroll bar last took it.
  mutable bool LineCountChanged = false;
  // The last chunk found and the lines before it: scrolling moves it a little at a time.
  mutable qsizetype AnchorChunk = 0;
  mutable qsizetype AnchorLines = 0;
  // Each byte's width in 64ths of a pixel.
  static constexpr int AdvanceUnits = 64;
  std::array<qint64, 256> Advances{};
  qint64 WidestAdvance = 0;
  qint64 TypicalAdvance = 1;
  int LineHeight = 1;
  bool FontMeasured = false;
  int IndexedWidth = -1;
  // The first byte of the first line in sight.
  qsizetype TopStart = 0;
  // The view itself moves the scroll bar: no scroll of the user's to follow.
  bool Placing = false;
  // The selection as byte offsets into the conversation.
  qsizetype Anchor = 0;
  qsizetype Cursor = 0;
  qint32 TextColourValue;
  std::optional<qint32> StoredFontSize;
  qint32 BackgroundColourValue;
  bool ApplyingColours = false;
  QTimer Refresh;
  bool FollowOnRefresh = false;
  // The lines drawn by the last frame, with their layouts.
  struct TDrawnLine {
    qsizetype Start;
    qsizetype End;
    std::unique_ptr<QTextLayout> Layout;
  };
  std::vector<TDrawnLine> Drawn;
};

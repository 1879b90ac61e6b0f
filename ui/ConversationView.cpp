#include "ConversationView.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

#include "CodePage.h"
#include "ColourValues.h"
#include "DesignedFont.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int ChunkParagraphs = 256;
constexpr qsizetype ChunkBytes = 4096;
// Room between the text and the view's edges.
constexpr int Margin = 4;
// A burst arrives in many reads; drawing each would cost far more than taking it.
constexpr int RefreshMilliseconds = 20;

bool IsBreak(char byte) {
  return byte == '\r' || byte == '\n';
}

bool IsBlank(char byte) {
  return byte == ' ' || byte == '\t';
}

// The first CR or LF from `from`, or `end`. Every arrival passes through here once, so it
// looks at sixteen bytes a step where it can.
const char* FindBreak(const char* from, const char* end) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
    if (const int found = _mm_movemask_epi8(breaks)) {
      return from + std::countr_zero(static_cast<unsigned>(found));
    }
  }
#endif
  return std::find_if(from, end, IsBreak);
}

constexpr qsizetype Group = 8;

// Whether a group of bytes holds a blank: each byte compared at once, in one word.
bool GroupHasBlank(const uchar* group) {
  constexpr quint64 Ones = 0x0101010101010101;
  constexpr quint64 Highs = 0x8080808080808080;
  const auto hasZeroByte = [](quint64 word) { return (word - Ones) & ~word & Highs; };
  quint64 word;
  std::memcpy(&word, group, sizeof word);
  return hasZeroByte(word ^ (Ones * ' ')) | hasZeroByte(word ^ (Ones * '\t'));
}

}  // namespace

const QByteArray TConversationView::NoConversation;

TConversationView::TConversationView(QWidget* parent)
    : QAbstractScrollArea(parent),
      TextColourValue(WindowTextColour),
      BackgroundColourValue(ButtonFaceColour) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  Refresh.setSingleShot(true);
  Refresh.setInterval(RefreshMilliseconds);
  connect(&Refresh, &QTimer::timeout, this, &TConversationView::ShowNewLines);
  ApplyColours();
  Reindex();
}

TConversationView::~TConversationView() = default;

void TConversationView::ShowConversation(const QByteArray& conversation) {
  Conversation = &conversation;
  Drawn.clear();
  Anchor = Cursor = 0;
  TopStart = 0;
  Reindex();
}

void TConversationView::ShowAppended() {
  IndexFrom(Indexed);
  ScheduleRefresh();
}

void TConversationView::ScheduleRefresh() {
  if (Refresh.isActive()) return;
  FollowOnRefresh = AtEnd();
  Refresh.start();
}

void TConversationView::ShowNewLines() {
  if (FollowOnRefresh) return FollowTheEnd();
  KeepTopInPlace();
}

// The top goes as far down as the range allows, which PlaceTop takes anew.
void TConversationView::FollowTheEnd() {
  WrapLastLines();
  PlaceTop(TotalLines);
}

// Shows a line first, as near as the scroll bar's range allows, with the lines in sight
// wrapped.
void TConversationView::PlaceTop(qsizetype line) {
  UpdateScrollBar();
  const qsizetype top = std::clamp<qsizetype>(line, 0, verticalScrollBar()->maximum());
  TopStart = TotalLines == 0 ? 0 : LineAt(top).Start;
  WrapLinesInSight();
  KeepTopInPlace();
  viewport()->update();
}

// Counts changed above the first line in sight (estimated paragraphs were wrapped): the text
// in sight stays, and the scroll bar follows it.
void TConversationView::KeepTopInPlace() {
  UpdateScrollBar();
  QScrollBar& bar = *verticalScrollBar();
  const qsizetype top = std::min<qsizetype>(TopLine(), bar.maximum());
  if (TotalLines > 0) TopStart = LineAt(top).Start;
  const QScopedValueRollback placing(Placing, true);
  bar.setValue(int(top));
}

const char* TConversationView::Data() const {
  return Conversation->constData();
}

qsizetype TConversationView::ShownEnd() const {
  return std::max<qsizetype>(Indexed - 2, 0);
}

qsizetype TConversationView::ParagraphEnd(qsizetype start) const {
  return FindBreak(Data() + start, Data() + Conversation->size()) - Data();
}

qsizetype TConversationView::NextParagraph(qsizetype paragraphEnd) const {
  const bool crLf = Data()[paragraphEnd] == '\r' && paragraphEnd + 1 < Conversation->size() &&
                    Data()[paragraphEnd + 1] == '\n';
  return paragraphEnd + (crLf ? 2 : 1);
}

// Greedy: a line takes bytes while they fit; it breaks after the last blank in it, or before
// the byte that does not fit when it has none. Blanks may hang past the edge. Widths are in
// 64ths of a pixel, as the text engine measures them. Whole groups of bytes that fit are
// summed and searched for blanks without a test for each byte.
qsizetype TConversationView::WrappedLineEnd(qsizetype start, qsizetype paragraphEnd) const {
  if (SurelyFits(start, paragraphEnd)) return paragraphEnd;
  const auto* bytes = reinterpret_cast<const uchar*>(Data());
  const qint64 width = qint64(IndexedWidth) * AdvanceUnits;
  qint64 x = 0;
  qsizetype at = start;
  qsizetype lastGroupWithBlank = -1;
  for (; paragraphEnd - at >= Group; at += Group) {
    qint64 group = 0;
    for (qsizetype byte = at; byte < at + Group; ++byte) group += Advances[bytes[byte]];
    if (x + group > width) break;
    x += group;
    if (GroupHasBlank(bytes + at)) lastGroupWithBlank = at;
  }
  qsizetype breakAfter = start;
  if (lastGroupWithBlank >= 0) {
    for (qsizetype byte = lastGroupWithBlank; byte < lastGroupWithBlank + Group; ++byte) {
      if (IsBlank(char(bytes[byte]))) breakAfter = byte + 1;
    }
  }
  for (; at < paragraphEnd; ++at) {
    const char byte = char(bytes[at]);
    x += Advances[bytes[at]];
    if (IsBlank(byte)) {
      breakAfter = at + 1;
    } else if (x > width && at > start) {
      return breakAfter > start ? breakAfter : at;
    }
  }
  return paragraphEnd;
}

bool TConversationView::SurelyFits(qsizetype start, qsizetype paragraphEnd) const {
  return (paragraphEnd - start) * WidestAdvance <= qint64(IndexedWidth) * AdvanceUnits;
}

// Until a paragraph is wrapped, its lines are estimated from a typical width of a byte.
qsizetype TConversationView::EstimatedLines(qsizetype start, qsizetype paragraphEnd) const {
  const qint64 width = qint64(IndexedWidth) * AdvanceUnits;
  return std::max<qsizetype>((paragraphEnd - start) * TypicalAdvance / width + 1, 1);
}

// New paragraphs are indexed without wrapping them: one that surely fits is one line, a
// longer one is estimated, and its chunk is wrapped when it comes into sight.
void TConversationView::IndexFrom(qsizetype start) {
  const qsizetype size = Conversation->size();
  // A font is measured once there are lines to measure: a window sets several fonts before
  // the one it shows, and loading each took milliseconds of the start.
  if (start < size && !FontMeasured) MeasureFont();
  qsizetype at = start;
  while (at < size) {
    const qsizetype end = ParagraphEnd(at);
    if (end >= size) break;
    const bool chunkFull = Chunks.empty() || LastChunkParagraphs == ChunkParagraphs ||
                           at - Chunks.back().Start >= ChunkBytes;
    if (chunkFull) {
      Chunks.push_back({at, end, 0, true});
      LastChunkParagraphs = 0;
    }
    const bool fits = SurelyFits(at, end);
    const qsizetype lines = fits ? 1 : EstimatedLines(at, end);
    Chunks.back().Lines += lines;
    Chunks.back().Wrapped = Chunks.back().Wrapped && fits;
    TotalLines += lines;
    ++LastChunkParagraphs;
    at = NextParagraph(end);
  }
  Indexed = at;
}

// Wraps a chunk's paragraphs and counts its lines exactly. A chunk longer than a chunk's worth
// of bytes (a long paragraph) becomes several, each starting at a wrapped line, so that
// finding a line never wraps more than a chunk's worth of it again.
void TConversationView::Wrap(qsizetype chunk) const {
  if (Chunks[chunk].Wrapped) return;
  const qsizetype end = chunk + 1 < qsizetype(Chunks.size()) ? Chunks[chunk + 1].Start : Indexed;
  std::vector<TChunk> wrapped{{Chunks[chunk].Start, Chunks[chunk].FirstParagraphEnd, 0, true}};
  int paragraphs = 1;
  for (TLine line = FirstLineOf(Chunks[chunk]); line.Start >= 0 && line.Start < end;) {
    const bool full =
        paragraphs > ChunkParagraphs || line.Start - wrapped.back().Start >= ChunkBytes;
    if (full && wrapped.back().Lines > 0) {
      wrapped.push_back({line.Start, line.ParagraphEnd, 0, true});
      paragraphs = 1;
    }
    ++wrapped.back().Lines;
    const TLine next = NextLine(line);
    if (line.End == line.ParagraphEnd) ++paragraphs;
    line = next;
  }
  qsizetype lines = 0;
  for (const TChunk& part : wrapped) lines += part.Lines;
  const qsizetype added = lines - Chunks[chunk].Lines;
  const qsizetype last = qsizetype(Chunks.size()) - 1;
  Chunks[chunk] = wrapped.front();
  Chunks.insert(Chunks.begin() + chunk + 1, wrapped.begin() + 1, wrapped.end());
  TotalLines += added;
  if (AnchorChunk > chunk) {
    AnchorChunk += qsizetype(wrapped.size()) - 1;
    AnchorLines += added;
  }
  // The last chunk is closed, so that paragraphs to come do not make it unwrapped again.
  if (chunk == last) LastChunkParagraphs = ChunkParagraphs;
  if (added != 0) LineCountChanged = true;
}

// Lines in sight are wrapped before they are drawn; the count changes below them only. The
// count is taken anew at every chunk: an estimate may have been too high.
void TConversationView::WrapLinesInSight() {
  if (TotalLines == 0) return;
  const qsizetype top = TopLine();
  for (qsizetype line = top; line < std::min<qsizetype>(top + VisibleLines(), TotalLines);) {
    LineAt(line);
    line = AnchorLines + Chunks[AnchorChunk].Lines;
  }
}

// The line so many lines below the one holding `offset` (above, when negative), counted
// exactly: the chunks between them are wrapped first.
qsizetype TConversationView::LineBeside(qsizetype offset, qsizetype lines) const {
  for (;;) {
    const qsizetype from = LineOfOffset(offset);
    const qsizetype to = std::clamp<qsizetype>(from + lines, 0, TotalLines - 1);
    if (!WrapBetween(from, to)) return to;
  }
}

// Wraps the first chunk between two lines that is not wrapped yet; false when there is none.
bool TConversationView::WrapBetween(qsizetype from, qsizetype to) const {
  const qsizetype first = ChunkAtLine(std::min(from, to));
  const qsizetype last = ChunkAtLine(std::max(from, to));
  for (qsizetype chunk = first; chunk <= last; ++chunk) {
    if (!Chunks[chunk].Wrapped) {
      Wrap(chunk);
      return true;
    }
  }
  return false;
}

// Wraps chunks from the end back until they hold a screenful.
void TConversationView::WrapLastLines() {
  for (qsizetype chunk = qsizetype(Chunks.size()) - 1; chunk >= 0; --chunk) {
    Wrap(chunk);
    if (TotalLines - LinesBefore(chunk) >= VisibleLines()) return;
  }
}

// The width or the font has changed: every line wraps anew. The first line in sight stays
// in sight, and the end stays followed.
void TConversationView::Reindex() {
  const bool follow = AtEnd();
  const qsizetype topOffset = TopStart;
  Chunks.clear();
  LastChunkParagraphs = 0;
  Indexed = 0;
  TotalLines = 0;
  AnchorChunk = AnchorLines = 0;
  IndexedWidth = AvailableWidth();
  IndexFrom(0);
  if (follow || TotalLines == 0) return FollowTheEnd();
  PlaceTop(LineOfOffset(topOffset));
}

void TConversationView::MeasureFont() {
  const QFontMetricsF metrics(font());
  // A character's own advance, not a laid-out one-character text: laying out 256 texts took
  // several milliseconds of every start. Laid out, a soft hyphen where the line does not break
  // and a form feed draw nothing.
  for (int byte = 0; byte < 256; ++byte) {
    const QChar shown = FromCodePage(QByteArray(1, char(byte))).at(0);
    const bool drawsNothing = shown == QChar::SoftHyphen || shown == u'\f';
    Advances[byte] = drawsNothing ? 0 : qRound64(metrics.horizontalAdvance(shown) * AdvanceUnits);
  }
  // A tab reaches the next tab stop: at most this far.
  Advances['\t'] = qRound64(QTextOption().tabStopDistance() * AdvanceUnits);
  WidestAdvance = *std::max_element(Advances.begin(), Advances.end());
  TypicalAdvance = std::accumulate(&Advances[' '], &Advances['~'] + 1, qint64(0)) / ('~' - ' ' + 1);
  LineHeight = std::max(QFontMetrics(font()).lineSpacing(), 1);
  FontMeasured = true;
}

qsizetype TConversationView::ChunkAtLine(qsizetype line) const {
  const qsizetype last = static_cast<qsizetype>(Chunks.size()) - 1;
  while (AnchorChunk < last && line >= AnchorLines + Chunks[AnchorChunk].Lines) {
    AnchorLines += Chunks[AnchorChunk++].Lines;
  }
  while (AnchorChunk > 0 && line < AnchorLines) AnchorLines -= Chunks[--AnchorChunk].Lines;
  return AnchorChunk;
}

qsizetype TConversationView::ChunkAtOffset(qsizetype offset) const {
  const auto after = std::upper_bound(Chunks.begin(), Chunks.end(), offset,
                                      [](qsizetype at, const TChunk& c) { return at < c.Start; });
  return std::max<qsizetype>(after - Chunks.begin() - 1, 0);
}

qsizetype TConversationView::LinesBefore(qsizetype chunk) const {
  while (AnchorChunk < chunk) AnchorLines += Chunks[AnchorChunk++].Lines;
  while (AnchorChunk > chunk) AnchorLines -= Chunks[--AnchorChunk].Lines;
  return AnchorLines;
}

// The wrapped line at a line number; its chunk is wrapped first.
TConversationView::TLine TConversationView::LineAt(qsizetype line) const {
  qsizetype chunk = ChunkAtLine(std::clamp<qsizetype>(line, 0, TotalLines - 1));
  while (!Chunks[chunk].Wrapped) {
    Wrap(chunk);
    chunk = ChunkAtLine(std::clamp<qsizetype>(line, 0, TotalLines - 1));
  }
  line = std::clamp<qsizetype>(line, 0, TotalLines - 1);
  TLine found = FirstLineOf(Chunks[chunk]);
  for (qsizetype below = line - AnchorLines; below > 0; --below) {
    const TLine next = NextLine(found);
    if (next.Start < 0) break;
    found = next;
  }
  return found;
}

// The first line of a paragraph.
TConversationView::TLine TConversationView::FirstLineAt(qsizetype start) const {
  const qsizetype end = ParagraphEnd(start);
  return {start, WrappedLineEnd(start, end), end};
}

// A chunk may begin inside a long paragraph, whose end it keeps: finding it again would read
// the rest of the paragraph.
TConversationView::TLine TConversationView::FirstLineOf(const TChunk& chunk) const {
  return {chunk.Start, WrappedLineEnd(chunk.Start, chunk.FirstParagraphEnd),
          chunk.FirstParagraphEnd};
}

// The line below; one with a negative start after the last.
TConversationView::TLine TConversationView::NextLine(const TLine& line) const {
  if (line.End < line.ParagraphEnd) {
    return {line.End, WrappedLineEnd(line.End, line.ParagraphEnd), line.ParagraphEnd};
  }
  const qsizetype start = NextParagraph(line.ParagraphEnd);
  if (start >= Indexed) return {-1, -1, -1};
  return FirstLineAt(start);
}

// The line number of a byte offset; the break after a paragraph belongs to its last line.
qsizetype TConversationView::LineOfOffset(qsizetype offset) const {
  if (TotalLines == 0) return 0;
  qsizetype chunk = ChunkAtOffset(offset);
  Wrap(chunk);
  chunk = ChunkAtOffset(offset);
  qsizetype line = LinesBefore(chunk);
  for (TLine at = FirstLineOf(Chunks[chunk]);; ++line) {
    const TLine next = NextLine(at);
    if (next.Start < 0 || offset < next.Start) return line;
    at = next;
  }
}

void TConversationView::UpdateScrollBar() {
  LineCountChanged = false;
  // A range that no longer holds the value moves it: that is no scroll of the user's.
  const QScopedValueRollback placing(Placing, true);
  const qsizetype maximum = std::max<qsizetype>(TotalLines - VisibleLines(), 0);
  QScrollBar& bar = *verticalScrollBar();
  bar.setRange(0, static_cast<int>(std::min<qsizetype>(maximum, INT_MAX)));
  bar.setPageStep(VisibleLines());
  bar.setSingleStep(1);
}

int TConversationView::VisibleLines() const {
  if (TotalLines == 0) return 1;
  return std::max(viewport()->height() / LineHeight, 1);
}

int TConversationView::AvailableWidth() const {
  return std::max(viewport()->width() - 2 * Margin, 1);
}

// The first line in sight is kept as its first byte: the numbers of the lines above it change
// as estimated paragraphs are wrapped, the text in sight does not.
qsizetype TConversationView::TopLine() const {
  return TotalLines == 0 ? 0 : LineOfOffset(TopStart);
}

bool TConversationView::AtEnd() const {
  return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

std::unique_ptr<QTextLayout> TConversationView::LaidOut(const TLine& line) const {
  const QString text =
      FromCodePage(QByteArray::fromRawData(Data() + line.Start, line.End - line.Start));
  // Without kerning a line is as wide as its characters' advances, which the wrap adds up;
  // with it, some pairs ("AA", "ÀÀ") grow and a full line ran past the edge.
  QFont unkerned = font();
  unkerned.setKerning(false);
  auto layout = std::make_unique<QTextLayout>(text, unkerned, viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  // The wrap has placed the line's ends already: the layout only draws it, as wide as it is.
  constexpr qreal UnboundedWidth = 1e9;
  layout->createLine().setLineWidth(UnboundedWidth);
  layout->endLayout();
  return layout;
}

// A line still in sight since the last frame keeps its layout: a frame that brings one new
// line lays out that one instead of every line in sight.
std::unique_ptr<QTextLayout> TConversationView::TakeLayout(const TLine& line) {
  for (TDrawnLine& before : Drawn) {
    if (before.Layout && before.Start == line.Start && before.End == line.End) {
      return std::move(before.Layout);
    }
  }
  return LaidOut(line);
}

void TConversationView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (TotalLines == 0) return;
  painter.setPen(palette().color(QPalette::Text));
  QTextCharFormat selected;
  selected.setBackground(palette().highlight());
  selected.setForeground(palette().highlightedText());
  const qsizetype from = std::min(Anchor, Cursor);
  const qsizetype to = std::max(Anchor, Cursor);
  std::vector<TDrawnLine> drawn;
  TLine line = LineAt(TopLine());
  for (int y = 0; line.Start >= 0 && y < viewport()->height(); y += LineHeight) {
    std::unique_ptr<QTextLayout> layout = TakeLayout(line);
    QList<QTextLayout::FormatRange> selections;
    if (to > line.Start && from < line.End) {
      const qsizetype start = std::max(from, line.Start);
      const qsizetype length = std::min(to, line.End) - start;
      selections.append({int(start - line.Start), int(length), selected});
    }
    layout->draw(&painter, QPointF(Margin, y), selections);
    drawn.push_back({line.Start, line.End, std::move(layout)});
    line = NextLine(line);
  }
  Drawn = std::move(drawn);
  // A line in sight was not wrapped yet (scrolled to before its paragraphs were): the scroll
  // bar takes the new count at the next frame.
  if (LineCountChanged) ScheduleRefresh();
}

void TConversationView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (AvailableWidth() != IndexedWidth) {
    Reindex();
    return;
  }
  if (AtEnd()) return FollowTheEnd();
  PlaceTop(TopLine());
}

// The user moved the scroll bar (or the wheel, or a key). At the end, the view follows the end
// again however the counts change as the last lines are wrapped. A step or a page moves by
// exact lines from the text in sight; a longer way goes by line number.
void TConversationView::scrollContentsBy(int, int dy) {
  viewport()->update();
  if (Placing || TotalLines == 0) return;
  QScrollBar& bar = *verticalScrollBar();
  if (bar.value() == bar.maximum()) return FollowTheEnd();
  if (std::abs(dy) <= VisibleLines()) return PlaceTop(LineBeside(TopStart, -dy));
  PlaceTop(bar.value());
}

QString TConversationView::Text() const {
  return TextBetween(0, ShownEnd());
}

QString TConversationView::ShownLine(qsizetype line) const {
  if (TotalLines == 0) return {};
  const TLine shown = LineAt(line);
  return TextBetween(shown.Start, shown.End);
}

qreal TConversationView::ShownLineWidth(qsizetype line) const {
  if (TotalLines == 0) return 0;
  const std::unique_ptr<QTextLayout> layout = LaidOut(LineAt(line));
  return layout->lineAt(0).horizontalAdvance();
}

QString TConversationView::SelectedText() const {
  return TextBetween(std::min(Anchor, Cursor), std::max(Anchor, Cursor));
}

QString TConversationView::TextBetween(qsizetype from, qsizetype to) const {
  QByteArray bytes = Conversation->mid(from, to - from);
  bytes.replace("\r\n", "\n").replace('\r', '\n');
  return FromCodePage(bytes);
}

void TConversationView::SelectAll() {
  Anchor = 0;
  Cursor = ShownEnd();
  viewport()->update();
}

void TConversationView::Copy() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

QMenu* TConversationView::CreateContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copy = menu->addAction(tr("&Copy"), this, &TConversationView::Copy);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(HasSelection());
  menu->addSeparator();
  QAction* all = menu->addAction(tr("Select &All"), this, &TConversationView::SelectAll);
  all->setShortcut(QKeySequence::SelectAll);
  return menu;
}

void TConversationView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = CreateContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TConversationView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return Copy();
  if (event->matches(QKeySequence::SelectAll)) return SelectAll();
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const bool whole = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Left:
      if (extend) return MoveCursor(StepLeft(Cursor), true);
      break;
    case Qt::Key_Right:
      if (extend) return MoveCursor(StepRight(Cursor), true);
      break;
    case Qt::Key_Up:
      if (extend) return MoveCursorByLines(-1, true);
      break;
    case Qt::Key_Down:
      if (extend) return MoveCursorByLines(1, true);
      break;
    case Qt::Key_Home:
      if (whole) return MoveCursor(0, extend);
      // An empty conversation has no line to go to the start or end of.
      if (TotalLines == 0) break;
      return MoveCursor(LineAt(LineOfOffset(Cursor)).Start, extend);
    case Qt::Key_End:
      if (whole) return MoveCursor(ShownEnd(), extend);
      if (TotalLines == 0) break;
      return MoveCursor(LineAt(LineOfOffset(Cursor)).End, extend);
    default:
      break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// A CR LF is one step.
qsizetype TConversationView::StepLeft(qsizetype offset) const {
  const bool crLf = offset >= 2 && Data()[offset - 1] == '\n' && Data()[offset - 2] == '\r';
  return offset - (crLf ? 2 : 1);
}

qsizetype TConversationView::StepRight(qsizetype offset) const {
  const bool crLf = offset + 1 < Indexed && Data()[offset] == '\r' && Data()[offset + 1] == '\n';
  return offset + (crLf ? 2 : 1);
}

void TConversationView::MoveCursor(qsizetype offset, bool extend) {
  Cursor = std::clamp<qsizetype>(offset, 0, ShownEnd());
  if (!extend) Anchor = Cursor;
  ShowCursor();
  viewport()->update();
}

// Up and down keep the cursor's place across the line as near as the text allows.
void TConversationView::MoveCursorByLines(qsizetype lines, bool extend) {
  if (TotalLines == 0) return;
  const qsizetype to = LineBeside(Cursor, lines);
  const TLine line = LineAt(LineOfOffset(Cursor));
  const std::unique_ptr<QTextLayout> layout = LaidOut(line);
  const qreal x = layout->lineAt(0).cursorToX(int(Cursor - line.Start));
  const TLine target = LineAt(to);
  const std::unique_ptr<QTextLayout> targetLayout = LaidOut(target);
  MoveCursor(target.Start + targetLayout->lineAt(0).xToCursor(x), extend);
}

void TConversationView::ShowCursor() {
  if (TotalLines == 0) return;
  const qsizetype line = LineOfOffset(Cursor);
  if (line < TopLine()) {
    PlaceTop(line);
  } else if (line >= TopLine() + VisibleLines()) {
    PlaceTop(LineBeside(Cursor, 1 - VisibleLines()));
  }
}

qsizetype TConversationView::OffsetAt(const QPoint& point) const {
  if (TotalLines == 0) return 0;
  const qsizetype row = point.y() < 0 ? -1 : point.y() / LineHeight;
  const qsizetype index = TopLine() + row;
  if (index >= TotalLines) return ShownEnd();
  const TLine line = LineAt(index);
  const std::unique_ptr<QTextLayout> layout = LaidOut(line);
  return line.Start + layout->lineAt(0).xToCursor(point.x() - Margin);
}

void TConversationView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  MoveCursor(OffsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TConversationView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
  MoveCursor(OffsetAt(event->position().toPoint()), true);
}

// Desktops with a selection clipboard paste the selection with the middle button.
void TConversationView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  QClipboard& clipboard = *QGuiApplication::clipboard();
  if (HasSelection() && clipboard.supportsSelection()) {
    clipboard.setText(SelectedText(), QClipboard::Selection);
  }
}

void TConversationView::SetColours(qint32 textColour, qint32 backgroundColour) {
  TextColourValue = textColour;
  BackgroundColourValue = backgroundColour;
  ApplyColours();
}

void TConversationView::SetFontAndSize(QFont font, qint32 points) {
  font.setPointSize(NearestShownPointSize(points));
  setFont(font);
  StoredFontSize = points;
}

qint32 TConversationView::FontSize() const {
  const qint32 shown = PointSizeOf(font());
  if (StoredFontSize && NearestShownPointSize(*StoredFontSize) == shown) return *StoredFontSize;
  return shown;
}

void TConversationView::ApplyColours() {
  // System colours are the desktop's at the time of drawing, never a copy taken once.
  const QPalette desktop = QGuiApplication::palette();
  QPalette shown = palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    shown.setColor(group, QPalette::Text, ScreenColour(TextColourValue, desktop));
    shown.setColor(group, QPalette::Base, ScreenColour(BackgroundColourValue, desktop));
  }
  const QScopedValueRollback applying(ApplyingColours, true);
  setPalette(shown);
}

void TConversationView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Layouts are made for a font and a screen.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ScreenChangeInternal) {
    Drawn.clear();
  }
  if (event->type() == QEvent::FontChange) {
    FontMeasured = false;
    Reindex();
  }
  // The desktop's palette reaches the view as a change of its own palette.
  const bool paletteChanged =
      event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
  if (paletteChanged && !ApplyingColours) ApplyColours();
}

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
#include <limits>
#include <memory>

#include "CodePage.h"
#include "ColourValues.h"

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
  MeasureFont();
  ApplyColours();
  Reindex();
}

void TConversationView::ShowConversation(const QByteArray& conversation) {
  Conversation = &conversation;
  Anchor = Cursor = 0;
  Reindex();
}

void TConversationView::ShowAppended() {
  IndexFrom(Indexed);
  if (Refresh.isActive()) return;
  FollowOnRefresh = AtEnd();
  Refresh.start();
}

void TConversationView::ShowNewLines() {
  UpdateScrollBar();
  if (!FollowOnRefresh) return;
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

const char* TConversationView::Data() const {
  return Conversation->constData();
}

qsizetype TConversationView::ShownEnd() const {
  return std::max<qsizetype>(Indexed - 2, 0);
}

qsizetype TConversationView::ParagraphEnd(qsizetype start) const {
  const char* end = Data() + Conversation->size();
  return std::find_if(Data() + start, end, IsBreak) - Data();
}

qsizetype TConversationView::NextParagraph(qsizetype paragraphEnd) const {
  const bool crLf = Data()[paragraphEnd] == '\r' && paragraphEnd + 1 < Conversation->size() &&
                    Data()[paragraphEnd + 1] == '\n';
  return paragraphEnd + (crLf ? 2 : 1);
}

// Greedy: a line takes bytes while they fit; it breaks after the last blank in it, or before
// the byte that does not fit when it has none. Blanks may hang past the edge.
qsizetype TConversationView::WrappedLineEnd(qsizetype start, qsizetype paragraphEnd) const {
  const char* data = Data();
  const qreal width = IndexedWidth;
  qreal x = 0;
  qsizetype breakAfter = start;
  for (qsizetype at = start; at < paragraphEnd; ++at) {
    const char byte = data[at];
    x += Advances[static_cast<uchar>(byte)];
    if (IsBlank(byte)) {
      breakAfter = at + 1;
    } else if (x > width && at > start) {
      return breakAfter > start ? breakAfter : at;
    }
  }
  return paragraphEnd;
}

qsizetype TConversationView::WrappedLines(qsizetype start, qsizetype paragraphEnd) const {
  if ((paragraphEnd - start) * WidestAdvance <= IndexedWidth) return 1;
  qsizetype lines = 0;
  for (qsizetype at = start; at < paragraphEnd; at = WrappedLineEnd(at, paragraphEnd)) ++lines;
  return std::max<qsizetype>(lines, 1);
}

void TConversationView::IndexFrom(qsizetype start) {
  const qsizetype size = Conversation->size();
  qsizetype at = start;
  while (at < size) {
    const qsizetype end = ParagraphEnd(at);
    if (end >= size) break;
    const bool chunkFull = Chunks.empty() || LastChunkParagraphs == ChunkParagraphs ||
                           at - Chunks.back().Start >= ChunkBytes;
    if (chunkFull) {
      Chunks.push_back({at, 0});
      LastChunkParagraphs = 0;
    }
    const qsizetype lines = WrappedLines(at, end);
    Chunks.back().Lines += lines;
    TotalLines += lines;
    ++LastChunkParagraphs;
    at = NextParagraph(end);
  }
  Indexed = at;
}

// The width or the font has changed: every line wraps anew. The first line in sight stays
// in sight, and the end stays followed.
void TConversationView::Reindex() {
  const bool follow = AtEnd();
  const qsizetype topOffset = TotalLines > 0 ? LineAt(TopLine()).Start : 0;
  Chunks.clear();
  LastChunkParagraphs = 0;
  Indexed = 0;
  TotalLines = 0;
  AnchorChunk = AnchorLines = 0;
  IndexedWidth = AvailableWidth();
  IndexFrom(0);
  UpdateScrollBar();
  QScrollBar& bar = *verticalScrollBar();
  bar.setValue(follow || TotalLines == 0 ? bar.maximum() : LineOfOffset(topOffset));
  viewport()->update();
}

void TConversationView::MeasureFont() {
  const QFontMetricsF metrics(font());
  for (int byte = 0; byte < 256; ++byte) {
    Advances[byte] = metrics.horizontalAdvance(FromCodePage(QByteArray(1, char(byte))));
  }
  // A tab reaches the next tab stop: at most this far.
  Advances['\t'] = QTextOption().tabStopDistance();
  WidestAdvance = *std::max_element(Advances.begin(), Advances.end());
  LineHeight = std::max(QFontMetrics(font()).lineSpacing(), 1);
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

TConversationView::TLine TConversationView::LineAt(qsizetype line) const {
  line = std::clamp<qsizetype>(line, 0, TotalLines - 1);
  const qsizetype chunk = ChunkAtLine(line);
  qsizetype remaining = line - AnchorLines;
  qsizetype at = Chunks[chunk].Start;
  for (;;) {
    const qsizetype end = ParagraphEnd(at);
    const qsizetype lines = WrappedLines(at, end);
    if (remaining < lines) {
      while (remaining-- > 0) at = WrappedLineEnd(at, end);
      return {at, WrappedLineEnd(at, end), end};
    }
    remaining -= lines;
    at = NextParagraph(end);
  }
}

// The line below; one with a negative start after the last.
TConversationView::TLine TConversationView::NextLine(const TLine& line) const {
  qsizetype start = line.End;
  qsizetype end = line.ParagraphEnd;
  if (start == end) {
    start = NextParagraph(end);
    if (start >= Indexed) return {-1, -1, -1};
    end = ParagraphEnd(start);
  }
  return {start, WrappedLineEnd(start, end), end};
}

qsizetype TConversationView::LineOfOffset(qsizetype offset) const {
  if (TotalLines == 0) return 0;
  const qsizetype chunk = ChunkAtOffset(offset);
  qsizetype line = LinesBefore(chunk);
  qsizetype at = Chunks[chunk].Start;
  for (;;) {
    const qsizetype end = ParagraphEnd(at);
    const qsizetype next = NextParagraph(end);
    if (offset < next || next >= Indexed) break;
    line += WrappedLines(at, end);
    at = next;
  }
  const qsizetype end = ParagraphEnd(at);
  for (qsizetype lineEnd = WrappedLineEnd(at, end); offset >= lineEnd && lineEnd < end;
       lineEnd = WrappedLineEnd(at, end)) {
    at = lineEnd;
    ++line;
  }
  return line;
}

void TConversationView::UpdateScrollBar() {
  const qsizetype maximum = std::max<qsizetype>(TotalLines - VisibleLines(), 0);
  QScrollBar& bar = *verticalScrollBar();
  bar.setRange(0, static_cast<int>(std::min<qsizetype>(maximum, INT_MAX)));
  bar.setPageStep(VisibleLines());
  bar.setSingleStep(1);
}

int TConversationView::VisibleLines() const {
  return std::max(viewport()->height() / LineHeight, 1);
}

int TConversationView::AvailableWidth() const {
  return std::max(viewport()->width() - 2 * Margin, 1);
}

qsizetype TConversationView::TopLine() const {
  return verticalScrollBar()->value();
}

bool TConversationView::AtEnd() const {
  return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

QTextLayout* TConversationView::LaidOut(const TLine& line) const {
  const QString text =
      FromCodePage(QByteArray::fromRawData(Data() + line.Start, line.End - line.Start));
  auto* layout = new QTextLayout(text, font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  layout->createLine().setLineWidth(std::numeric_limits<int>::max() / 4);
  layout->endLayout();
  return layout;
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
  TLine line = LineAt(TopLine());
  for (int y = 0; line.Start >= 0 && y < viewport()->height(); y += LineHeight) {
    const std::unique_ptr<QTextLayout> layout(LaidOut(line));
    QList<QTextLayout::FormatRange> selections;
    if (to > line.Start && from < line.End) {
      const qsizetype start = std::max(from, line.Start);
      const qsizetype length = std::min(to, line.End) - start;
      selections.append({int(start - line.Start), int(length), selected});
    }
    layout->draw(&painter, QPointF(Margin, y), selections);
    line = NextLine(line);
  }
}

void TConversationView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (AvailableWidth() != IndexedWidth) {
    Reindex();
    return;
  }
  const bool follow = AtEnd();
  UpdateScrollBar();
  if (follow) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TConversationView::scrollContentsBy(int, int) {
  viewport()->update();
}

QString TConversationView::Text() const {
  return TextBetween(0, ShownEnd());
}

QString TConversationView::ShownLine(qsizetype line) const {
  if (TotalLines == 0) return {};
  const TLine shown = LineAt(line);
  return TextBetween(shown.Start, shown.End);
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
      return MoveCursor(LineAt(LineOfOffset(Cursor)).Start, extend);
    case Qt::Key_End:
      if (whole) return MoveCursor(ShownEnd(), extend);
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
  const qsizetype from = LineOfOffset(Cursor);
  const TLine line = LineAt(from);
  const std::unique_ptr<QTextLayout> layout(LaidOut(line));
  const qreal x = layout->lineAt(0).cursorToX(int(Cursor - line.Start));
  const TLine target = LineAt(from + lines);
  const std::unique_ptr<QTextLayout> targetLayout(LaidOut(target));
  MoveCursor(target.Start + targetLayout->lineAt(0).xToCursor(x), extend);
}

void TConversationView::ShowCursor() {
  const qsizetype line = LineOfOffset(Cursor);
  QScrollBar& bar = *verticalScrollBar();
  if (line < TopLine()) {
    bar.setValue(int(line));
  } else if (line >= TopLine() + VisibleLines()) {
    bar.setValue(int(line - VisibleLines() + 1));
  }
}

qsizetype TConversationView::OffsetAt(const QPoint& point) const {
  if (TotalLines == 0) return 0;
  const qsizetype row = point.y() < 0 ? -1 : point.y() / LineHeight;
  const qsizetype index = TopLine() + row;
  if (index >= TotalLines) return ShownEnd();
  const TLine line = LineAt(index);
  const std::unique_ptr<QTextLayout> layout(LaidOut(line));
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
  if (event->type() == QEvent::FontChange) {
    MeasureFont();
    Reindex();
  }
  // The desktop's palette reaches the view as a change of its own palette.
  const bool paletteChanged =
      event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
  if (paletteChanged && !ApplyingColours) ApplyColours();
}

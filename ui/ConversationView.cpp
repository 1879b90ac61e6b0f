#include "ConversationView.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <memory>

#include "AccessibleRoles.h"
#include "CaretBlink.h"
#include "CodePage.h"
#include "ColourValues.h"
#include "DesignedFont.h"

namespace {

// Room between the text and the view's edges.
constexpr int Margin = 4;
// A burst arrives in many reads; drawing each would cost far more than taking it.
constexpr int FrameMilliseconds = 20;
// The scroll bar's range at most: past it a step of the bar is several lines. Half an int
// leaves room for Qt's sums of value and step.
constexpr qint64 ScrollRange = std::numeric_limits<int>::max() / 2;
// Assistive technology counts characters in an int: what lies past it is not told.
constexpr qint64 MostToldCharacters = std::numeric_limits<int>::max();

// An arrival up to this long is looked through for the bytes whose advances are not measured
// yet; a longer one has them all measured at once.
constexpr qint64 MostBytesLookedThrough = 4096;

// The average width of a byte that estimates lines is printable ASCII's: always measured.
std::bitset<256> PrintableAscii() {
  std::bitset<256> printable;
  for (int byte = ' '; byte <= '~'; ++byte) printable.set(byte);
  return printable;
}

// A word is a run of the code page's letters and digits.
TConversationText::TWordBytes CodePageWordBytes() {
  TConversationText::TWordBytes letters{};
  for (int code = 0; code < 256; ++code) {
    letters[code] = FromCodePage(QByteArray(1, char(code))).at(0).isLetterOrNumber();
  }
  return letters;
}

}  // namespace

TConversationView::TConversationView(QWidget* parent)
    : QAbstractScrollArea(parent),
      Conversation(CodePageWordBytes()),
      TextColourValue(WindowTextColour),
      BackgroundColourValue(ButtonFaceColour) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  NewLinesFrame.setSingleShot(true);
  connect(&NewLinesFrame, &QTimer::timeout, this, &TConversationView::ShowNewLines);
  FontCompletion.setSingleShot(true);
  connect(&FontCompletion, &QTimer::timeout, this, &TConversationView::CompleteFontMeasures);
  connect(&CaretBlink, &QTimer::timeout, this, &TConversationView::BlinkCaret);
  InstallAccessibleRoles();
  ApplyColours();
  Relayout();
}

TConversationView::~TConversationView() = default;

void TConversationView::ShowConversation(const QByteArray& conversation) {
  Conversation.SetBytes(&conversation);
  MeasuredUpTo = 0;
  Drawn.clear();
  TopStart = 0;
  Relayout();
}

void TConversationView::ShowAppended(const TBreakPlaces& breaks) {
  // A font is measured once there are lines to measure: a window sets several fonts before
  // the one it shows, and only the last one's measures are ever needed.
  if (!FontMeasured && Conversation.Bytes().size() > Index.Indexed()) {
    Index.SetLayout(MeasureFont(), AvailableWidth());
  }
  const qint64 indexed = Index.Indexed();
  const qint64 shownBefore = Conversation.ShownEnd();
  Index.Append(breaks);
  if (Index.Indexed() > indexed) TellInserted(shownBefore);
  ScheduleNewLines();
}

// The text shown from a byte on is new: the break before it too, which ended the last line.
void TConversationView::TellInserted(qint64 from) {
  if (!QAccessible::isActive()) return;
  const qint64 position = Conversation.CharacterOf(from);
  const QString text = TextBetween(from, Conversation.ShownEnd());
  if (position >= MostToldCharacters || text.isEmpty()) return;
  QAccessibleTextInsertEvent event(this, int(position), text);
  QAccessible::updateAccessibility(&event);
}

// The first arrival after a quiet while is drawn at the next turn of the event loop; those
// that follow it closely wait for the rest of the frame time, so a burst is drawn at most once
// a frame.
void TConversationView::ScheduleNewLines() {
  if (NewLinesFrame.isActive()) return;
  FollowWithNewLines = AtEnd();
  const qint64 since =
      SinceNewLinesShown.isValid() ? SinceNewLinesShown.elapsed() : FrameMilliseconds;
  NewLinesFrame.start(int(std::max<qint64>(0, FrameMilliseconds - since)));
}

void TConversationView::ShowNewLines() {
  SinceNewLinesShown.start();
  if (FollowWithNewLines) return FollowTheEnd();
  KeepTopInPlace();
}

// The top goes as far down as the lines allow, which PlaceTop takes anew.
void TConversationView::FollowTheEnd() {
  Index.WrapLastLines(VisibleLines());
  PlaceTop(Index.LineCount());
}

// Shows a line first, as near as the lines allow, with the lines in sight wrapped.
void TConversationView::PlaceTop(qint64 line) {
  UpdateScrollBar();
  const qint64 top = std::clamp<qint64>(line, 0, MaximumTop());
  TopStart = Conversation.LineAt(top).Start;
  Index.WrapLines(TopLine(), VisibleLines());
  KeepTopInPlace();
  viewport()->update();
}

// Counts changed above the first line in sight (estimated paragraphs were wrapped): the text
// in sight stays, and the scroll bar follows it.
void TConversationView::KeepTopInPlace() {
  UpdateScrollBar();
  const qint64 top = std::min(TopLine(), MaximumTop());
  TopStart = Conversation.LineAt(top).Start;
  const QScopedValueRollback placing(Placing, true);
  verticalScrollBar()->setValue(ScrollValueOfLine(top));
}

// The width or the font has changed: lines are estimated anew and what is in sight is
// wrapped. The first line in sight stays in sight, and the end stays followed.
void TConversationView::Relayout() {
  const bool follow = AtEnd();
  LineHeight = std::max(QFontMetrics(font()).lineSpacing(), 1);
  const bool measure = !FontMeasured && Conversation.Bytes().size() > 0;
  Index.SetLayout(measure ? MeasureFont() : Measured, AvailableWidth());
  Index.Append();
  if (follow) return FollowTheEnd();
  PlaceTop(Index.LineOfOffset(TopStart));
}

// A font's first measures wait for the first line: a window sets several fonts before the one
// it shows. Measuring a byte costs a glyph load, and for one that the face lacks a search of the
// fallback faces; a start has a short first line to show, so of the 256 only printable ASCII and
// the bytes met are measured for its first frame, the rest after it.
TLineIndex::TAdvances TConversationView::MeasureFont() {
  const QByteArray& bytes = Conversation.Bytes();
  std::bitset<256> met = PrintableAscii();
  if (bytes.size() - MeasuredUpTo > MostBytesLookedThrough) {
    met.set();
  } else {
    for (qint64 at = MeasuredUpTo; at < bytes.size(); ++at) met.set(uchar(bytes[at]));
  }
  MeasureBytes(met & ~MeasuredBytes);
  MeasuredUpTo = bytes.size();
  FontMeasured = MeasuredBytes.all();
  if (!FontMeasured && !FontCompletion.isActive()) FontCompletion.start(FrameMilliseconds);
  return Measured;
}

void TConversationView::MeasureBytes(const std::bitset<256>& bytes) {
  const QFontMetricsF metrics(font());
  // A character's own advance, not a laid-out one-character text, which would cost a layout
  // per byte value at every start. Laid out, a soft hyphen where the line does not break and a
  // form feed draw nothing.
  for (int byte = 0; byte < 256; ++byte) {
    if (!bytes[byte]) continue;
    const QChar shown = FromCodePage(QByteArray(1, char(byte))).at(0);
    const bool drawsNothing = shown == QChar::SoftHyphen || shown == u'\f';
    Measured[byte] =
        drawsNothing ? 0 : qRound64(metrics.horizontalAdvance(shown) * TLineIndex::AdvanceUnits);
  }
  // A tab reaches the next tab stop: at most this far.
  if (bytes['\t']) {
    Measured['\t'] = qRound64(QTextOption().tabStopDistance() * TLineIndex::AdvanceUnits);
  }
  MeasuredBytes |= bytes;
}

// The lines stay as they were wrapped (their bytes' advances do not change); the estimates of
// the lines not wrapped yet take the widest byte of all.
void TConversationView::CompleteFontMeasures() {
  if (FontMeasured) return;
  MeasureBytes(~MeasuredBytes);
  FontMeasured = true;
  Relayout();
}

void TConversationView::UpdateScrollBar() {
  Index.TakeCountChanged();
  // A range that no longer holds the value moves it: that is no scroll of the user's.
  const QScopedValueRollback placing(Placing, true);
  const qint64 maximum = MaximumTop();
  LinesPerScrollStep = maximum / ScrollRange + 1;
  QScrollBar& bar = *verticalScrollBar();
  bar.setRange(0, int((maximum + LinesPerScrollStep - 1) / LinesPerScrollStep));
  bar.setPageStep(VisibleLines());
  bar.setSingleStep(1);
}

qint64 TConversationView::MaximumTop() const {
  return std::max<qint64>(Index.LineCount() - VisibleLines(), 0);
}

// The bar's end is the last first line, and only it: the view follows the end there.
int TConversationView::ScrollValueOfLine(qint64 top) const {
  const int end = verticalScrollBar()->maximum();
  if (top >= MaximumTop()) return end;
  return int(std::min<qint64>(top / LinesPerScrollStep, std::max(end - 1, 0)));
}

qint64 TConversationView::LineOfScrollValue(int value) const {
  if (value >= verticalScrollBar()->maximum()) return MaximumTop();
  return qint64(value) * LinesPerScrollStep;
}

int TConversationView::VisibleLines() const {
  return std::max(viewport()->height() / LineHeight, 1);
}

int TConversationView::AvailableWidth() const {
  return std::max(viewport()->width() - 2 * Margin, 1);
}

// The first line in sight is kept as its first byte: the numbers of the lines above it change
// as estimated paragraphs are wrapped, the text in sight does not.
qint64 TConversationView::TopLine() {
  return Index.LineOfOffset(TopStart);
}

bool TConversationView::AtEnd() const {
  return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

std::unique_ptr<QTextLayout> TConversationView::LaidOut(const TLine& line) const {
  const QString text = FromCodePage(QByteArray::fromRawData(
      Conversation.Bytes().constData() + line.Start, line.End - line.Start));
  // Without kerning a line is as wide as its characters' advances, which the wrap adds up;
  // kerning widens some pairs ("AA", "ÀÀ"), which would take a full line past the edge.
  QFont unkerned = font();
  unkerned.setKerning(false);
  auto layout = std::make_unique<QTextLayout>(text, unkerned, viewport());
  // A line in sight is drawn again at every frame and every blink of the caret: it keeps its
  // shaped glyphs, which a layout otherwise drops after each drawing and shapes anew.
  layout->setCacheEnabled(true);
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
  std::unique_ptr<QTextLayout> kept = TakeKeptLayout(line);
  return kept ? std::move(kept) : LaidOut(line);
}

// The layout the line had at the last frame, if any.
std::unique_ptr<QTextLayout> TConversationView::TakeKeptLayout(const TLine& line) {
  for (TDrawnLine& before : Drawn) {
    if (before.Layout && before.Start == line.Start && before.End == line.End) {
      return std::move(before.Layout);
    }
  }
  return nullptr;
}

namespace {

// The selected part of a line, as a format over the line's text.
QList<QTextLayout::FormatRange> SelectedFormat(const TConversationText::TSpan& part,
                                               const TLineIndex::TLine& line,
                                               const QPalette& palette) {
  if (part.End <= part.Start) return {};
  QTextCharFormat selected;
  selected.setBackground(palette.highlight());
  selected.setForeground(palette.highlightedText());
  return {{int(part.Start - line.Start), int(part.End - part.Start), selected}};
}

}  // namespace

// Only the lines that the frame redraws are drawn (a blink of the caret redraws its own); the
// others keep what they had.
void TConversationView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  CaretPlace = {};
  std::vector<TDrawnLine> drawn;
  TLine line = Conversation.LineAt(TopLine());
  for (int y = 0; line.Start >= 0 && y < viewport()->height(); y += LineHeight) {
    drawn.push_back(DrawLine(painter, line, y, event->rect()));
    line = Conversation.NextLine(line);
  }
  Drawn = std::move(drawn);
  // A line in sight had not been wrapped (it was scrolled to before its paragraphs were): the
  // scroll bar takes the new count at the next frame.
  if (Index.TakeCountChanged()) ScheduleNewLines();
  // The first frame of a font is drawn: the bytes not met yet are measured at the next turn.
  if (FontCompletion.isActive()) FontCompletion.start(0);
}

// A line at a height, drawn with its selected part where the frame redraws it; where it holds
// the caret, the caret's place is taken, and the caret drawn while it is on. The line keeps its
// layout for the next frame.
TConversationView::TDrawnLine TConversationView::DrawLine(QPainter& painter, const TLine& line,
                                                          int y, const QRect& redrawn) {
  const bool shown = y <= redrawn.bottom() && y + LineHeight > redrawn.top();
  const bool holdsCaret = hasFocus() && Conversation.HoldsCursor(line);
  std::unique_ptr<QTextLayout> layout =
      shown || holdsCaret ? TakeLayout(line) : TakeKeptLayout(line);
  const QPointF at(Margin, y);
  if (shown) {
    layout->draw(&painter, at, SelectedFormat(Conversation.SelectedPart(line), line, palette()));
  }
  if (holdsCaret) {
    const int cursor = int(Conversation.Selection().Cursor - line.Start);
    CaretPlace = QRect(Margin + qFloor(layout->lineAt(0).cursorToX(cursor)), y, 1, LineHeight);
    if (CaretOn && shown) layout->drawCursor(&painter, at, cursor);
  }
  return {line.Start, line.End, std::move(layout)};
}

void TConversationView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (AvailableWidth() != Index.Width()) return Relayout();
  if (AtEnd()) return FollowTheEnd();
  PlaceTop(TopLine());
}

// The user moved the scroll bar (or the wheel, or a key). At the end, the view follows the end
// again however the counts change as the last lines are wrapped. A step or a page moves by
// exact lines from the text in sight; a longer way goes by line number.
void TConversationView::scrollContentsBy(int, int dy) {
  viewport()->update();
  if (Placing) return;
  QScrollBar& bar = *verticalScrollBar();
  if (bar.value() == bar.maximum()) return FollowTheEnd();
  if (std::abs(dy) <= VisibleLines()) return PlaceTop(Index.LineBeside(TopStart, -dy));
  PlaceTop(LineOfScrollValue(bar.value()));
}

QString TConversationView::Text() const {
  return TextBetween(0, Conversation.ShownEnd());
}

QString TConversationView::ShownLine(qint64 line) {
  const TLine shown = Conversation.LineAt(line);
  return TextBetween(shown.Start, shown.End);
}

qreal TConversationView::ShownLineWidth(qint64 line) {
  const std::unique_ptr<QTextLayout> layout = LaidOut(Conversation.LineAt(line));
  return layout->lineAt(0).horizontalAdvance();
}

QString TConversationView::SelectedText() const {
  const TConversationText::TSpan selected = Conversation.Selection().Span();
  return TextBetween(selected.Start, selected.End);
}

QString TConversationView::TextBetween(qint64 from, qint64 to) const {
  return FromCodePage(Conversation.ShownBytes(from, to));
}

qint64 TConversationView::CharacterCount() const {
  return Conversation.CharacterCount();
}

QString TConversationView::CharactersBetween(qint64 from, qint64 to) const {
  return FromCodePage(Conversation.ShownCharacters(from, to));
}

TConversationView::TCharacters TConversationView::LineOfCharacter(qint64 character) {
  return Conversation.LineOfCharacter(character);
}

TConversationView::TCharacters TConversationView::ParagraphOfCharacter(qint64 character) {
  return Conversation.ParagraphOfCharacter(character);
}

qint64 TConversationView::CursorCharacter() const {
  return Conversation.CursorCharacter();
}

TConversationView::TCharacters TConversationView::SelectedCharacters() const {
  return Conversation.SelectedCharacters();
}

void TConversationView::SelectCharacters(qint64 anchor, qint64 cursor) {
  SelectionMoved(Conversation.SelectCharacters(anchor, cursor));
}

// An empty conversation draws no character.
QRect TConversationView::CharacterRect(qint64 character) {
  if (Index.LineCount() == 0) return {};
  const qint64 offset = Conversation.OffsetOf(character);
  const qint64 number = Index.LineOfOffset(offset);
  const qint64 row = number - TopLine();
  if (row < 0 || row >= VisibleLines()) return {};
  const TLine line = Conversation.LineAt(number);
  const std::unique_ptr<QTextLayout> layout = LaidOut(line);
  const QTextLine shown = layout->lineAt(0);
  const int at = int(offset - line.Start);
  const qreal left = shown.cursorToX(at);
  // A break takes no room as drawn: a blank's width marks it.
  const qreal right = offset < line.End ? shown.cursorToX(at + 1)
                                        : left + QFontMetricsF(font()).horizontalAdvance(u' ');
  return QRectF(Margin + left, qreal(row * LineHeight), std::max<qreal>(right - left, 1),
                LineHeight)
      .toAlignedRect();
}

qint64 TConversationView::CharacterAt(const QPoint& point) {
  return Conversation.CharacterOf(OffsetAt(point));
}

void TConversationView::ShowCharacter(qint64 character) {
  ShowOffset(Conversation.OffsetOf(character));
}

void TConversationView::SelectAll() {
  Select(0, Conversation.ShownEnd());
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
      return MoveCursor(Conversation.LeftOfCursor(whole, extend), extend);
    case Qt::Key_Right:
      return MoveCursor(Conversation.RightOfCursor(whole, extend), extend);
    case Qt::Key_Up:
      return MoveCursorByLines(-1, extend);
    case Qt::Key_Down:
      return MoveCursorByLines(1, extend);
    case Qt::Key_PageUp:
      return MoveCursorByPage(-1, extend);
    case Qt::Key_PageDown:
      return MoveCursorByPage(1, extend);
    case Qt::Key_Home:
      return MoveCursor(Conversation.LineStartOfCursor(whole), extend);
    case Qt::Key_End:
      return MoveCursor(Conversation.LineEndOfCursor(whole), extend);
    default:
      break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TConversationView::MoveCursor(qint64 offset, bool extend) {
  Select(extend ? Conversation.Selection().Anchor : offset, offset);
  ShowCursor();
}

void TConversationView::Select(qint64 anchor, qint64 cursor) {
  SelectionMoved(Conversation.Select(anchor, cursor));
}

void TConversationView::SelectionMoved(const TSelection& before) {
  RestartCaret();
  viewport()->update();
  TellMoved(before);
}

void TConversationView::TellMoved(const TSelection& before) {
  if (!QAccessible::isActive()) return;
  const TSelection& now = Conversation.Selection();
  if (now.Cursor != before.Cursor) {
    QAccessibleTextCursorEvent moved(this, int(std::min(CursorCharacter(), MostToldCharacters)));
    QAccessible::updateAccessibility(&moved);
  }
  const bool anySelected = !before.Empty() || !now.Empty();
  if (anySelected && before.Span() != now.Span()) {
    const TCharacters selected = SelectedCharacters();
    QAccessibleTextSelectionEvent changed(this, int(std::min(selected.Start, MostToldCharacters)),
                                          int(std::min(selected.End, MostToldCharacters)));
    QAccessible::updateAccessibility(&changed);
  }
}

// Up and down keep the cursor's place across the line as near as the text allows.
void TConversationView::MoveCursorByLines(qint64 lines, bool extend) {
  const qint64 cursor = Conversation.Selection().Cursor;
  const qint64 to = Index.LineBeside(cursor, lines);
  const TLine line = Conversation.LineHolding(cursor);
  const std::unique_ptr<QTextLayout> layout = LaidOut(line);
  const qreal x = layout->lineAt(0).cursorToX(int(cursor - line.Start));
  const TLine target = Conversation.LineAt(to);
  const std::unique_ptr<QTextLayout> targetLayout = LaidOut(target);
  MoveCursor(target.Start + targetLayout->lineAt(0).xToCursor(x), extend);
}

// A page keeps the cursor where it was in sight, the text moving under it.
void TConversationView::MoveCursorByPage(int direction, bool extend) {
  const qint64 row = Index.LineOfOffset(Conversation.Selection().Cursor) - TopLine();
  MoveCursorByLines(qint64(direction) * VisibleLines(), extend);
  if (row >= 0 && row < VisibleLines()) {
    PlaceTop(Index.LineBeside(Conversation.Selection().Cursor, -row));
  }
}

void TConversationView::ShowCursor() {
  ShowOffset(Conversation.Selection().Cursor);
}

void TConversationView::ShowOffset(qint64 offset) {
  const qint64 line = Index.LineOfOffset(offset);
  if (line < TopLine()) {
    PlaceTop(line);
  } else if (line >= TopLine() + VisibleLines()) {
    PlaceTop(Index.LineBeside(offset, 1 - VisibleLines()));
  }
}

// The caret shows at once wherever it goes, then blinks at the desktop's pace (not at all where
// the desktop says 0) until it has stood still for a while, when it stays on: an idle window
// does no work.
void TConversationView::RestartCaret() {
  CaretOn = hasFocus();
  viewport()->update(CaretPlace.adjusted(-1, 0, 1, 0));
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (CaretOn && flash > 0) {
    SinceCaretMoved.start();
    CaretBlink.start(flash / 2);
  } else {
    CaretBlink.stop();
  }
}

void TConversationView::BlinkCaret() {
  const bool blinkedLongEnough = SinceCaretMoved.elapsed() >= CaretBlinkMilliseconds;
  CaretOn = (blinkedLongEnough || !CaretOn) && hasFocus();
  if (blinkedLongEnough) CaretBlink.stop();
  viewport()->update(CaretPlace.adjusted(-1, 0, 1, 0));
}

void TConversationView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  RestartCaret();
  viewport()->update();
}

void TConversationView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  RestartCaret();
}

qint64 TConversationView::OffsetAt(const QPoint& point) {
  const qint64 row = point.y() < 0 ? -1 : point.y() / LineHeight;
  const qint64 number = TopLine() + row;
  if (number >= Index.LineCount()) return Conversation.ShownEnd();
  const TLine line = Conversation.LineAt(number);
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
    MeasuredBytes.reset();
    MeasuredUpTo = 0;
    FontCompletion.stop();
    Relayout();
  }
  // The desktop's palette reaches the view as a change of its own palette.
  const bool paletteChanged =
      event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
  if (paletteChanged && !ApplyingColours) ApplyColours();
}

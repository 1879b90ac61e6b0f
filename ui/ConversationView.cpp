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
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include "AccessibleRoles.h"
#include "CodePage.h"
#include "ColourValues.h"
#include "DesignedFont.h"

namespace {

// Room between the text and the view's edges.
constexpr int Margin = 4;
// A burst arrives in many reads; drawing each would cost far more than taking it.
constexpr int RefreshMilliseconds = 20;
// How long the caret blinks after it last moved, as desktops' own text fields do.
constexpr qint64 CaretBlinkMilliseconds = 10000;
// The scroll bar's range at most: past it a step of the bar is several lines. Half an int
// leaves room for Qt's sums of value and step.
constexpr qint64 ScrollRange = std::numeric_limits<int>::max() / 2;
// Assistive technology counts characters in an int: what lies past it is not told.
constexpr qint64 MostToldCharacters = std::numeric_limits<int>::max();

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
  connect(&Refresh, &QTimer::timeout, this, &TConversationView::ShowNewLines);
  connect(&CaretBlink, &QTimer::timeout, this, &TConversationView::BlinkCaret);
  InstallAccessibleRoles();
  ApplyColours();
  Relayout();
}

TConversationView::~TConversationView() = default;

void TConversationView::ShowConversation(const QByteArray& conversation) {
  Conversation = &conversation;
  Index.SetBytes(Conversation);
  Drawn.clear();
  Anchor = Cursor = 0;
  TopStart = 0;
  Relayout();
}

void TConversationView::ShowAppended() {
  // A font is measured once there are lines to measure: a window sets several fonts before
  // the one it shows, and only the last one's measures are ever needed.
  if (!FontMeasured && Conversation->size() > Index.Indexed()) {
    Index.SetLayout(MeasureFont(), AvailableWidth());
  }
  const qint64 indexed = Index.Indexed();
  const qint64 shownBefore = ShownEnd();
  Index.Append();
  if (Index.Indexed() > indexed) TellInserted(shownBefore);
  ScheduleRefresh();
}

// The text shown from a byte on is new: the break before it too, which ended the last line.
void TConversationView::TellInserted(qint64 from) {
  if (!QAccessible::isActive()) return;
  const qint64 position = Index.CharacterOfOffset(from);
  const QString text = TextBetween(from, ShownEnd());
  if (position >= MostToldCharacters || text.isEmpty()) return;
  QAccessibleTextInsertEvent event(this, int(position), text);
  QAccessible::updateAccessibility(&event);
}

// The first arrival after a quiet while is drawn at the next turn of the event loop; those
// that follow it closely wait for the rest of the frame time, so a burst is drawn at most once
// a frame.
void TConversationView::ScheduleRefresh() {
  if (Refresh.isActive()) return;
  FollowOnRefresh = AtEnd();
  const qint64 since = SinceRefresh.isValid() ? SinceRefresh.elapsed() : RefreshMilliseconds;
  Refresh.start(int(std::max<qint64>(0, RefreshMilliseconds - since)));
}

void TConversationView::ShowNewLines() {
  SinceRefresh.start();
  if (FollowOnRefresh) return FollowTheEnd();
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
  TopStart = Index.LineCount() == 0 ? 0 : Index.LineAt(top).Start;
  Index.WrapLines(TopLine(), VisibleLines());
  KeepTopInPlace();
  viewport()->update();
}

// Counts changed above the first line in sight (estimated paragraphs were wrapped): the text
// in sight stays, and the scroll bar follows it.
void TConversationView::KeepTopInPlace() {
  UpdateScrollBar();
  const qint64 top = std::min(TopLine(), MaximumTop());
  if (Index.LineCount() > 0) TopStart = Index.LineAt(top).Start;
  const QScopedValueRollback placing(Placing, true);
  verticalScrollBar()->setValue(ScrollValueOfLine(top));
}

const char* TConversationView::Data() const {
  return Conversation->constData();
}

qint64 TConversationView::ShownEnd() const {
  return std::max<qint64>(Index.Indexed() - 2, 0);
}

// The width or the font has changed: lines are estimated anew and what is in sight is
// wrapped. The first line in sight stays in sight, and the end stays followed.
void TConversationView::Relayout() {
  const bool follow = AtEnd();
  const bool measure = !FontMeasured && Conversation->size() > 0;
  Index.SetLayout(measure ? MeasureFont() : Index.Advances(), AvailableWidth());
  Index.Append();
  if (follow || Index.LineCount() == 0) return FollowTheEnd();
  PlaceTop(Index.LineOfOffset(TopStart));
}

TLineIndex::TAdvances TConversationView::MeasureFont() {
  const QFontMetricsF metrics(font());
  TLineIndex::TAdvances advances;
  // A character's own advance, not a laid-out one-character text, which would cost a layout
  // per byte value at every start. Laid out, a soft hyphen where the line does not break and a
  // form feed draw nothing.
  for (int byte = 0; byte < 256; ++byte) {
    const QChar shown = FromCodePage(QByteArray(1, char(byte))).at(0);
    const bool drawsNothing = shown == QChar::SoftHyphen || shown == u'\f';
    advances[byte] =
        drawsNothing ? 0 : qRound64(metrics.horizontalAdvance(shown) * TLineIndex::AdvanceUnits);
  }
  // A tab reaches the next tab stop: at most this far.
  advances['\t'] = qRound64(QTextOption().tabStopDistance() * TLineIndex::AdvanceUnits);
  LineHeight = std::max(QFontMetrics(font()).lineSpacing(), 1);
  FontMeasured = true;
  return advances;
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
  if (Index.LineCount() == 0) return 1;
  return std::max(viewport()->height() / LineHeight, 1);
}

int TConversationView::AvailableWidth() const {
  return std::max(viewport()->width() - 2 * Margin, 1);
}

// The first line in sight is kept as its first byte: the numbers of the lines above it change
// as estimated paragraphs are wrapped, the text in sight does not.
qint64 TConversationView::TopLine() const {
  return Index.LineCount() == 0 ? 0 : Index.LineOfOffset(TopStart);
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

void TConversationView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const bool focused = hasFocus();
  CaretPlace = {};
  if (Index.LineCount() == 0) {
    if (focused) CaretPlace = QRect(Margin, 0, 1, QFontMetrics(font()).lineSpacing());
    if (CaretOn) painter.fillRect(CaretPlace, painter.pen().brush());
    return;
  }
  QTextCharFormat selected;
  selected.setBackground(palette().highlight());
  selected.setForeground(palette().highlightedText());
  const qint64 from = std::min(Anchor, Cursor);
  const qint64 to = std::max(Anchor, Cursor);
  // Only the lines that the frame redraws are drawn (a blink of the caret redraws its own);
  // the others keep what they had.
  const QRect redrawn = event->rect();
  std::vector<TDrawnLine> drawn;
  TLine line = Index.LineAt(TopLine());
  for (int y = 0; line.Start >= 0 && y < viewport()->height(); y += LineHeight) {
    const bool shown = y <= redrawn.bottom() && y + LineHeight > redrawn.top();
    const bool holdsCaret = focused && HoldsCursor(line);
    std::unique_ptr<QTextLayout> layout =
        shown || holdsCaret ? TakeLayout(line) : TakeKeptLayout(line);
    if (shown) {
      QList<QTextLayout::FormatRange> selections;
      if (to > line.Start && from < line.End) {
        const qint64 start = std::max(from, line.Start);
        const qint64 length = std::min(to, line.End) - start;
        selections.append({int(start - line.Start), int(length), selected});
      }
      layout->draw(&painter, QPointF(Margin, y), selections);
    }
    if (holdsCaret) {
      const int at = int(Cursor - line.Start);
      CaretPlace = QRect(Margin + qFloor(layout->lineAt(0).cursorToX(at)), y, 1, LineHeight);
      if (CaretOn && shown) layout->drawCursor(&painter, QPointF(Margin, y), at);
    }
    drawn.push_back({line.Start, line.End, std::move(layout)});
    line = Index.NextLine(line);
  }
  Drawn = std::move(drawn);
  // A line in sight was not wrapped yet (scrolled to before its paragraphs were): the scroll
  // bar takes the new count at the next frame.
  if (Index.TakeCountChanged()) ScheduleRefresh();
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
  if (Placing || Index.LineCount() == 0) return;
  QScrollBar& bar = *verticalScrollBar();
  if (bar.value() == bar.maximum()) return FollowTheEnd();
  if (std::abs(dy) <= VisibleLines()) return PlaceTop(Index.LineBeside(TopStart, -dy));
  PlaceTop(LineOfScrollValue(bar.value()));
}

QString TConversationView::Text() const {
  return TextBetween(0, ShownEnd());
}

QString TConversationView::ShownLine(qint64 line) const {
  if (Index.LineCount() == 0) return {};
  const TLine shown = Index.LineAt(line);
  return TextBetween(shown.Start, shown.End);
}

qreal TConversationView::ShownLineWidth(qint64 line) const {
  if (Index.LineCount() == 0) return 0;
  const std::unique_ptr<QTextLayout> layout = LaidOut(Index.LineAt(line));
  return layout->lineAt(0).horizontalAdvance();
}

QString TConversationView::SelectedText() const {
  return TextBetween(std::min(Anchor, Cursor), std::max(Anchor, Cursor));
}

QString TConversationView::TextBetween(qint64 from, qint64 to) const {
  QByteArray bytes = Conversation->mid(from, to - from);
  bytes.replace("\r\n", "\n").replace('\r', '\n');
  return FromCodePage(bytes);
}

qint64 TConversationView::CharacterCount() const {
  return Index.CharacterOfOffset(ShownEnd());
}

QString TConversationView::CharactersBetween(qint64 from, qint64 to) const {
  const qint64 count = CharacterCount();
  from = std::clamp<qint64>(from, 0, count);
  to = std::clamp<qint64>(to, from, count);
  return TextBetween(Index.OffsetOfCharacter(from), Index.OffsetOfCharacter(to));
}

TConversationView::TCharacters TConversationView::LineOfCharacter(qint64 character) const {
  if (Index.LineCount() == 0) return {0, 0};
  const qint64 offset = Index.OffsetOfCharacter(std::clamp<qint64>(character, 0, CharacterCount()));
  const TLine line = Index.LineAt(Index.LineOfOffset(offset));
  return {Index.CharacterOfOffset(line.Start), LineEndCharacter(line)};
}

TConversationView::TCharacters TConversationView::ParagraphOfCharacter(qint64 character) const {
  if (Index.LineCount() == 0) return {0, 0};
  const qint64 offset = Index.OffsetOfCharacter(std::clamp<qint64>(character, 0, CharacterCount()));
  TLine last = Index.LineAt(Index.LineOfOffset(offset));
  last.End = last.ParagraphEnd;
  return {Index.CharacterOfOffset(ParagraphStart(offset)), LineEndCharacter(last)};
}

// A line reaches the next one; the last of a paragraph takes its break, but for the last
// paragraph's, which is not shown.
qint64 TConversationView::LineEndCharacter(const TLine& line) const {
  if (line.End < line.ParagraphEnd) return Index.CharacterOfOffset(line.End);
  if (line.ParagraphEnd >= ShownEnd()) return CharacterCount();
  return Index.CharacterOfOffset(line.ParagraphEnd) + 1;
}

// Every line of the conversation ends with a CR LF, so each search back ends in the line
// before at the furthest.
qint64 TConversationView::ParagraphStart(qint64 offset) const {
  const auto lastBefore = [&](char byte) {
    const void* found = memrchr(Data(), byte, size_t(offset));
    return found ? static_cast<const char*>(found) - Data() + 1 : 0;
  };
  return std::max(lastBefore('\r'), lastBefore('\n'));
}

qint64 TConversationView::CursorCharacter() const {
  return Index.CharacterOfOffset(Cursor);
}

TConversationView::TCharacters TConversationView::SelectedCharacters() const {
  return {Index.CharacterOfOffset(std::min(Anchor, Cursor)),
          Index.CharacterOfOffset(std::max(Anchor, Cursor))};
}

void TConversationView::SelectCharacters(qint64 anchor, qint64 cursor) {
  const qint64 count = CharacterCount();
  Select(Index.OffsetOfCharacter(std::clamp<qint64>(anchor, 0, count)),
         Index.OffsetOfCharacter(std::clamp<qint64>(cursor, 0, count)));
}

QRect TConversationView::CharacterRect(qint64 character) const {
  if (Index.LineCount() == 0) return {};
  const qint64 offset = Index.OffsetOfCharacter(std::clamp<qint64>(character, 0, CharacterCount()));
  const qint64 number = Index.LineOfOffset(offset);
  const qint64 row = number - TopLine();
  if (row < 0 || row >= VisibleLines()) return {};
  const TLine line = Index.LineAt(number);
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

qint64 TConversationView::CharacterAt(const QPoint& point) const {
  return Index.CharacterOfOffset(OffsetAt(point));
}

void TConversationView::ShowCharacter(qint64 character) {
  ShowOffset(Index.OffsetOfCharacter(std::clamp<qint64>(character, 0, CharacterCount())));
}

void TConversationView::SelectAll() {
  Select(0, ShownEnd());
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
  // Without Shift a selection ends where the arrow points.
  const qint64 first = std::min(Anchor, Cursor);
  const qint64 last = std::max(Anchor, Cursor);
  switch (event->key()) {
    case Qt::Key_Left:
      if (whole) return MoveCursor(WordLeft(Cursor), extend);
      if (!extend && HasSelection()) return MoveCursor(first, false);
      return MoveCursor(StepLeft(Cursor), extend);
    case Qt::Key_Right:
      if (whole) return MoveCursor(WordRight(Cursor), extend);
      if (!extend && HasSelection()) return MoveCursor(last, false);
      return MoveCursor(StepRight(Cursor), extend);
    case Qt::Key_Up:
      return MoveCursorByLines(-1, extend);
    case Qt::Key_Down:
      return MoveCursorByLines(1, extend);
    case Qt::Key_PageUp:
      return MoveCursorByPage(-1, extend);
    case Qt::Key_PageDown:
      return MoveCursorByPage(1, extend);
    case Qt::Key_Home:
      if (whole) return MoveCursor(0, extend);
      // An empty conversation has no line to go to the start or end of.
      if (Index.LineCount() == 0) break;
      return MoveCursor(Index.LineAt(Index.LineOfOffset(Cursor)).Start, extend);
    case Qt::Key_End:
      if (whole) return MoveCursor(ShownEnd(), extend);
      if (Index.LineCount() == 0) break;
      return MoveCursor(Index.LineAt(Index.LineOfOffset(Cursor)).End, extend);
    default:
      break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

namespace {

// A word is a run of the code page's letters and digits; a word move reads no further than
// this, so a run without blanks of any length costs no more.
constexpr qint64 WordReach = 4096;

bool IsWordByte(char byte) {
  static const std::array<bool, 256> Letters = [] {
    std::array<bool, 256> letters{};
    for (int code = 0; code < 256; ++code) {
      letters[code] = FromCodePage(QByteArray(1, char(code))).at(0).isLetterOrNumber();
    }
    return letters;
  }();
  return Letters[static_cast<unsigned char>(byte)];
}

}  // namespace

// To the start of the word the offset is in or after, as text views move on Ctrl+Left.
qint64 TConversationView::WordLeft(qint64 offset) const {
  const qint64 limit = std::max<qint64>(offset - WordReach, 0);
  qint64 at = offset;
  while (at > limit && !IsWordByte(Data()[at - 1])) --at;
  while (at > limit && IsWordByte(Data()[at - 1])) --at;
  return at;
}

// To the start of the next word, as text views move on Ctrl+Right; the end after the last.
qint64 TConversationView::WordRight(qint64 offset) const {
  const qint64 limit = std::min(offset + WordReach, ShownEnd());
  qint64 at = offset;
  while (at < limit && IsWordByte(Data()[at])) ++at;
  while (at < limit && !IsWordByte(Data()[at])) ++at;
  return at;
}

// A CR LF is one step.
qint64 TConversationView::StepLeft(qint64 offset) const {
  const bool crLf = offset >= 2 && Data()[offset - 1] == '\n' && Data()[offset - 2] == '\r';
  return offset - (crLf ? 2 : 1);
}

qint64 TConversationView::StepRight(qint64 offset) const {
  const bool crLf =
      offset + 1 < Index.Indexed() && Data()[offset] == '\r' && Data()[offset + 1] == '\n';
  return offset + (crLf ? 2 : 1);
}

void TConversationView::MoveCursor(qint64 offset, bool extend) {
  const qint64 to = std::clamp<qint64>(offset, 0, ShownEnd());
  Select(extend ? Anchor : to, to);
  ShowCursor();
}

void TConversationView::Select(qint64 anchor, qint64 cursor) {
  const qint64 anchorBefore = std::exchange(Anchor, std::clamp<qint64>(anchor, 0, ShownEnd()));
  const qint64 cursorBefore = std::exchange(Cursor, std::clamp<qint64>(cursor, 0, ShownEnd()));
  RestartCaret();
  viewport()->update();
  TellMoved(anchorBefore, cursorBefore);
}

void TConversationView::TellMoved(qint64 anchorBefore, qint64 cursorBefore) {
  if (!QAccessible::isActive()) return;
  if (Cursor != cursorBefore) {
    QAccessibleTextCursorEvent moved(this, int(std::min(CursorCharacter(), MostToldCharacters)));
    QAccessible::updateAccessibility(&moved);
  }
  const bool selectedBefore = anchorBefore != cursorBefore;
  const bool sameSelection = std::minmax(anchorBefore, cursorBefore) == std::minmax(Anchor, Cursor);
  if ((selectedBefore || HasSelection()) && !sameSelection) {
    const TCharacters selected = SelectedCharacters();
    QAccessibleTextSelectionEvent changed(this, int(std::min(selected.Start, MostToldCharacters)),
                                          int(std::min(selected.End, MostToldCharacters)));
    QAccessible::updateAccessibility(&changed);
  }
}

// Up and down keep the cursor's place across the line as near as the text allows.
void TConversationView::MoveCursorByLines(qint64 lines, bool extend) {
  if (Index.LineCount() == 0) return;
  const qint64 to = Index.LineBeside(Cursor, lines);
  const TLine line = Index.LineAt(Index.LineOfOffset(Cursor));
  const std::unique_ptr<QTextLayout> layout = LaidOut(line);
  const qreal x = layout->lineAt(0).cursorToX(int(Cursor - line.Start));
  const TLine target = Index.LineAt(to);
  const std::unique_ptr<QTextLayout> targetLayout = LaidOut(target);
  MoveCursor(target.Start + targetLayout->lineAt(0).xToCursor(x), extend);
}

// A page keeps the cursor where it was in sight, the text moving under it.
void TConversationView::MoveCursorByPage(int direction, bool extend) {
  if (Index.LineCount() == 0) return;
  const qint64 row = Index.LineOfOffset(Cursor) - TopLine();
  MoveCursorByLines(qint64(direction) * VisibleLines(), extend);
  if (row >= 0 && row < VisibleLines()) PlaceTop(Index.LineBeside(Cursor, -row));
}

void TConversationView::ShowCursor() {
  ShowOffset(Cursor);
}

void TConversationView::ShowOffset(qint64 offset) {
  if (Index.LineCount() == 0) return;
  const qint64 line = Index.LineOfOffset(offset);
  if (line < TopLine()) {
    PlaceTop(line);
  } else if (line >= TopLine() + VisibleLines()) {
    PlaceTop(Index.LineBeside(offset, 1 - VisibleLines()));
  }
}

// The cursor at a wrap is at the start of the line below; at a paragraph's end, on its last line.
bool TConversationView::HoldsCursor(const TLine& line) const {
  return Cursor >= line.Start &&
         (Cursor < line.End || (Cursor == line.End && line.End == line.ParagraphEnd));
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

qint64 TConversationView::OffsetAt(const QPoint& point) const {
  if (Index.LineCount() == 0) return 0;
  const qint64 row = point.y() < 0 ? -1 : point.y() / LineHeight;
  const qint64 index = TopLine() + row;
  if (index >= Index.LineCount()) return ShownEnd();
  const TLine line = Index.LineAt(index);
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
    Relayout();
  }
  // The desktop's palette reaches the view as a change of its own palette.
  const bool paletteChanged =
      event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange;
  if (paletteChanged && !ApplyingColours) ApplyColours();
}

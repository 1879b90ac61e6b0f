#include "TitleBar.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

#include "CaptionSurface.h"
#include "WaylandGlobals.h"

namespace {

// How far along an edge from its corner a press resizes both ways.
constexpr int CornerLength = 16;
constexpr int ButtonSize = 24;
constexpr int ButtonSpacing = 2;
constexpr int RightMargin = 8;
constexpr int IconSize = 22;
constexpr int Gap = 5;

// The edges a press at the point of the window's frame resizes: those it lies on, and near a
// corner the other one too.
Qt::Edges EdgesAt(QPoint point, QSize window) {
  Qt::Edges edges;
  const auto mark = [&](bool within, Qt::Edge edge) {
    if (within) edges |= edge;
  };
  mark(point.x() < TTitleBar::EdgeWidth, Qt::LeftEdge);
  mark(point.x() >= window.width() - TTitleBar::EdgeWidth, Qt::RightEdge);
  mark(point.y() < TTitleBar::EdgeWidth, Qt::TopEdge);
  mark(point.y() >= window.height() - TTitleBar::EdgeWidth, Qt::BottomEdge);
  if (!edges) return edges;
  mark(point.x() < CornerLength, Qt::LeftEdge);
  mark(point.x() >= window.width() - CornerLength, Qt::RightEdge);
  mark(point.y() < CornerLength, Qt::TopEdge);
  mark(point.y() >= window.height() - CornerLength, Qt::BottomEdge);
  return edges;
}

Qt::CursorShape CursorFor(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    const bool falling = (edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  if (horizontal) return Qt::SizeHorCursor;
  return vertical ? Qt::SizeVerCursor : Qt::ArrowCursor;
}

// A window whose size is fixed can neither be resized nor maximised.
bool SizeIsFixed(const QWidget& window) {
  return window.minimumSize() == window.maximumSize();
}

bool Resizable(const QWidget& window) {
  return !SizeIsFixed(window) && !window.isMaximized();
}

// Shows the cursor of the edges under the pointer, and resizes the window from a press there.
// Returns whether the press was on an edge.
bool HandleEdge(QWidget& window, QWidget& area, QMouseEvent& event) {
  const Qt::Edges edges =
      Resizable(window) ? EdgesAt(area.mapTo(&window, event.position().toPoint()), window.size())
                        : Qt::Edges();
  if (event.type() == QEvent::MouseMove) {
    area.setCursor(CursorFor(edges));
    return false;
  }
  if (!edges || event.button() != Qt::LeftButton || !window.windowHandle()) return false;
  window.windowHandle()->startSystemResize(edges);
  return true;
}

// One of the thin edges beside and below the window's content.
class TResizeEdge : public QWidget {
 public:
  explicit TResizeEdge(QWidget& window) : QWidget(&window), Window(window) {
    setMouseTracking(true);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override { HandleEdge(Window, *this, *event); }
  void mousePressEvent(QMouseEvent* event) override { HandleEdge(Window, *this, *event); }

 private:
  QWidget& Window;
};

// A bound grown by the frame; no bound stays none.
int Grown(int bound, int added) {
  return bound < QWIDGETSIZE_MAX ? bound + added : bound;
}

QToolButton* NewButton(QWidget& bar, QStyle::StandardPixmap picture, const QString& name) {
  auto* button = new QToolButton(&bar);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setIcon(bar.style()->standardIcon(picture));
  button->setAccessibleName(name);
  button->setToolTip(name);
  button->resize(ButtonSize, ButtonSize);
  return button;
}

}  // namespace

bool TTitleBar::AddTo(QWidget& window) {
  const TWaylandGlobals* globals = WaylandGlobals();
  // A user who asked Qt for no frames at all gets none of ours either, and a window made
  // frameless on purpose keeps its looks.
  if (!globals || globals->OffersFrames ||
      qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION") ||
      window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
    return false;
  }
  // Qt drops the frameless hint from customised flags; the hints mean nothing without a frame.
  window.setWindowFlags((window.windowFlags() & ~Qt::CustomizeWindowHint) |
                        Qt::FramelessWindowHint);
  const QMargins frame(EdgeWidth, Height, EdgeWidth, EdgeWidth);
  const QSize added(frame.left() + frame.right(), frame.top() + frame.bottom());
  window.setContentsMargins(frame);
  // Margins move only what a layout places; designed windows place their controls themselves.
  if (!window.layout()) {
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isWindow()) child->move(child->pos() + QPoint(frame.left(), frame.top()));
    }
  }
  // The size as it was: a larger minimum grows the window by itself. The maximum first, so
  // that a fixed size never has its minimum above its maximum.
  const QSize size = window.size();
  window.setMaximumSize(Grown(window.maximumWidth(), added.width()),
                        Grown(window.maximumHeight(), added.height()));
  window.setMinimumSize(window.minimumSize() + added);
  window.resize(size + added);
  new TTitleBar(window);
  return true;
}

TTitleBar::TTitleBar(QWidget& window) : QWidget(&window), Window(window) {
  setObjectName(QStringLiteral("TitleBar"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  // The desktop's font rather than the window's designed one, which the content keeps.
  QFont caption = QApplication::font();
  caption.setFamilies(caption.families());
  caption.setPointSizeF(caption.pointSizeF());
  caption.setBold(true);
  setFont(caption);
  Minimise = NewButton(*this, QStyle::SP_TitleBarMinButton, QStringLiteral("Minimise"));
  Maximise = NewButton(*this, QStyle::SP_TitleBarMaxButton, QStringLiteral("Maximise"));
  Close = NewButton(*this, QStyle::SP_TitleBarCloseButton, QStringLiteral("Close"));
  connect(Minimise, &QToolButton::clicked, this, [this] { Window.showMinimized(); });
  connect(Maximise, &QToolButton::clicked, this, [this] { ToggleMaximised(); });
  connect(Close, &QToolButton::clicked, this, [this] { Window.close(); });
  for (int i = 0; i < 3; ++i) Edges.append(new TResizeEdge(window));
  Window.installEventFilter(this);
  Caption = Window.windowTitle();
  Icon = Window.windowIcon();
  PlaceEdges();
  ShowWindowState();
}

QRect TTitleBar::CaptionRect() const {
  const int left = EdgeWidth + Gap + IconSize + Gap;
  return {left, 0, std::max(Minimise->x() - Gap - left, 0), Height};
}

void TTitleBar::ToggleMaximised() {
  if (Window.isMaximized()) {
    Window.showNormal();
  } else if (!SizeIsFixed(Window)) {
    Window.showMaximized();
  }
}

void TTitleBar::ShowWindowState() {
  const bool maximised = Window.isMaximized();
  Maximise->setVisible(!SizeIsFixed(Window));
  Maximise->setIcon(style()->standardIcon(maximised ? QStyle::SP_TitleBarNormalButton
                                                    : QStyle::SP_TitleBarMaxButton));
  const QString name = maximised ? QStringLiteral("Restore") : QStringLiteral("Maximise");
  Maximise->setAccessibleName(name);
  Maximise->setToolTip(name);
  PlaceButtons();
}

void TTitleBar::PlaceEdges() {
  const QRect all = Window.rect();
  setGeometry(0, 0, all.width(), Height);
  const int side = all.height() - Height;
  Edges[0]->setGeometry(0, Height, EdgeWidth, side);
  Edges[1]->setGeometry(all.width() - EdgeWidth, Height, EdgeWidth, side);
  Edges[2]->setGeometry(EdgeWidth, all.height() - EdgeWidth, all.width() - 2 * EdgeWidth,
                        EdgeWidth);
}

bool TTitleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &Window) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::Show: {
      // As Qt gives it to the compositor: a literal "[*]" is written twice in the title.
      const QString caption =
          Window.windowHandle() ? Window.windowHandle()->title() : Window.windowTitle();
      if (caption != Caption) {
        Caption = caption;
        ShowCaption();
      }
      break;
    }
    case QEvent::Hide:
      Surface.Detach();
      break;
    case QEvent::WindowIconChange:
      Icon = Window.windowIcon();
      update();
      break;
    // A box takes its fixed size when it shows: ShowToParent comes after its own show.
    case QEvent::ShowToParent:
    case QEvent::WindowStateChange:
      ShowWindowState();
      update();
      break;
    case QEvent::ActivationChange:
      update();
      ShowCaption();
      break;
    case QEvent::Resize:
      PlaceEdges();
      ShowCaption();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TTitleBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  const QRect icon(EdgeWidth + Gap, (Height - IconSize) / 2, IconSize, IconSize);
  if (event->rect().intersects(icon)) Icon.paint(&painter, icon);
  const QRect caption = CaptionRect();
  if (event->rect().intersects(caption)) PaintCaption(painter, caption);
}

// One line, cut at the rectangle's edges: eliding it would lay the text out twice at every
// step of the scrolling title.
void TTitleBar::PaintCaption(QPainter& painter, const QRect& caption) const {
  painter.fillRect(caption, palette().color(QPalette::Window));
  painter.setPen(palette().color(Window.isActiveWindow() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
  painter.setFont(font());
  painter.setClipRect(caption);
  painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, Caption);
}

// On a surface of its own where the platform has them; else a repaint of the rectangle.
void TTitleBar::ShowCaption() {
  const QRect caption = CaptionRect();
  const auto paint = [this](QPainter& painter, const QRect& rect) { PaintCaption(painter, rect); };
  QWindow* handle = Window.windowHandle();
  if (!handle || Surface.Show(*handle, caption, paint) != TCaptionSurface::TShown::Shown) {
    update(caption);
  }
}

void TTitleBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceButtons();
}

void TTitleBar::PlaceButtons() {
  int right = width() - RightMargin;
  for (QToolButton* button : {Close, Maximise, Minimise}) {
    if (button->isHidden()) continue;
    right -= ButtonSize;
    button->move(right, (Height - ButtonSize) / 2);
    right -= ButtonSpacing;
  }
}

void TTitleBar::mouseMoveEvent(QMouseEvent* event) {
  HandleEdge(Window, *this, *event);
}

void TTitleBar::mousePressEvent(QMouseEvent* event) {
  if (HandleEdge(Window, *this, *event)) return;
  if (event->button() == Qt::LeftButton && Window.windowHandle()) {
    Window.windowHandle()->startSystemMove();
  }
}

void TTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ToggleMaximised();
}

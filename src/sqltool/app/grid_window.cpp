/*
 * Shows a TableList as a grid in its own top-level window and turns menu actions, keys, scroll
 * bars and mouse clicks into TableList scroll and selection calls. TableListWindow holds the menu
 * and forwards to the list and to GridView. GridView paints headings, rows, row markers and status
 * boxes from a GridLayout computed from its size and text height, and placeBars sets both scroll
 * bars from the list's current position after each change. Both classes hold a raw TableList
 * pointer that detach sets to null; every handler checks it, and after detach only the background
 * and grooves are painted.
 */
#include "sqltool/app/grid_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <algorithm>
#include <memory>

namespace kestrel {

namespace {

const QColor kLightGrey(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);
const QColor kSelection(255, 255, 0);

// The dark top and left edges with white right and bottom edges give a sunken look; raisedFrame
// swaps the two colours.
void sunkenFrame(QPainter& painter, int left, int top, int right, int bottom) {
  painter.setPen(kDarkGrey);
  painter.drawLine(left, top, right, top);
  painter.drawLine(left, top, left, bottom);
  painter.setPen(Qt::white);
  painter.drawLine(right, top, right, bottom);
  painter.drawLine(left, bottom, right, bottom);
}

void raisedFrame(QPainter& painter, int left, int top, int right, int bottom) {
  painter.setPen(Qt::white);
  painter.drawLine(left, top, right, top);
  painter.drawLine(left, top, left, bottom);
  painter.setPen(kDarkGrey);
  painter.drawLine(right, top, right, bottom);
  painter.drawLine(left, bottom, right, bottom);
}

// Two lines three pixels apart, dark above and white below, drawn across the whole width.
void groove(QPainter& painter, int y, int width) {
  painter.setPen(kDarkGrey);
  painter.drawLine(0, y + 1, width, y + 1);
  painter.setPen(Qt::white);
  painter.drawLine(0, y + 4, width, y + 4);
}

}  // namespace

// Caches the advance of each ASCII character once; codes below 32 count as zero width. The
// returned function adds cached advances byte by byte, so "ab" measures advance('a') +
// advance('b'). At the first byte of 128 or more it measures the whole text as UTF-8 through
// QFontMetrics instead. The metrics and table are shared_ptrs captured by the function, so they
// live as long as any copy of it.
TextWidth TableListWindow::fontMeasure(const QFont& font) {
  auto metrics = std::make_shared<QFontMetrics>(font);
  auto advances = std::make_shared<std::array<int, 128>>();
  for (int ch = 0; ch < 128; ++ch)
    (*advances)[ch] = ch >= 32 ? metrics->horizontalAdvance(QChar(ch)) : 0;
  return [metrics, advances](std::string_view text) {
    int width = 0;
    for (unsigned char ch : text) {
      if (ch >= 128) return metrics->horizontalAdvance(QString::fromUtf8(text.data(), text.size()));
      width += (*advances)[ch];
    }
    return width;
  };
}

// Every row is deselected when a grid opens on the list. owner_ is where the focus goes when this
// window closes.
TableListWindow::TableListWindow(TableList& list, QWidget* owner, QWidget* parent)
    : QMainWindow(parent, Qt::Window), list_(&list), owner_(owner) {
  setObjectName("gridWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(list.title()));
  list.deselectAll();
  view_ = new GridView(list, this);
  view_->setObjectName("gridView");
  setCentralWidget(view_);

  QMenu* file = menuBar()->addMenu("&File");
  QAction* selectAll = file->addAction("&Select all");
  selectAll->setObjectName("selectAllAction");
  QAction* deselectAll = file->addAction("D&eselect all");
  deselectAll->setObjectName("deselectAllAction");
  QAction* copy = file->addAction("Co&py selected rows");
  copy->setObjectName("copySelectedAction");
  copy->setShortcut(QKeySequence::Copy);
  QAction* stop = file->addAction("S&top reading rows");
  stop->setObjectName("stopReadingAction");
  // Escape does not act on the list itself; it only emits stopRequested for the connection window
  // to handle.
  stop->setShortcut(Qt::Key_Escape);
  file->addSeparator();
  QAction* close = file->addAction("&Close");
  close->setObjectName("closeAction");

  // Each action checks list_, since the window may outlive the table it was built for.
  connect(selectAll, &QAction::triggered, this, [this] {
    if (!list_) return;
    list_->selectAll();
    refresh();
  });
  connect(deselectAll, &QAction::triggered, this, [this] {
    if (!list_) return;
    list_->deselectAll();
    refresh();
  });
  connect(copy, &QAction::triggered, this, [this] {
    if (list_)
      QApplication::clipboard()->setText(QString::fromStdString(list_->selectedRowsText()));
  });
  connect(stop, &QAction::triggered, this, &TableListWindow::stopRequested);
  connect(close, &QAction::triggered, this, &QWidget::close);
  resize(640, 400);
}

TableListWindow::~TableListWindow() = default;

// Bars are re-placed first so their ranges include rows added since the last refresh.
void TableListWindow::refresh() {
  view_->placeBars();
  view_->update();
}

// Drops the list in both window and view before closing. The window deletes itself on close.
void TableListWindow::detach() {
  list_ = nullptr;
  view_->detach();
  close();
}

// The focus goes back to the dialog or window that opened the grid.
void TableListWindow::closeEvent(QCloseEvent* event) {
  if (owner_) owner_->setFocus();
  event->accept();
}

GridView::GridView(TableList& list, QWidget* parent)
    : QWidget(parent),
      list_(&list),
      vertical_(new QScrollBar(Qt::Vertical, this)),
      horizontal_(new QScrollBar(Qt::Horizontal, this)) {
  vertical_->setObjectName("verticalScrollBar");
  horizontal_->setObjectName("horizontalScrollBar");
  // Placeholder geometry until the first resize calls placeBars.
  vertical_->setGeometry(0, 0, 40, 40);
  horizontal_->setGeometry(0, 0, 40, 40);
  // Only released thumbs move the table; tracking is ignored.
  vertical_->setTracking(false);
  horizontal_->setTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  // Taken once from the widget's font; every GridLayout uses it.
  textHeight_ = QFontMetrics(font()).height();
  // Arrow and trough clicks come through actionTriggered; thumb drags are handled only on release,
  // below.
  connect(vertical_, &QScrollBar::actionTriggered, this, [this](int a) { onBar(true, a); });
  connect(horizontal_, &QScrollBar::actionTriggered, this, [this](int a) { onBar(false, a); });
  // The list scrolls to where the thumb was released. placeBars then sets the bar to the position
  // the list actually took.
  connect(vertical_, &QScrollBar::sliderReleased, this, [this] {
    if (list_ &&
        list_->scrollRows(ScrollAction::Position, gridLayout(), vertical_->sliderPosition()))
      update();
    placeBars();
  });
  connect(horizontal_, &QScrollBar::sliderReleased, this, [this] {
    if (list_ &&
        list_->scrollColumns(ScrollAction::Position, gridLayout(), horizontal_->sliderPosition()))
      update();
    placeBars();
  });
}

GridLayout GridView::gridLayout() const {
  return GridLayout::compute(width(), height(), textHeight_);
}

// The vertical bar runs beside the rows, from the first row down to the table bottom, and the
// horizontal bar runs under the table. While both are blocked, setting ranges and values emits
// nothing. The vertical range is 1 to the row count, capped at INT32_MAX and at least 1, so an
// empty list gives 1..1. The horizontal value is firstColumn + 1, turning the 0-based column into
// the bar's 1-based scale.
void GridView::placeBars() {
  GridLayout layout = gridLayout();
  vertical_->setGeometry(layout.tableRight, layout.firstRowY, layout.scrollBar,
                         std::max(layout.tableBottom - layout.firstRowY, 0));
  horizontal_->setGeometry(0, layout.tableBottom, width() - layout.scrollBar - 1, layout.scrollBar);
  const QSignalBlocker blockVertical(vertical_);
  const QSignalBlocker blockHorizontal(horizontal_);
  size_t rows = list_ ? list_->rowCount() : 0;
  size_t columns = list_ ? list_->columnCount() : 0;
  vertical_->setRange(1, static_cast<int>(std::max<size_t>(std::min<size_t>(rows, INT32_MAX), 1)));
  vertical_->setPageStep(std::max(layout.pageRows(), 1));
  vertical_->setValue(list_ ? static_cast<int>(list_->firstNumber()) : 1);
  horizontal_->setRange(1, static_cast<int>(std::max<size_t>(columns, 1)));
  horizontal_->setValue(list_ ? static_cast<int>(list_->firstColumn() + 1) : 1);
}

// Other actions, such as slider moves, are ignored here because tracking is off and the release
// handler does the moving.
void GridView::onBar(bool vertical, int action) {
  if (!list_) return;
  ScrollAction scroll;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      scroll = ScrollAction::LineBack;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      scroll = ScrollAction::LineForward;
      break;
    case QAbstractSlider::SliderPageStepSub:
      scroll = ScrollAction::PageBack;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      scroll = ScrollAction::PageForward;
      break;
    case QAbstractSlider::SliderToMinimum:
      scroll = ScrollAction::First;
      break;
    case QAbstractSlider::SliderToMaximum:
      scroll = ScrollAction::Last;
      break;
    default:
      return;
  }
  bool changed = vertical ? list_->scrollRows(scroll, gridLayout())
                          : list_->scrollColumns(scroll, gridLayout());
  if (changed) update();
  // The bar moved itself; it follows the table's position once the action
  // is done.
  QMetaObject::invokeMethod(this, &GridView::placeBars, Qt::QueuedConnection);
}

// A new size changes the layout, so the bars are placed and ranged again.
void GridView::resizeEvent(QResizeEvent*) { placeBars(); }

// Fills rows y+1 to y+h+1. The text is clipped to the cell (w wide, h+4 high) and drawn in a much
// wider rectangle, so the clip cuts long text at the cell's edge. Empty text skips drawing; framed
// adds a sunken border.
void GridView::drawCell(QPainter& painter, int x, int y, int w, const QString& text,
                        const QColor& background, const QColor& foreground, bool framed) const {
  const int h = textHeight_;
  const int r = h + 4;
  painter.fillRect(QRect(QPoint(x, y + 1), QPoint(x + w - 1, y + h + 1)), background);
  if (!text.isEmpty()) {
    painter.save();
    painter.setClipRect(QRect(x, y, w, r));
    painter.setPen(foreground);
    painter.drawText(QRect(x + 2, y, w + 1000, r),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter.restore();
  }
  if (framed) sunkenFrame(painter, x, y, x + w - 1, y + h + 1);
}

// The background and the grooves under the headings and above the status line are drawn even after
// detach.
void GridView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kLightGrey);
  const GridLayout layout = gridLayout();
  const int r = layout.rowHeight;
  const int h = textHeight_;
  groove(painter, r, width());
  groove(painter, layout.statusGrooveY, width());
  if (!list_) return;
  TableList& list = *list_;

  // Status line: counters from the right, the status text in what is left.
  QFontMetrics metrics(font());
  // statusBoxes lays out the boxes in the widget width using this measure, which always goes
  // through QFontMetrics on UTF-8.
  const std::vector<StatusBox> boxes = list.statusBoxes(width(), [&metrics](std::string_view text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text.data(), int(text.size())));
  });
  // The last box gets black text and the others dark grey.
  for (size_t i = 0; i < boxes.size(); ++i)
    drawCell(painter, boxes[i].x, layout.statusBoxY, boxes[i].width,
             QString::fromStdString(boxes[i].text), kLightGrey,
             i + 1 < boxes.size() ? kDarkGrey : QColor(Qt::black), true);

  // Headings and rows: only the columns that start left of the table's
  // right edge and the rows above its bottom.
  const auto& placed = list.placeColumns(layout);
  // Headings are drawn white on dark grey at y=1, in the placed columns only.
  for (const auto& column : placed)
    drawCell(painter, column.x, 1, column.width,
             QString::fromStdString(list.columnTitle(column.column)), kDarkGrey, Qt::white, false);
  // The row lines end at the right edge of the drawn columns, but never beyond the table's right
  // edge.
  const int xE = list.drawnRight(layout);
  // Rows are drawn from the list's top row, one row height apart, while a row starts at or above
  // the table bottom and rows remain.
  for (size_t row = list.topRow(), y = layout.firstRowY;
       row < list.rowCount() && static_cast<int>(y) <= layout.tableBottom; ++row, y += r) {
    const int top = static_cast<int>(y);
    const int m = layout.markerWidth;
    const int x0 = 2;
    // A selected row gets a raised marker with a yellow right arrow. For example, with h=15 and
    // m=20: e=6, gx=12, tip=17, l=2, q=5, half=7. The shaft runs from y+7 to y+10 between x 6 and
    // 12, and the head spans y+2 to y+14 with its tip at (17, y+7).
    if (list.isSelected(row)) {
      raisedFrame(painter, x0, top, x0 + m - 1, top + h + 1);
      const int e = x0 + m / 5, gx = x0 + m / 2, tip = x0 + m - m / 5 - 1;
      const int l = h / 6, q = h / 3, half = h / 2;
      QPolygon arrow;
      arrow << QPoint(e, top + l + q) << QPoint(gx, top + l + q) << QPoint(gx, top + l)
            << QPoint(tip, top + half) << QPoint(gx, top + l + half + q)
            << QPoint(gx, top + half + q - l) << QPoint(e, top + half + q - l);
      painter.setPen(kSelection);
      painter.setBrush(kSelection);
      painter.drawPolygon(arrow);
      painter.setBrush(Qt::NoBrush);
    } else {
      // An unselected row's marker is an empty sunken box.
      sunkenFrame(painter, x0, top, x0 + m - 1, top + h + 1);
    }
    for (const auto& column : placed) {
      std::string_view text = list.cell(row, column.column);
      drawCell(painter, column.x, top, column.width,
               QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), kLightGrey,
               Qt::black, false);
    }
    painter.setPen(kDarkGrey);
    painter.drawLine(layout.cellsLeft, top + r - 1, std::min(layout.tableRight, xE), top + r - 1);
  }
}

// Up, Down, PageUp, PageDown, Home and End scroll rows; Left and Right scroll columns. Any other
// key, and every key after detach, goes to QWidget. The bars and the view are updated only when
// the position changed.
void GridView::keyPressEvent(QKeyEvent* event) {
  if (!list_) return QWidget::keyPressEvent(event);
  const GridLayout layout = gridLayout();
  bool changed = false;
  switch (event->key()) {
    case Qt::Key_Up:
      changed = list_->scrollRows(ScrollAction::LineBack, layout);
      break;
    case Qt::Key_Down:
      changed = list_->scrollRows(ScrollAction::LineForward, layout);
      break;
    case Qt::Key_PageUp:
      changed = list_->scrollRows(ScrollAction::PageBack, layout);
      break;
    case Qt::Key_PageDown:
      changed = list_->scrollRows(ScrollAction::PageForward, layout);
      break;
    case Qt::Key_Home:
      changed = list_->scrollRows(ScrollAction::First, layout);
      break;
    case Qt::Key_End:
      changed = list_->scrollRows(ScrollAction::Last, layout);
      break;
    case Qt::Key_Left:
      changed = list_->scrollColumns(ScrollAction::LineBack, layout);
      break;
    case Qt::Key_Right:
      changed = list_->scrollColumns(ScrollAction::LineForward, layout);
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  if (changed) {
    placeBars();
    update();
  }
}

// rowAt maps the point to a row or to none. Only the clicked row's marker strip and the status
// area below its groove are repainted.
void GridView::toggleAt(QPoint position) {
  if (!list_) return;
  const GridLayout layout = gridLayout();
  std::optional<size_t> row = list_->rowAt(layout, position.x(), position.y());
  if (!row) return;
  list_->toggleSelected(*row);
  // For example, with firstRowY 24, rowHeight 19, row 12 and top row 10: y = 24 + 2 × 19 = 62. The
  // repaint starts one pixel higher to cover the frame.
  const int y = layout.firstRowY + static_cast<int>(*row - list_->topRow()) * layout.rowHeight;
  update(QRect(0, y - 1, layout.cellsLeft, layout.rowHeight + 1));
  update(QRect(0, layout.statusGrooveY, width(), height() - layout.statusGrooveY));
}

void GridView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) toggleAt(event->position().toPoint());
  setFocus();
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so toggling
// here makes each of two quick clicks count.
void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) toggleAt(event->position().toPoint());
}

}  // namespace kestrel

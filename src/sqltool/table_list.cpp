/*
 * Holds a result grid's columns, rows, selection and scroll position, and works out the window
 * geometry for drawing it. Rows are appended as packed text: each row's cells go one after another
 * into a shared block, with the row's start in rowStart_ and each cell's length in cellLength_.
 * cell() finds a cell again by adding up the lengths before it. placeColumns must run at each
 * paint before scrollColumns pages forward or rowAt tests x, because both read the placed_ it
 * leaves behind.
 */
#include "sqltool/table_list.h"

#include <algorithm>

namespace kestrel {

// Example: textHeight 16, width 400, height 300 gives rowHeight 20, scrollBar 15, firstRowY 27,
// statusGrooveY 275, statusBoxY 281, tableRight 384, tableBottom 259 and cellsLeft 24.
GridLayout GridLayout::compute(int width, int height, int textHeight) {
  GridLayout layout;
  layout.rowHeight = textHeight + 4;
  layout.scrollBar = layout.rowHeight * 3 / 4;
  layout.firstRowY = textHeight + 11;
  layout.statusGrooveY = height - layout.rowHeight - 5;
  layout.statusBoxY = layout.statusGrooveY + 6;
  layout.tableRight = width - layout.scrollBar - 1;
  layout.tableBottom = layout.statusGrooveY - layout.scrollBar - 1;
  layout.markerWidth = layout.rowHeight;
  layout.cellsLeft = layout.rowHeight + 2 * kGap;
  return layout;
}

int GridLayout::pageRows() const {
  // Only whole rows count, so with the example layout (259 - 27) / 20 = 11.6 gives 11. A zero row
  // height yields 0 instead of dividing by zero.
  return rowHeight > 0 ? (tableBottom - firstRowY) / rowHeight : 0;
}

// An empty measure function is allowed and leaves every column at its starting width.
TableList::TableList(std::string title, TextWidth measure)
    : title_(title.empty() ? "Table" : std::move(title)), measure_(std::move(measure)) {}

void TableList::measure(Column& column, std::string_view text) {
  if (!measure_ || text.empty()) return;
  // Widths only grow: a column ends up as wide as the widest text ever measured in it, its title
  // included.
  column.measuredWidth = std::max(column.measuredWidth, measure_(text));
}

void TableList::addColumn(const std::string& title) {
  // Rows added before a column would lack its cells; the document adds every
  // column before the first row.
  if (rowCount()) return;
  // A new column starts with measuredWidth 1 and is then widened to its title.
  columns_.push_back({title});
  measure(columns_.back(), title);
}

void TableList::addRow(const std::vector<std::string>& cells) {
  addRow(cells.data(), cells.size());
}

void TableList::addRow(const std::string* cells, size_t count) {
  auto textOf = [&](size_t column) {
    std::string_view text;
    if (column < count) text = cells[column];
    // Each cell is cut to at most 0xffff bytes so that its length fits the uint16_t kept in
    // cellLength_.
    return text.substr(0, 0xffff);
  };
  size_t length = 0;
  // The whole row's length is summed first because a row must fit entirely into one block.
  for (size_t column = 0; column < columns_.size(); ++column) length += textOf(column).size();
  // A new block is opened only when the current one's reserved space cannot take the row. Because
  // a block never grows past its capacity, its data never moves to a new buffer. A row longer than
  // kBlockSize gets a block reserved to its own length.
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < length) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockSize, length));
  }
  std::string& block = blocks_.back();
  // Packs the block index into the high 32 bits and the byte offset into the low 32. For example,
  // block 1 at offset 100 gives (1 << 32) | 100.
  rowStart_.push_back((uint64_t{blocks_.size() - 1} << 32) | block.size());
  for (size_t column = 0; column < columns_.size(); ++column) {
    std::string_view text = textOf(column);
    block.append(text);
    cellLength_.push_back(static_cast<uint16_t>(text.size()));
    measure(columns_[column], text);
  }
  // Every new row starts unselected, so selectedCount_ stays correct without any change.
  selected_.push_back(false);
}

std::string_view TableList::cell(size_t row, size_t column) const {
  const size_t base = row * columns_.size();
  const std::string& block = blocks_[rowStart_[row] >> 32];
  size_t offset = rowStart_[row] & 0xffffffffu;
  // The cell's offset is the row start plus the lengths of the cells before it. With lengths 3, 5
  // and 2, column 2 starts 8 bytes after the row start.
  for (size_t i = 0; i < column; ++i) offset += cellLength_[base + i];
  return std::string_view(block).substr(offset, cellLength_[base + column]);
}

std::vector<StatusBox> TableList::statusBoxes(int width, const TextWidth& measure) const {
  const char* samples[] = {"Selected: 9999", "First: 9999", "Total: 9999"};
  const char* labels[] = {"Selected: ", "First: ", "Total: "};
  const size_t counts[] = {selectedCount(), firstNumber(), rowCount()};
  std::vector<StatusBox> boxes;
  // Boxes are laid out from the right edge leftwards with a 2-pixel gap. Example at width 400 with
  // box widths 60, 50 and 50: Selected at x 338, First at 286, Total at 234.
  int right = width - 2;
  for (int i = 0; i < 3; ++i) {
    StatusBox box;
    box.text = labels[i] + std::to_string(counts[i]);
    box.width = std::max(measure(samples[i]), measure(box.text)) + 3;
    box.x = right - box.width;
    right = box.x - 2;
    boxes.push_back(std::move(box));
  }
  // The status text box takes what is left, starting at x 2. In the example its width is 232 + 2 -
  // 4 = 230. It is never narrower than 1.
  boxes.push_back({statusText, 2, std::max(right + 2 - 4, 1)});
  return boxes;
}

void TableList::toggleSelected(size_t row) {
  if (row >= rowCount()) return;
  selected_[row] = !selected_[row];
  // Keeps selectedCount_ in step with selected_ on each toggle, so selectedCount() never has to
  // count the rows.
  selectedCount_ += selected_[row] ? 1 : -1;
}

void TableList::selectAll() {
  selected_.assign(rowCount(), true);
  selectedCount_ = rowCount();
}

void TableList::deselectAll() {
  selected_.assign(rowCount(), false);
  selectedCount_ = 0;
}

// The title line is written even when no row is selected, so the result is never empty.
std::string TableList::selectedRowsText() const {
  std::string text;
  for (size_t column = 0; column < columnCount(); ++column) {
    if (column) text += '\t';
    text += columns_[column].title;
  }
  text += '\n';
  for (size_t row = 0; row < rowCount(); ++row) {
    if (!selected_[row]) continue;
    for (size_t column = 0; column < columnCount(); ++column) {
      if (column) text += '\t';
      text += cell(row, column);
    }
    text += '\n';
  }
  return text;
}

bool TableList::scrollRows(ScrollAction action, const GridLayout& layout, long position) {
  if (!rowCount()) return false;
  const size_t last = rowCount() - 1;
  // A negative page count from a very small window is clamped to 0, so paging then leaves the top
  // row where it is.
  const size_t page = static_cast<size_t>(std::max(layout.pageRows(), 0));
  size_t top = topRow_;
  switch (action) {
    case ScrollAction::LineBack:
      if (top > 0) --top;
      break;
    case ScrollAction::LineForward:
      if (top < last) ++top;
      break;
    case ScrollAction::PageBack:
      // The comparison stops the unsigned subtraction from wrapping. For example, top 5 and page
      // 11 gives 0.
      top = top > page ? top - page : 0;
      break;
    case ScrollAction::PageForward:
      top = std::min(top + page, last);
      break;
    case ScrollAction::Position:
      // A position outside 1..rowCount lands on the last row. In scrollColumns, such a position
      // leaves the column unchanged instead.
      top = position >= 1 && static_cast<size_t>(position) <= rowCount()
                ? static_cast<size_t>(position - 1)
                : last;
      break;
    case ScrollAction::First:
      top = 0;
      break;
    case ScrollAction::Last:
      top = last;
      break;
  }
  if (top == topRow_) return false;
  topRow_ = top;
  return true;
}

bool TableList::scrollColumns(ScrollAction action, const GridLayout& layout, long position) {
  if (!columnCount()) return false;
  const size_t last = columnCount() - 1;
  size_t first = firstColumn_;
  switch (action) {
    case ScrollAction::LineBack:
      if (first > 0) --first;
      break;
    case ScrollAction::LineForward:
      if (first < last) ++first;
      break;
    case ScrollAction::PageBack: {
      int width = layout.tableRight - layout.cellsLeft;
      while (width > 0 && first > 0) {
        // Subtracts the width of the column at the current position, as drawn (measured + 5) plus
        // the gap, then steps one column left. This repeats until the table's width is used up or
        // column 0 is reached.
        width -= columns_[first].measuredWidth + GridLayout::kGap + 5;
        --first;
      }
      break;
    }
    case ScrollAction::PageForward: {
      // Past every column that was drawn at the last paint, so the first one
      // that did not fit comes first.
      auto drawn = [this](size_t column) {
        // Reads placed_ from the last placeColumns. If nothing was placed, the first column does
        // not move. It never goes past the last column.
        return std::any_of(placed_.begin(), placed_.end(),
                           [column](const PlacedColumn& p) { return p.column == column; });
      };
      while (first < last && drawn(first)) ++first;
      break;
    }
    case ScrollAction::Position:
      if (position >= 1 && static_cast<size_t>(position) <= columnCount())
        first = static_cast<size_t>(position - 1);
      break;
    case ScrollAction::First:
      first = 0;
      break;
    case ScrollAction::Last:
      first = last;
      break;
  }
  if (first == firstColumn_) return false;
  firstColumn_ = first;
  return true;
}

const std::vector<TableList::PlacedColumn>& TableList::placeColumns(const GridLayout& layout) {
  placed_.clear();
  int x = layout.cellsLeft;
  // A column is placed whenever its left edge is left of tableRight, so the last one may be cut
  // off at the right. Example: from x 24, widths 200 and 180 place columns at 24 and 226.
  for (size_t column = firstColumn_; column < columnCount() && x < layout.tableRight; ++column) {
    int width = columns_[column].measuredWidth + 5;
    placed_.push_back({column, x, width});
    x += width + GridLayout::kGap;
  }
  return placed_;
}

int TableList::drawnRight(const GridLayout& layout) const {
  if (placed_.empty()) return layout.cellsLeft;
  return placed_.back().x + placed_.back().width;
}

std::optional<size_t> TableList::rowAt(const GridLayout& layout, int x, int y) const {
  // Clicks right of the last drawn column, or outside the band from the first row to the table's
  // bottom, hit no row.
  if (y < layout.firstRowY || y > layout.tableBottom || x > drawnRight(layout)) return std::nullopt;
  if (layout.rowHeight <= 0) return std::nullopt;
  // Example: y 68 with firstRowY 27 and rowHeight 20 gives (68 - 27) / 20 = 2, so the row is
  // topRow_ + 2.
  size_t row = topRow_ + static_cast<size_t>((y - layout.firstRowY) / layout.rowHeight);
  if (row >= rowCount()) return std::nullopt;
  return row;
}

}  // namespace kestrel

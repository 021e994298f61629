/*
 * Keeps the cells in a row-major vector (cell r, c at r * columns + c), with a width for each
 * column and one row height shared by all rows, and paints them itself. Setters take one position
 * or an inclusive range, clip it through Inside or ForRange, and ask for a repaint. Getters return
 * a default value for a position outside the grid. The constructor gives header colours to the
 * first fixedRows rows and the first fixedColumns columns.
 */
#include "ui/results_grid.h"

#include <QPainter>
#include <algorithm>

#include "ui/qt_text.h"

ResultsGrid::ResultsGrid(QWidget* parent, const QString& name, int rows, int columns, int fixedRows, int fixedColumns,
                         int rowHeight, int columnWidth, const Colours& colours)
    : QWidget(parent),
      rows_(rows),
      columns_(columns),
      rowHeight_(rowHeight),
      colours_(colours),
      widths_(static_cast<size_t>(columns), columnWidth),
      cells_(static_cast<size_t>(rows * columns)) {
  setObjectName(name);
  // Every cell starts with this 12-pixel face; SetFontHeight later changes the size and weight of
  // a range.
  QFont face(QStringLiteral("宋体"));
  face.setPixelSize(12);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      Cell& cell = cells_[static_cast<size_t>(r * columns + c)];
      // A cell is a header when it lies in a fixed row or a fixed column. With fixedRows 1 and
      // fixedColumns 1, the whole first row and the whole first column get header colours.
      const bool fixed = r < fixedRows || c < fixedColumns;
      cell.textColour = fixed ? colours.headerText : colours.cellText;
      cell.background = fixed ? colours.headerBackground : colours.cellBackground;
      cell.font = face;
    }
  }
}

bool ResultsGrid::Inside(int row, int column) const {
  return row >= 0 && row < rows_ && column >= 0 && column < columns_;
}

template <typename Change>
void ResultsGrid::ForRange(int row1, int column1, int row2, int column2, Change change) {
  // Clipping example: the range (-3, 1, 99, 2) on a 10 by 5 grid touches rows 0 to 9 and columns 1
  // and 2. A reversed range, such as row1 5 with row2 3, touches nothing but still repaints.
  for (int r = std::max(row1, 0); r <= std::min(row2, rows_ - 1); ++r) {
    for (int c = std::max(column1, 0); c <= std::min(column2, columns_ - 1); ++c) {
      change(cells_[static_cast<size_t>(r * columns_ + c)]);
    }
  }
  // One repaint after the whole range, not one per cell.
  update();
}

void ResultsGrid::SetCellText(int row, int column, const Text& text) {
  if (!Inside(row, column)) return;
  cells_[static_cast<size_t>(row * columns_ + column)].text = ToQt(text);
  update();
}

Text ResultsGrid::CellText(int row, int column) const {
  // Text is stored as QString, so reading it converts back to Text. A position outside the grid
  // gives an empty Text.
  return Inside(row, column) ? FromQt(cells_[static_cast<size_t>(row * columns_ + column)].text) : Text();
}

void ResultsGrid::ClearRange(int row1, int column1, int row2, int column2) {
  ForRange(row1, column1, row2, column2, [](Cell& cell) { cell.text.clear(); });
}

void ResultsGrid::SetTextColour(int row1, int column1, int row2, int column2, const QColor& colour) {
  ForRange(row1, column1, row2, column2, [&](Cell& cell) { cell.textColour = colour; });
}

void ResultsGrid::SetBackground(int row1, int column1, int row2, int column2, const QColor& colour) {
  ForRange(row1, column1, row2, column2, [&](Cell& cell) { cell.background = colour; });
}

void ResultsGrid::SetFontHeight(int row1, int column1, int row2, int column2, int pixels, bool bold) {
  ForRange(row1, column1, row2, column2, [&](Cell& cell) {
    cell.font.setPixelSize(pixels);
    cell.font.setBold(bold);
  });
}

void ResultsGrid::SetAlignment(int row1, int column1, int row2, int column2, Qt::Alignment alignment) {
  ForRange(row1, column1, row2, column2, [&](Cell& cell) { cell.alignment = alignment; });
}

void ResultsGrid::SetColumnWidth(int column, int width) {
  // A width only changes the painted layout. A width of 0 leaves just the one-pixel grid line for
  // that column.
  if (column < 0 || column >= columns_) return;
  widths_[static_cast<size_t>(column)] = width;
  update();
}

QColor ResultsGrid::TextColour(int row, int column) const {
  return Inside(row, column) ? cells_[static_cast<size_t>(row * columns_ + column)].textColour : QColor();
}

QColor ResultsGrid::Background(int row, int column) const {
  return Inside(row, column) ? cells_[static_cast<size_t>(row * columns_ + column)].background : QColor();
}

QFont ResultsGrid::CellFont(int row, int column) const {
  return Inside(row, column) ? cells_[static_cast<size_t>(row * columns_ + column)].font : QFont();
}

Qt::Alignment ResultsGrid::CellAlignment(int row, int column) const {
  return Inside(row, column) ? cells_[static_cast<size_t>(row * columns_ + column)].alignment : Qt::Alignment();
}

int ResultsGrid::ColumnWidth(int column) const {
  return column >= 0 && column < columns_ ? widths_[static_cast<size_t>(column)] : 0;
}

void ResultsGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Painting starts from the outside colour, so any part of the widget beyond the last row and
  // column shows that colour.
  painter.fillRect(rect(), colours_.outside);
  // Each cell is followed by a one-pixel grid line on its right and below.
  int y = 0;
  for (int r = 0; r < rows_; ++r) {
    int x = 0;
    for (int c = 0; c < columns_; ++c) {
      const Cell& cell = cells_[static_cast<size_t>(r * columns_ + c)];
      const int width = widths_[static_cast<size_t>(c)];
      const QRect area(x, y, width, rowHeight_);
      painter.fillRect(area, cell.background);
      // Each grid line is one pixel longer than its cell, so the corner where a vertical and a
      // horizontal line meet gets filled too.
      painter.fillRect(QRect(x + width, y, 1, rowHeight_ + 1), colours_.gridLines);
      painter.fillRect(QRect(x, y + rowHeight_, width + 1, 1), colours_.gridLines);
      if (!cell.text.isEmpty()) {
        painter.setPen(cell.textColour);
        painter.setFont(cell.font);
        // Text gets a two-pixel inset on the left and the right and wraps at word boundaries
        // inside the cell, on top of the cell's own alignment.
        painter.drawText(area.adjusted(2, 0, -2, 0), int(cell.alignment) | Qt::TextWordWrap, cell.text);
      }
      // Each column advances by its width plus one for the grid line: with columns 60 and 80 wide,
      // the third column starts at x = 142.
      x += width + 1;
    }
    // Each row likewise takes rowHeight_ + 1, so in a grid with 20-pixel rows, row 2 starts at y =
    // 42.
    y += rowHeight_ + 1;
  }
}

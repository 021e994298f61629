// The results grid: a fixed-size table of cells with a header row and column,
// drawn by itself. Ranges are inclusive (first row, first column, last row,
// last column); positions outside the grid are ignored.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>

#include "net/text.h"

class ResultsGrid : public QWidget {
  Q_OBJECT

 public:
  // Default colours. A caller can change single fields before passing the struct to the
  // constructor.
  struct Colours {
    QColor gridLines{192, 192, 192};
    // Fills the part of the widget that no cell covers.
    QColor outside{208, 232, 255};
    QColor headerBackground{81, 172, 255};
    QColor headerText{0, 0, 0};
    QColor cellBackground{244, 250, 255};
    QColor cellText{96, 96, 96};
  };

  ResultsGrid(QWidget* parent, const QString& name, int rows, int columns, int fixedRows, int fixedColumns,
              int rowHeight, int columnWidth, const Colours& colours);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  void SetCellText(int row, int column, const Text& text);
  Text CellText(int row, int column) const;
  void ClearRange(int row1, int column1, int row2, int column2);
  void SetTextColour(int row1, int column1, int row2, int column2, const QColor& colour);
  void SetBackground(int row1, int column1, int row2, int column2, const QColor& colour);
  void SetFontHeight(int row1, int column1, int row2, int column2, int pixels, bool bold);
  void SetAlignment(int row1, int column1, int row2, int column2, Qt::Alignment alignment);
  void SetColumnWidth(int column, int width);

  QColor TextColour(int row, int column) const;
  QColor Background(int row, int column) const;
  QFont CellFont(int row, int column) const;
  Qt::Alignment CellAlignment(int row, int column) const;
  int ColumnWidth(int column) const;
  int RowHeight() const { return rowHeight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The text and look of one cell. The text is kept as QString, so painting needs no conversion.
  struct Cell {
    QString text;
    QColor textColour;
    QColor background;
    QFont font;
    // Left-aligned and vertically centred until SetAlignment changes it. Painting always adds word
    // wrapping.
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  };
  bool Inside(int row, int column) const;
  template <typename Change>
  void ForRange(int row1, int column1, int row2, int column2, Change change);

  int rows_;
  int columns_;
  // Shared by every row; no row has its own height.
  int rowHeight_;
  Colours colours_;
  // One width per column, all starting at the constructor's columnWidth.
  std::vector<int> widths_;
  // Row-major, with rows_ * columns_ entries; cell (r, c) is at r * columns_ + c.
  std::vector<Cell> cells_;
};

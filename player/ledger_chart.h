// The ledger's chart: cumulative spend and cumulative winnings over the
// draws bought for, with what the game's expected return would have given
// for the same spend. One painting routine serves the window and the PNG.
#pragma once

#include <QString>
#include <QWidget>

#include "player/ledger.h"

class QPainter;

struct LedgerChartData {
  Ledger ledger;
  double expectedPerYuan = 0;  // the game's return per 元, drawn as a dashed line
};

void PaintLedgerChart(QPainter& painter, const QRect& area, const LedgerChartData& data);

// The chart as a PNG of width × height through the program's PNG writer;
// "" or the reason it failed (the old file, if any, is then left as it was).
QString ExportLedgerPng(const LedgerChartData& data, const QString& path, int width = 900, int height = 420);

class LedgerChart : public QWidget {
 public:
  explicit LedgerChart(QWidget* parent = nullptr);
  void SetData(LedgerChartData data);
  const LedgerChartData& Data() const { return data_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LedgerChartData data_;
};

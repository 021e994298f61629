// The trend chart window (走势图): the basic chart of the library's draws, a
// tab with the frequency and current omission of every number, and the PNG
// export. The statistics are computed off the window thread, once per fetch.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ssq/draw.h"

class BarChart;
class QLabel;
class QPushButton;
class QTabWidget;
class TrendChart;
struct TrendChartData;

class TrendWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TrendWindow(QWidget* parent = nullptr);

  // The library's draws, oldest first. Returns at once; the chart changes
  // when the statistics are ready (StatisticsReady).
  void SetDraws(std::vector<ssq::Draw> draws);
  bool StatisticsPending() const { return pending_ > 0; }

  // Asks where to save the picture; a test replaces the file dialog.
  using PathChooser = std::function<QString(QWidget* owner, const QString& suggested)>;
  void SetExportPathChooser(PathChooser chooser) { chooseExportPath_ = std::move(chooser); }

  QTabWidget* 走势图选项卡 = nullptr;
  TrendChart* 走势图表 = nullptr;
  QLabel* 走势信息标签 = nullptr;
  QPushButton* 导出图片按钮 = nullptr;
  BarChart* 红球频率图 = nullptr;
  BarChart* 红球遗漏图 = nullptr;
  BarChart* 蓝球频率图 = nullptr;
  BarChart* 蓝球遗漏图 = nullptr;

 signals:
  void StatisticsReady();

 private:
  void Show(std::shared_ptr<const TrendChartData> data);
  void ExportClicked();

  int generation_ = 0;
  int pending_ = 0;
  PathChooser chooseExportPath_;
};

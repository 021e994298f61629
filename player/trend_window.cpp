/*
 * Shows the library's draws as the basic trend chart and as four bar charts on a second tab,
 * computing the statistics with QtConcurrent off the window thread. SetDraws tags each job with a
 * generation number. The finished handler runs on the window thread, drops results from older
 * generations and passes the current one to Show, which fills every widget and then emits
 * StatisticsReady. Export takes the data the chart already holds, asks for a path through a
 * replaceable chooser and reports the result in a message box.
 */
#include "player/trend_window.h"

#include <QDir>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "net/codepage.h"
#include "player/bar_chart.h"
#include "player/trend_chart.h"
#include "ssq/trend.h"
#include "ui/documents_folder.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"

namespace {

using ChartData = std::shared_ptr<const TrendChartData>;

// The suggested file goes in the documents folder, with the newest draw's issue appended to the
// name when there are draws.
QString DefaultExportPath(const TrendChartData* data) {
  const QString folder = DocumentsFolder();
  QDir().mkpath(folder);  // so the save dialog opens there on a fresh home
  QString name = QStringLiteral("双色球走势图");
  if (data != nullptr && !data->draws.empty())
    name += QStringLiteral("-%1").arg(QString::fromStdString(data->draws.back().issue));
  return QDir(folder).filePath(name + QStringLiteral(".png"));
}

// The default chooser returns an empty string on cancel, which ExportClicked treats as giving up.
QString AskExportPath(QWidget* owner, const QString& suggested) {
  return QFileDialog::getSaveFileName(owner, QStringLiteral("导出图片"), suggested, QStringLiteral("PNG 图片 (*.png)"));
}

// Ok-only box titled with the export caption; the text is converted from UTF-8 through the
// codepage helpers before display.
void ShowBox(BoxIcon icon, const QString& text, QWidget* owner) {
  ShowMessageBox(icon, BoxButtons::Ok, Local("导出图片"), Utf8ToLocal(text.toStdString()), owner);
}

}  // namespace

TrendWindow::TrendWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("走势图窗口"));
  setWindowTitle(QStringLiteral("走势图"));
  // Without delete-on-close, closing only hides the window, so its members stay valid for the next
  // SetDraws.
  setAttribute(Qt::WA_DeleteOnClose, false);
  chooseExportPath_ = AskExportPath;

  走势信息标签 = new QLabel(QStringLiteral("没有往期号码"), this);
  走势信息标签->setObjectName(QStringLiteral("走势信息标签"));
  导出图片按钮 = new QPushButton(QStringLiteral("导出图片"), this);
  导出图片按钮->setObjectName(QStringLiteral("导出图片按钮"));
  // Stays disabled until Show receives at least one draw.
  导出图片按钮->setEnabled(false);
  auto* top = new QHBoxLayout;
  top->addWidget(走势信息标签, 1);
  top->addWidget(导出图片按钮);

  走势图表 = new TrendChart(this);
  走势图表->setObjectName(QStringLiteral("走势图表"));

  auto* frequency = new QWidget(this);
  auto* grid = new QGridLayout(frequency);
  // The red charts span both grid columns in their own rows, and the blue charts share the bottom
  // row.
  红球频率图 = new BarChart(QStringLiteral("红球出现次数"), QColor(214, 36, 36), frequency);
  红球遗漏图 = new BarChart(QStringLiteral("红球当前遗漏"), QColor(240, 140, 140), frequency);
  蓝球频率图 = new BarChart(QStringLiteral("蓝球出现次数"), QColor(28, 92, 214), frequency);
  蓝球遗漏图 = new BarChart(QStringLiteral("蓝球当前遗漏"), QColor(130, 170, 240), frequency);
  红球频率图->setObjectName(QStringLiteral("红球频率图"));
  红球遗漏图->setObjectName(QStringLiteral("红球遗漏图"));
  蓝球频率图->setObjectName(QStringLiteral("蓝球频率图"));
  蓝球遗漏图->setObjectName(QStringLiteral("蓝球遗漏图"));
  grid->addWidget(红球频率图, 0, 0, 1, 2);
  grid->addWidget(红球遗漏图, 1, 0, 1, 2);
  grid->addWidget(蓝球频率图, 2, 0);
  grid->addWidget(蓝球遗漏图, 2, 1);

  走势图选项卡 = new QTabWidget(this);
  走势图选项卡->setObjectName(QStringLiteral("走势图选项卡"));
  走势图选项卡->addTab(走势图表, QStringLiteral("基本走势"));
  走势图选项卡->addTab(frequency, QStringLiteral("频率与遗漏"));

  // Shrinks and scrolls on a screen smaller than the window.
  auto* layout = new QVBoxLayout(ScrollingBody(this));
  layout->addLayout(top);
  layout->addWidget(走势图选项卡, 1);
  resize(1300, 760);

  connect(导出图片按钮, &QPushButton::clicked, this, &TrendWindow::ExportClicked);
}

void TrendWindow::SetDraws(std::vector<ssq::Draw> draws) {
  // pending_ counts every unfinished job, stale ones included, so StatisticsPending stays true
  // until all of them have finished.
  const int generation = ++generation_;
  ++pending_;
  走势信息标签->setText(QStringLiteral("统计中……"));
  // Parented to the window and released with deleteLater once its result has been read.
  auto* watcher = new QFutureWatcher<ChartData>(this);
  connect(watcher, &QFutureWatcher<ChartData>::finished, this, [this, watcher, generation] {
    --pending_;
    // A later fetch replaces an earlier one that finishes last.
    if (generation == generation_) Show(watcher->result());
    watcher->deleteLater();
  });
  // The draws move into the task and then into the result after the statistics are computed, so
  // the worker touches no window state.
  watcher->setFuture(QtConcurrent::run([draws = std::move(draws)]() mutable -> ChartData {
    auto data = std::make_shared<TrendChartData>();
    data->trend = ssq::TrendStatistics(draws);
    data->draws = std::move(draws);
    return data;
  }));
}

// Fills the label and bar charts first and emits the signal last, so listeners see finished
// widgets.
void TrendWindow::Show(ChartData data) {
  const auto& draws = data->draws;
  if (draws.empty()) {
    走势信息标签->setText(QStringLiteral("没有往期号码：请在主窗口选择号库"));
  } else {
    走势信息标签->setText(
        QStringLiteral("第%1期 至 第%2期，共 %3 期；遗漏只在这 %3 期之内计算；鼠标所在的号码列以黄色标出")
            .arg(QString::fromStdString(draws.front().issue), QString::fromStdString(draws.back().issue))
            .arg(draws.size()));
  }
  std::vector<int> redCount, redOmission, blueCount, blueOmission;
  // One entry per number in ascending order, the same order the bar charts draw.
  for (const ssq::NumberStats& s : data->trend.red) {
    redCount.push_back(s.appearances);
    redOmission.push_back(s.currentOmission);
  }
  for (const ssq::NumberStats& s : data->trend.blue) {
    blueCount.push_back(s.appearances);
    blueOmission.push_back(s.currentOmission);
  }
  红球频率图->SetValues(std::move(redCount));
  红球遗漏图->SetValues(std::move(redOmission));
  蓝球频率图->SetValues(std::move(blueCount));
  蓝球遗漏图->SetValues(std::move(blueOmission));
  导出图片按钮->setEnabled(!draws.empty());
  走势图表->SetData(std::move(data));
  emit StatisticsReady();
}

void TrendWindow::ExportClicked() {
  // Exports exactly what the chart shows; before the first Show there is no data and nothing
  // happens.
  const ChartData data = 走势图表->Data();
  if (!data) return;
  const QString path = chooseExportPath_(this, DefaultExportPath(data.get()));
  if (path.isEmpty()) return;
  // Runs on the window thread and blocks it; an empty result means success.
  const QString error = ExportTrendPng(*data, path);
  if (error.isEmpty())
    ShowBox(BoxIcon::Information, QStringLiteral("走势图已保存到 %1").arg(QDir::toNativeSeparators(path)), this);
  else
    ShowBox(BoxIcon::Stop, error, this);
}

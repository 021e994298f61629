// The main window: its controls (named as the product names them, also as Qt
// object names), its created / first-activated / size-changed handlers and
// the start-up timer. Positions are those of the client area, which lies
// below the menu bar: the menu bar never shifts a control.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QMenuBar;
class ResultsGrid;
class BrowserBox;
class PictureBox;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Wires the subsystems, builds the controls, hands the lottery its
  // controls and runs the created handler (appValues().mainWindow is set
  // before the handler runs, so the routines it calls can find the window).
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The area below the menu bar that holds every control.
  int ClientWidth() const;
  int ClientHeight() const;
  int OuterWidth() const;
  int OuterHeight() const;
  bool FirstActivatedDone() const { return firstActivatedDone_; }

  QMenuBar* menuBar = nullptr;
  QWidget* clientArea = nullptr;
  QComboBox* 选择号库组合框 = nullptr;
  QLabel* 标签1 = nullptr;
  ResultsGrid* 推荐结果表格 = nullptr;
  QLabel* 标签2 = nullptr;
  QListWidget* 往期号列表框 = nullptr;
  QLabel* 号库信息标签 = nullptr;
  QLabel* 标签4 = nullptr;
  QLabel* 精选号码标签 = nullptr;
  QLabel* 标签6 = nullptr;
  QLabel* 综合号1标签 = nullptr;
  QLabel* 标签5 = nullptr;
  QLabel* 综合号2标签 = nullptr;
  QLabel* 标签9 = nullptr;
  QPushButton* 推荐号码按钮 = nullptr;
  QLabel* 标签7 = nullptr;
  BrowserBox* 超文本浏览框1 = nullptr;
  QLabel* 标签8 = nullptr;
  QLabel* 版权标签 = nullptr;
  BrowserBox* 统计超文本浏览框 = nullptr;
  QTimer* 初始化时钟 = nullptr;
  PictureBox* 教程图片框 = nullptr;
  QLabel* 教程透明标签 = nullptr;

 signals:
  // The user closed the window: the program ends.
  void Closed();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void OnCreated();
  void OnFirstActivated();
  void OnSizeChanged();
  void LayOutBars();
  int MenuBarHeight() const;

  bool firstActivatedDone_ = false;
};

// The window's left edge that centres an outer width on a screen width:
// computed in floating point, truncated toward zero.
int CentredLeft(int screenWidth, int outerWidth);

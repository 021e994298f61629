// A small bar chart painted by hand: one bar per number with its value on
// top and the number below, for the frequency and omission tab.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class BarChart : public QWidget {
  Q_OBJECT

 public:
  BarChart(const QString& title, const QColor& colour, QWidget* parent = nullptr);
  // values[i] belongs to number i + 1.
  void SetValues(std::vector<int> values);
  const std::vector<int>& Values() const { return values_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize minimumSizeHint() const override { return QSize(300, 150); }

 private:
  QString title_;
  QColor colour_;
  std::vector<int> values_;
};

// The notice line of the wallet: a label that wraps a long notice into two
// tight lines, so the server's sentence fits the 24-pixel row the window
// gives it. Its text stays plain (text() is what was set).
#pragma once

#include <QLabel>

class NoticeLabel : public QLabel {
 public:
  explicit NoticeLabel(QWidget* parent) : QLabel(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

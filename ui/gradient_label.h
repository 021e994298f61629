// A label with its own font, text colour and a plain or three-stop gradient
// background, all kept in the label's own style sheet so that a window skin
// cannot repaint the designed colours.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <vector>

struct LabelLook {
  QString fontFamily;  // "" keeps the default face
  int pixelSize = 0;   // 0 keeps the default size
  bool bold = false;
  QColor textColour;
  std::vector<QColor> background;  // one colour, or gradient stops left to right
  Qt::Alignment alignment = Qt::AlignCenter;
  bool wrap = false;
};

class GradientLabel : public QLabel {
  Q_OBJECT

 public:
  GradientLabel(QWidget* parent, const QString& name, const QString& text, const LabelLook& look);
  void SetLook(const LabelLook& look);
  const LabelLook& Look() const { return look_; }

 private:
  LabelLook look_;
};

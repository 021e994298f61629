#include "ui/picture_box.h"

#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
  // Opaque: the box covers the controls under it completely.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QString PictureBox::ResourcePath(const QString& name) {
  return QStringLiteral(":/pictures/") + name + QStringLiteral(".png");
}

void PictureBox::SetPicture(const QString& name) { SetPicture(QImage(ResourcePath(name)), name); }

void PictureBox::SetPicture(const QImage& image, const QString& name) {
  picture_ = image;
  name_ = name;
  scaled_ = QPixmap();
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (picture_.isNull() || width() <= 0 || height() <= 0) return;
  const qreal ratio = devicePixelRatioF();
  const QSize target = (QSizeF(size()) * ratio).toSize();
  if (scaled_.size() != target) {
    // Area-averaging downscale: the pictures are about 1.56 times the box,
    // and a plain bilinear filter would make the small Chinese text ragged.
    scaled_ = QPixmap::fromImage(picture_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    scaled_.setDevicePixelRatio(ratio);
  }
  painter.drawPixmap(0, 0, scaled_);
}

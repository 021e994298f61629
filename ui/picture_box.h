// A picture box: shows one picture scaled to the box's own size (smooth
// filtering) on a white background. Embedded pictures are found by name.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // Shows the embedded picture ":/pictures/" + name + ".png" (for example
  // "StartupPicture1"). An unknown name leaves the box white.
  void SetPicture(const QString& name);
  // Shows an image that is not embedded; name is what PictureName reports.
  void SetPicture(const QImage& image, const QString& name = QString());

  // The name of the picture shown ("" when none was set).
  QString PictureName() const { return name_; }
  // The picture at its own size (null when the name was unknown).
  QImage Picture() const { return picture_; }

  static QString ResourcePath(const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QString name_;
  QPixmap scaled_;  // the picture at the box's current size, made on demand
};

// An edit box whose typing stops at a number of code page 936 bytes (a
// Chinese character takes two), as the product's edit boxes count. Only what
// the user types, pastes or drops is cut; text the program sets stays whole.
#pragma once

#include <QLineEdit>

class ByteLimitedEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit ByteLimitedEdit(QWidget* parent = nullptr);

  // 0 or less: no limit.
  void SetByteLimit(int bytes) { byteLimit_ = bytes; }
  int ByteLimit() const { return byteLimit_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Cuts what the user's edit inserted so the text fits the limit again.
  void Enforce(const QString& before);

  int byteLimit_ = 0;
};

// Code page 936 length of a text.
int LocalByteLength(const QString& text);
// The text that results when the part of after that an edit inserted into
// before is cut to fit limit bytes; after itself when it fits or when the
// edit made the text no longer than it was.
QString FitEditToLimit(const QString& before, const QString& after, int limit, int* cursor);

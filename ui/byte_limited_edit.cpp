/*
 * Keeps user edits within a byte limit measured as the size of FromQt's conversion. Each input
 * handler (keys, input method, drop, context menu) saves the text, lets QLineEdit apply the edit,
 * then calls Enforce. Enforce passes the old and new text to FitEditToLimit, which trims only the
 * inserted piece and reports where the cursor belongs. Text the program sets with setText never
 * passes through these handlers, so it is never cut.
 */
#include "ui/byte_limited_edit.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "ui/qt_text.h"

ByteLimitedEdit::ByteLimitedEdit(QWidget* parent) : QLineEdit(parent) {}

int LocalByteLength(const QString& text) { return static_cast<int>(FromQt(text).size()); }

QString FitEditToLimit(const QString& before, const QString& after, int limit, int* cursor) {
  const int afterBytes = LocalByteLength(after);
  // After comes back unchanged when there is no limit, when it fits, or when the edit did not add
  // bytes, so the user can still delete from an over-limit text the program set.
  if (limit <= 0 || afterBytes <= limit || afterBytes <= LocalByteLength(before)) return after;
  // The inserted piece lies between the common head and the common tail.
  qsizetype head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  // The tail is capped at each length minus head so head and tail never overlap; e.g. before "ab",
  // after "abab" gives head 2 and tail 0, so the inserted piece is "ab".
  qsizetype tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  // Never split a surrogate pair at either end of the piece.
  if (head > 0 && after[head - 1].isHighSurrogate()) --head;
  if (tail > 0 && after[after.size() - tail].isLowSurrogate()) --tail;
  const QString kept = after.left(head) + after.right(tail);
  const QString inserted = after.mid(head, after.size() - head - tail);
  // Room is negative when the kept text alone is over the limit; then nothing is inserted.
  // Example, if a Chinese character counts two bytes: limit 4, before "ab", after "a中文b" gives
  // kept "ab", room 2, so "中" fits and the result is "a中b".
  int room = limit - LocalByteLength(kept);
  QString fitted;
  for (qsizetype i = 0; i < inserted.size();) {
    // A high surrogate followed by another unit is measured and kept as one character with it, so
    // the pair is never cut apart.
    const qsizetype step = (inserted[i].isHighSurrogate() && i + 1 < inserted.size()) ? 2 : 1;
    const QString character = inserted.mid(i, step);
    const int bytes = LocalByteLength(character);
    // Stops at the first character that does not fit rather than skipping to smaller ones, so what
    // is kept is always a prefix of the inserted piece.
    if (bytes > room) break;
    fitted += character;
    room -= bytes;
    i += step;
  }
  // The cursor goes right after the part of the insertion that was kept.
  if (cursor != nullptr) *cursor = static_cast<int>(head + fitted.size());
  return after.left(head) + fitted + after.right(tail);
}

void ByteLimitedEdit::Enforce(const QString& before) {
  const QString after = text();
  int cursor = cursorPosition();
  const QString fitted = FitEditToLimit(before, after, byteLimit_, &cursor);
  // Returning here keeps an edit that already fits from resetting the text and moving the cursor.
  if (fitted == after) return;
  setText(fitted);
  setCursorPosition(cursor);
  // setText does not emit textEdited, so it is emitted here to give listeners the trimmed text
  // rather than the over-limit one they already saw.
  emit textEdited(fitted);
}

void ByteLimitedEdit::keyPressEvent(QKeyEvent* event) {
  // The text must be captured before the base handler applies the edit, or there would be no
  // insertion to find.
  const QString before = text();
  QLineEdit::keyPressEvent(event);
  Enforce(before);
}

void ByteLimitedEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString before = text();
  QLineEdit::inputMethodEvent(event);
  Enforce(before);
}

void ByteLimitedEdit::dropEvent(QDropEvent* event) {
  const QString before = text();
  QLineEdit::dropEvent(event);
  Enforce(before);
}

void ByteLimitedEdit::contextMenuEvent(QContextMenuEvent* event) {
  const QString before = text();
  QLineEdit::contextMenuEvent(event);  // its paste runs inside
  Enforce(before);
}

/*
 * Builds and shows the program's message boxes. ShowMessageBox packs its arguments into a
 * BoxRecord and runs on the window thread. There it hands the record to the test responder when
 * one is set, else ShowRealBox builds the dialog through BuildMessageBox, runs it and maps the
 * pressed standard button to a BoxAnswer. The responder is shared between threads under a mutex.
 */
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <mutex>

#include "ui/message_box_dialog.h"
#include "ui/qt_chinese.h"
#include "ui/qt_text.h"
#include "ui/window_thread.h"

namespace {

std::mutex responderMutex;
BoxResponder responder;

// exec returns the standard button pressed, which the cases below map one to one.
BoxAnswer ShowRealBox(const BoxRecord& box) {
  std::unique_ptr<QMessageBox> dialog = BuildMessageBox(box);
  switch (dialog->exec()) {
    case QMessageBox::Yes:
      return BoxAnswer::Yes;
    case QMessageBox::No:
      return BoxAnswer::No;
    case QMessageBox::Cancel:
      return BoxAnswer::Cancel;
    case QMessageBox::Ok:
      return BoxAnswer::Ok;
    default:  // closed with Esc or the close box
      // Closing without a button gives the negative answer of the box's set: Cancel for OkCancel,
      // No for YesNo, Ok when Ok is the only button.
      return box.buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel
             : box.buttons == BoxButtons::YesNo  ? BoxAnswer::No
                                                 : BoxAnswer::Ok;
  }
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const BoxRecord& box) {
  // Any icon other than Stop or Question, that is Information, shows the information icon.
  QMessageBox::Icon icon = box.icon == BoxIcon::Stop       ? QMessageBox::Critical
                           : box.icon == BoxIcon::Question ? QMessageBox::Question
                                                           : QMessageBox::Information;
  QMessageBox::StandardButtons buttons = box.buttons == BoxButtons::YesNo      ? QMessageBox::Yes | QMessageBox::No
                                         : box.buttons == BoxButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                                               : QMessageBox::Ok;
  auto dialog = std::make_unique<QMessageBox>(icon, ToQt(box.title), ToQt(box.text), buttons, box.owner);
  // Server messages are shown as sent, never interpreted as markup.
  dialog->setTextFormat(Qt::PlainText);
  // Without Qt's translation the buttons would read "OK", "Yes", "No" in a
  // Chinese program: the same texts the translation gives.
  if (!QtChineseTranslationInstalled()) {
    const struct {
      QMessageBox::StandardButton button;
      const char* text;
    } chinese[] = {{QMessageBox::Ok, "确定"},
                   {QMessageBox::Cancel, "取消"},
                   {QMessageBox::Yes, "是(&Y)"},
                   {QMessageBox::No, "否(&N)"}};
    for (const auto& [button, text] : chinese) {
      // button returns null for a button the box lacks, so only shown buttons are renamed; a YesNo
      // box renames just Yes and No.
      if (QAbstractButton* shown = dialog->button(button)) shown->setText(QString::fromUtf8(text));
    }
  }
  return dialog;
}

BoxAnswer ShowMessageBox(BoxIcon icon, BoxButtons buttons, const Text& title, const Text& text, QWidget* owner) {
  const BoxRecord box{icon, buttons, title, text, owner};
  // Filled in by reference inside the lambda; this relies on RunOnWindowThread having run it
  // before returning, as the header's promise that the caller waits implies.
  BoxAnswer answer = BoxAnswer::Ok;
  RunOnWindowThread([&] {
    BoxResponder current;
    {
      std::lock_guard<std::mutex> lock(responderMutex);
      // The responder is copied under the lock and called outside it, so a responder that calls
      // SetBoxResponder does not deadlock on this non-recursive mutex.
      current = responder;
    }
    answer = current ? current(box) : ShowRealBox(box);
  });
  return answer;
}

// An empty function restores the real dialog, since the caller above tests the copy for emptiness.
void SetBoxResponder(BoxResponder newResponder) {
  std::lock_guard<std::mutex> lock(responderMutex);
  responder = std::move(newResponder);
}

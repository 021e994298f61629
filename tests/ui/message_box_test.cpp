// The message boxes of the program show Chinese standard buttons, from Qt's
// translation or, when its file is missing, set by the box itself.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/message_box_dialog.h"
#include "ui/qt_chinese.h"

namespace {

std::vector<std::string> ButtonTexts(const QMessageBox& box) {
  std::vector<std::string> texts;
  for (const QAbstractButton* button : box.buttons()) texts.push_back(button->text().toStdString());
  std::sort(texts.begin(), texts.end());
  return texts;
}

}  // namespace

TEST(MessageBoxButtons, EveryBoxKindShowsChineseButtonsWithOrWithoutQtsTranslation) {
  QTemporaryDir noTranslations;
  ASSERT_TRUE(noTranslations.isValid());
  struct Setup {
    const char* name;
    QString folder;         // where the translation is looked for; "" Qt's own folder
    bool translationFound;  // scripts/setup installs Qt's translations
  } setups[] = {{"Qt's translation", QString(), true}, {"translation file missing", noTranslations.path(), false}};
  struct Kind {
    BoxButtons buttons;
    std::vector<std::string> texts;  // in byte order
  } kinds[] = {{BoxButtons::Ok, {"确定"}},
               {BoxButtons::YesNo, {"否(&N)", "是(&Y)"}},
               {BoxButtons::OkCancel, {"取消", "确定"}}};
  for (const Setup& setup : setups) {
    EXPECT_EQ(InstallQtChineseTranslation(setup.folder), setup.translationFound) << setup.name;
    for (BoxIcon icon : {BoxIcon::Information, BoxIcon::Stop, BoxIcon::Question}) {
      for (const Kind& kind : kinds) {
        const auto box = BuildMessageBox({icon, kind.buttons, "title", "text", nullptr});
        EXPECT_EQ(ButtonTexts(*box), kind.texts) << setup.name << ", icon " << int(icon);
      }
    }
  }
  // The whole program runs with the translation, as the test main installs it.
  EXPECT_TRUE(InstallQtChineseTranslation());
}

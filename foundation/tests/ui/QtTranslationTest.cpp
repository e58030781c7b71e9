#include "foundation/QtTranslation.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "vcl/Forms.h"

namespace {

// The program speaks Chinese on any desktop: a Chinese one keeps its script.
TEST(QtTranslationTest, QtsDialogsSpeakChineseOnEveryDesktop) {
  struct TCase {
    const char* desktop;
    const char* dialogs;
  };
  for (const TCase& c : {TCase{"en_US", "zh_CN"}, {"C", "zh_CN"}, {"de_DE", "zh_CN"}, {"zh_CN", "zh_CN"},
                         {"zh_TW", "zh_TW"}})
    EXPECT_EQ(vizu::QtDialogLocale(QLocale(QString::fromLatin1(c.desktop))).name().toStdString(), c.dialogs)
        << c.desktop;
}

// On an English desktop a message box's buttons say 确定 and 取消, not OK and Cancel.
TEST(QtTranslationTest, AMessageBoxOnAnEnglishDesktopHasChineseButtons) {
  vcl::Application().Initialize();
  std::unique_ptr<QTranslator> translation = vizu::InstallQtTranslation(QLocale(QStringLiteral("en_US")));
  ASSERT_TRUE(translation) << "qt6-translations-l10n is not installed";
  QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"), QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
  QCoreApplication::removeTranslator(translation.get());
}

}  // namespace

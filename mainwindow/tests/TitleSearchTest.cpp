#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>

#include "mainwindow/BookShelf.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/WindowChrome.h"
#include "LessonWindow.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

using namespace vizu;

namespace {

using TitleSearch = lessontest::LessonWindowTest;

// The title bar shows a search box where two grey boxes stood: over the user-name box
// and the head buttons' box, short of the log-in icon, its hint a placeholder that is
// never taken for text.
TEST_F(TitleSearch, TheTitleBarHoldsTheSearchBoxWithItsHintAsAPlaceholder) {
  form->resize(1024, 726);
  QLineEdit& box = *form->Edit_Search;
  ASSERT_EQ(box.parentWidget(), form->Chrome().Panel_Top);
  EXPECT_TRUE(box.geometry().contains(form->Chrome().PbUserName->geometry()));
  EXPECT_TRUE(box.geometry().contains(form->Chrome().PaintBox_Head_Buttons->geometry()));
  EXPECT_FALSE(box.geometry().intersects(form->Account().PaintBoxLogInIcon->geometry()));

  EXPECT_TRUE(box.text().isEmpty());
  EXPECT_EQ(box.placeholderText(), vcl::ToQString(rtl::Gbk("请输入关键词")));
  form->Shelf().Edit_SearchExit();
  EXPECT_TRUE(box.text().isEmpty());

  // No grey of the boxes' own face shows in the title bar.
  form->Chrome().Panel_Top->show();
  const QImage bar = form->Chrome().Panel_Top->grab().toImage();
  const QColor face = vcl::ToQColor(vcl::clBtnFace);
  int grey = 0;
  const QRect under = form->Chrome().PbUserName->geometry().united(form->Chrome().PaintBox_Head_Buttons->geometry());
  for (int y = under.top(); y <= under.bottom(); ++y)
    for (int x = under.left(); x <= under.right(); ++x) grey += bar.pixelColor(x, y) == face;
  EXPECT_EQ(grey, 0);
}

}  // namespace

/*
 * Opens the real input box, message box and font check box and checks what they show and return.
 * The dialogs are modal, so each test first registers an answer with AnswerNextDialog; it runs
 * while the box is open, reads the widgets and presses a button. Texts go in as GBK bytes and are
 * compared as Qt strings, which also exercises the conversion table.
 */
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMouseEvent>
#include <QApplication>
#include <gtest/gtest.h>

#include "foundation/ChiInputQuery.h"
#include "foundation/GbCharSet.h"
#include "foundation/MyFontCheckBox.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

namespace {

// The application must be initialized before any widget is created. The table's file name is
// global and is put back after each test.
class ChiDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    savedTable_ = vizu::GbCharSetFileName;
  }
  void TearDown() override { vizu::GbCharSetFileName = savedTable_; }
  std::string savedTable_;
};

// What a test sees of the input box while it is on screen.
struct Seen {
  QString title, prompt, text, family;
  bool allSelected = false;
  int maxLength = 0;
};

// Builds an answer that records the box before it types or presses anything, so Seen holds the
// initial state. A null typed text leaves the edit alone, while an empty but non-null one would
// clear it. Seen is captured by reference and must outlive the dialog.
vcl::TDialogAnswer Answer(Seen& seen, const QString& button, const QString& typed = {}) {
  return [&seen, button, typed](QDialog& d) {
    seen.title = d.windowTitle();
    seen.prompt = d.findChild<QLabel*>(QStringLiteral("Prompt"))->text();
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("Edit"));
    seen.text = edit->text();
    seen.allSelected = edit->selectedText() == edit->text();
    seen.maxLength = edit->maxLength();
    seen.family = QFontInfo(d.font()).family();
    if (!typed.isNull()) edit->setText(typed);
    vcl::PressButton(d, button);
  };
}

TEST_F(ChiDialogsTest, InputQueryCancelKeepsValueAndOkReplacesIt) {
  std::string value = rtl::Gbk("旧的链接");
  Seen seen;
  // Text is typed before Cancel, so the test shows that an edited value is dropped too. The
  // caption and prompt keep their trailing spaces.
  vcl::AnswerNextDialog(Answer(seen, QStringLiteral("Cancel"), QStringLiteral("丢掉")));
  EXPECT_FALSE(vizu::ChiInputQuery(rtl::Gbk("输入链接       "), rtl::Gbk("请输入网页链接：       "), value));
  EXPECT_EQ(value, rtl::Gbk("旧的链接"));
  EXPECT_EQ(seen.title, QStringLiteral("输入链接       "));
  EXPECT_EQ(seen.prompt, QStringLiteral("请输入网页链接：       "));
  EXPECT_EQ(seen.text, QStringLiteral("旧的链接"));
  EXPECT_TRUE(seen.allSelected);
  EXPECT_EQ(seen.maxLength, 255);
  EXPECT_EQ(seen.family, QStringLiteral("WenQuanYi Micro Hei"));

  vcl::AnswerNextDialog(Answer(seen, QStringLiteral("OK"), QStringLiteral("新链接 http://a.b/")));
  EXPECT_TRUE(vizu::ChiInputQuery("caption", "prompt", value));
  EXPECT_EQ(value, rtl::Gbk("新链接 http://a.b/"));
}

TEST_F(ChiDialogsTest, CaptionThatDoesNotSurviveTheRoundTripIsLeftEmpty) {
  struct Case {
    std::string caption;
    QString shown;
  };
  // A caption is shown only if converting it to Unicode and back gives the same bytes. "abc" with
  // a lone lead byte comes back one byte short, so the whole title stays empty, not just the bad
  // part. The box itself still opens and accepts OK.
  const Case cases[] = {
      {rtl::Gbk("提示"), QStringLiteral("提示")},
      {"abc\xD6", QString()},                 // lone lead byte: dropped on the way
      {std::string("x\x80\x41", 3), QString()},  // no such GB code
  };
  for (const char* table : {"built", "missing"}) {
    SCOPED_TRACE(table);
    // A missing table file must not abort the box: the converter's table stands in.
    vizu::GbCharSetFileName = std::string(table) == "built" ? rtl::ExecutableFolder() + "lib/GBCharSet.mivo"
                                                            : ::testing::TempDir() + "none/GBCharSet.mivo";
    for (const Case& c : cases) {
      Seen seen;
      std::string value = "v";
      vcl::AnswerNextDialog(Answer(seen, QStringLiteral("OK")));
      EXPECT_TRUE(vizu::ChiInputQuery(c.caption, "p", value));
      EXPECT_EQ(seen.title, c.shown);
    }
  }
}

TEST_F(ChiDialogsTest, InputQueryLayoutInDialogUnits) {
  QRect label, edit, ok, cancel;
  QSize client;
  // Positions are copied inside the answer, while the dialog is still open with its final layout.
  vcl::AnswerNextDialog([&](QDialog& d) {
    label = d.findChild<QLabel*>(QStringLiteral("Prompt"))->geometry();
    edit = d.findChild<QLineEdit*>(QStringLiteral("Edit"))->geometry();
    ok = d.findChild<QPushButton*>(QStringLiteral("OKButton"))->geometry();
    cancel = d.findChild<QPushButton*>(QStringLiteral("CancelButton"))->geometry();
    client = d.size();
    // A picture of the box for whoever wants to look at it.
    std::string folder = rtl::ExecutableFolder() + "../screenshots/";
    rtl::ForceDirectories(folder);
    d.grab().save(QString::fromUtf8(folder + "ChiInputQuery.png"));
    vcl::PressButton(d, QStringLiteral("OK"));
  });
  std::string value = "x";
  vizu::ChiInputQuery(rtl::Gbk("提示"),
                      rtl::Gbk("请输入一段相当长的提示文字，它在对话框里必须折成几行才能放得下，不能把对话框撑宽。"), value);
  // Units: 4 per average letter width horizontally, 8 per line height vertically.
  double w = label.x() / 2.0, h = label.y();  // the label sits at (8, 8)
  EXPECT_GE(label.height(), 2 * h);           // wrapped over more than one line...
  EXPECT_LE(label.width(), 164 * w / 4 + 1);  // ...within 164 units
  EXPECT_EQ(edit.x(), label.x());
  // QRect::bottom() is the last row inside the rectangle, hence the + 1. The gaps of 5, 15 and 13
  // are in pixels and do not grow with the font.
  EXPECT_EQ(edit.y(), label.bottom() + 1 + 5);
  EXPECT_NEAR(edit.width(), 164 * w / 4, 1);
  EXPECT_EQ(ok.y(), edit.bottom() + 1 + 15);
  EXPECT_EQ(cancel.y(), ok.y());
  // The buttons cover units 38 to 88 and 92 to 142. In a box 180 units wide that leaves 38 on both
  // sides, so the pair is centred.
  EXPECT_NEAR(ok.x(), 38 * w / 4, 1);
  EXPECT_NEAR(cancel.x(), 92 * w / 4, 1);
  EXPECT_NEAR(ok.width(), 50 * w / 4, 1);
  EXPECT_NEAR(ok.height(), 14 * h / 8, 1);
  EXPECT_NEAR(client.width(), 180 * w / 4, 1);
  EXPECT_EQ(client.height(), ok.bottom() + 1 + 13);
}

TEST_F(ChiDialogsTest, ChiShowMessageShowsOnlyOkWithEmptyCaption) {
  // Starts with another value, so an empty title can only come from the dialog.
  QString title = QStringLiteral("unset");
  QStringList buttons;
  vcl::AnswerNextDialog([&](QDialog& d) {
    title = d.windowTitle();
    // Qt marks shortcut letters with &, which is removed before comparing.
    for (auto* b : d.findChildren<QPushButton*>()) buttons << b->text().remove(QLatin1Char('&'));
    vcl::PressButton(d, QStringLiteral("OK"));
  });
  vizu::ChiShowMessage(rtl::Gbk("没有找到摄像设备"));
  EXPECT_EQ(title, QString());
  EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(ChiDialogsTest, FontCheckBoxPaintsItsLabelAndTogglesOnIt) {
  vizu::TMyFontCheckBox box;
  box.LabelText = rtl::Gbk("记住密码");
  box.resize(120, 20);
  // The label is painted by the control itself while Qt's own text stays empty, so the test counts
  // dark pixels to the right of the box.
  QImage painted = box.grab().toImage();
  int dark = 0;
  for (int y = 0; y < painted.height(); ++y)
    for (int x = 22; x < painted.width(); ++x) dark += qGray(painted.pixel(x, y)) < 100;
  EXPECT_GT(dark, 30);  // the label's glyphs, right of the box
  EXPECT_TRUE(box.text().isEmpty());
  // The point lies on the label, not on the box. Press and release are both sent, because a check
  // box toggles on the release.
  QPointF onLabel(60, 10);
  QMouseEvent press(QEvent::MouseButtonPress, onLabel, box.mapToGlobal(onLabel), Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, onLabel, box.mapToGlobal(onLabel), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(&box, &press);
  QApplication::sendEvent(&box, &release);
  EXPECT_TRUE(box.isChecked());
}

}  // namespace

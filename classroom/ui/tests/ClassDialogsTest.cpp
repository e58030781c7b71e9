// The classroom's dialogs as the user fills them in.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <fstream>
#include <sstream>

#include "classlogic/RoomPassword.h"
#include "classui/ClassDialogs.h"
#include "foundation/AppGlobals.h"
#include "foundation/MyFontCheckBox.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "testing/TempFolder.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;

namespace {

std::string G(const char* utf8) { return rtl::Gbk(utf8); }

// Binary, so the CR LF line ends can be compared exactly. A file that can't be opened reads as
// empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ClassDialogs : public ::testing::Test {
 protected:
  // The members already exist when this body runs, so the folder has its path. Dialogs are built
  // in the test bodies, after the root path has been set, because the auto-reply dialog reads its
  // file while it is constructed.
  ClassDialogs() {
    vcl::Application().Initialize();
    program.AppRootPath = folder.Path() + "/";
  }
  rtl::TInstalledCopy<TProgramState> program;
  standin::TTempFolder folder;
};

// The dialog as the user sees it: fields typed, then a button.
template <class TDialog, class TAnswer>
void Then(TAnswer answer) {
  // Call this before opening the dialog, since it registers the answer for the next one. The cast
  // is unchecked: TDialog must be the type of the dialog that really opens.
  vcl::AnswerNextDialog([answer](QDialog& d) { answer(static_cast<TDialog&>(d)); });
}

TEST_F(ClassDialogs, ACreatedClassroomCarriesItsNameTypeAndPasswordCode) {
  // One dialog serves both rounds, so the second also shows that the name and the password field
  // start afresh.
  TForm_Create_New_Group dialog;
  struct Case {
    bool tick;
    int type;
    int32_t code;
  } cases[] = {{false, 2, 0}, {true, 1, RoomPasswordCode("secret12")}};
  for (const Case& c : cases) {
    Then<TForm_Create_New_Group>([&](TForm_Create_New_Group& d) {
      EXPECT_EQ(d.Edit_Name->text(), QString::fromUtf8("新建教室[anna]"));
      EXPECT_FALSE(d.Edit_Pass->isEnabled());
      QTest::keyClicks(d.Edit_Name, " 2");
      d.ComboBox_Type->setCurrentIndex(c.type);
      // The click goes near the left edge, where the box itself is drawn, and not to the middle of
      // the widget.
      if (c.tick) QTest::mouseClick(d.CheckBox_Pass, Qt::LeftButton, {}, QPoint(6, d.CheckBox_Pass->height() / 2));
      EXPECT_EQ(d.Edit_Pass->isEnabled(), c.tick);
      // Typed even when the box stays unticked; at most 8 characters go in.
      d.Edit_Pass->setEnabled(true);
      QTest::keyClicks(d.Edit_Pass, "secret1234");
      EXPECT_EQ(d.Edit_Pass->text(), "secret12");
      QTest::mouseClick(d.Button_OK, Qt::LeftButton);
    });
    TRoomRecord room;
    // A value other than 1, so the 1 found afterwards must have been set by the OK button.
    room.RoomId = 77;
    dialog.CreateRoomDialog(G("新建教室[anna]"), "list", 12, 0, {}, room);
    EXPECT_EQ(room.RoomId, 1);
    EXPECT_EQ(room.Name, G("新建教室[anna] 2"));
    EXPECT_EQ(room.Kind, c.type);
    // Compared as 16 unsigned bits, so a stored code with its top bit set isn't widened to a
    // negative number. Without the tick the code is 0, although a password was typed.
    EXPECT_EQ(static_cast<uint16_t>(room.PasswordCode), c.code) << c.tick;
    EXPECT_EQ(dialog.BookListId, 12);
  }

  // Cancelled: the mark stays 0, and a long name is cut on a character.
  Then<TForm_Create_New_Group>([](TForm_Create_New_Group& d) { QTest::mouseClick(d.Button_Cancel, Qt::LeftButton); });
  TRoomRecord room;
  std::string longName;
  // 31 characters of two bytes after the "x" make 63 bytes. The cut keeps the "x" and 29
  // characters, 59 bytes in all.
  for (int i = 0; i < 31; ++i) longName += G("教");
  dialog.CreateRoomDialog("x" + longName, "", 0, 0, {}, room);
  EXPECT_EQ(room.RoomId, 0);
  // 60 bytes would end in half a character: the whole ones before it stay.
  EXPECT_EQ(room.Name, "x" + longName.substr(0, 58));
  EXPECT_EQ(rtl::Utf8ToGbk(rtl::GbkToUtf8(room.Name)), room.Name);  // no half character
}

TEST_F(ClassDialogs, AutoReplyIsOffAfterARestartAndOffersTheStoredText) {
  {
    TForm_Auto_Reply dialog;
    EXPECT_FALSE(dialog.AutoReplyEnabled);
    EXPECT_EQ(dialog.AutoReplyText, G("我正在学习，暂无时间同您交流，我会在适当的时候同您联系。谢谢。"));
    Then<TForm_Auto_Reply>([](TForm_Auto_Reply& d) {
      ASSERT_NE(d.EnableBox, nullptr);
      EXPECT_FALSE(d.EnableBox->isChecked());
      d.Edit1->setText(QString::fromUtf8("稍后回复"));
      QTest::mouseClick(d.EnableBox, Qt::LeftButton, {}, QPoint(6, 10));
      QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    // Starts non-empty to show that the call clears it.
    std::string result = "x";
    dialog.ShowAutoReplyDialog(result);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(dialog.AutoReplyEnabled);
    EXPECT_EQ(dialog.AutoReplyText, G("稍后回复"));
    // Beside the User folder, not inside it.
    EXPECT_EQ(ReadFile(folder.Path() + "/UserAutoReply"), G("稍后回复") + "\r\nOpen\r\n");
  }
  // A second dialog on the same folder stands for the next start of the program. The file says
  // Open, yet only the text is taken over and the reply stays off.
  TForm_Auto_Reply restarted;
  EXPECT_FALSE(restarted.AutoReplyEnabled);
  EXPECT_EQ(restarted.AutoReplyText, G("稍后回复"));
  Then<TForm_Auto_Reply>([](TForm_Auto_Reply& d) {
    EXPECT_EQ(d.Edit1->text(), QString::fromUtf8("稍后回复"));
    EXPECT_FALSE(d.EnableBox->isChecked());
    // Leaving by this button changes nothing: the reply is still off afterwards.
    QTest::mouseClick(d.Button2, Qt::LeftButton);
  });
  std::string result;
  restarted.ShowAutoReplyDialog(result);
  EXPECT_FALSE(restarted.AutoReplyEnabled);
}

TEST_F(ClassDialogs, AnAutoReplyFileOfOtherThanTwoLinesGivesTheDefault) {
  std::ofstream(folder.Path() + "/UserAutoReply", std::ios::binary) << "one\r\ntwo\r\nthree\r\n";
  TForm_Auto_Reply dialog;
  EXPECT_EQ(dialog.AutoReplyText, G("我正在学习，暂无时间同您交流，我会在适当的时候同您联系。谢谢。"));
  // Both lines fall back together: the three read from the file are replaced by the default text
  // and "Close", not added to.
  ASSERT_EQ(dialog.Settings.Count(), 2);
  EXPECT_EQ(dialog.Settings[1], "Close");
}

TEST_F(ClassDialogs, ThePickersPageEndsItWithAFileALinkOrNothing) {
  const std::string root = "http://www.mivo.example/";
  struct Case {
    const char* url;
    bool ends;
    int32_t code;
    const char* link;
  } cases[] = {
      {"http://www.mivo.example/123", true, 123, ""},
      {"HTTP://WWW.MIVO.EXAMPLE/123", true, 123, ""},
      {"http://www.mivo.example/0", false, -1, ""},  // not a file: on to the scheme tests
      {"mivo://close", true, -1, ""},
      {"MIVO://Close", true, -1, ""},
      {"mivo://share.example/Page?a=1", true, 0, "http://share.example/Page?a=1"},
      {"Record://x", true, -1, "http://x"},
      {"rEcOrD://host/Rec?id=5", true, -1, "http://host/Rec?id=5"},
      {"http://www.mivo.example/tool/upload/?RoomID=5", false, -1, ""},
      {"http://other.example/123", false, -1, ""},
  };
  for (const Case& c : cases) {
    const TSelectFileResult r = SelectFileResult(c.url, root);
    EXPECT_EQ(r.Ends, c.ends) << c.url;
    EXPECT_EQ(r.Code, c.code) << c.url;
    EXPECT_EQ(r.Link, c.link) << c.url;
  }
}

}  // namespace

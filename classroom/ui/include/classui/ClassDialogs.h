#pragma once
// The classroom's three small modal windows, each made once and reused: creating a
// classroom, the automatic answer to private messages, and the room file picker (a
// page of the upload service in which the teacher picks or uploads a file to show).
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlogic/Records.h"
#include "rtl/StringList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vcl {
class TImage;
}

namespace vizu {

class TMyFontCheckBox;
class TVekButton;
class TWebBrowserWithUI;

// A classroom name as the room record holds it: at most 60 bytes, whole characters.
std::string CutRoomName(const std::string& Name);

class TForm_Create_New_Group : public QDialog {
 public:
  explicit TForm_Create_New_Group(QWidget* parent = nullptr);

  QLabel *Label1, *Label2, *Label3;
  QLineEdit* Edit_Name;
  QComboBox* ComboBox_Type;
  QCheckBox* CheckBox_Pass;
  QLineEdit* Edit_Pass;
  QPushButton *Button_OK, *Button_Cancel;

  TRoomRecord Room;  // being filled
  int32_t BookListId = 0;
  std::string BookListName;

  // Room's name becomes DefaultName (cut), the dialog fills the rest from the user's
  // input: RoomId 1 when confirmed, 0 when cancelled or closed. The book list is kept
  // for linking a classroom to it; its count and names are not used.
  void CreateRoomDialog(const std::string& DefaultName, const std::string& BookListName, int32_t BookListId,
                        int32_t BookListCount, const std::vector<std::string>& BookListNames, TRoomRecord& Room);

  void FormActivate();
  void Button_OKClick();
  void Button_CancelClick();
  void CheckBox_PassClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The automatic answer: its text, whether it is on (never at start: the stored
// state does not survive a restart) and the two-line file that keeps the text.
class TForm_Auto_Reply : public QDialog {
 public:
  explicit TForm_Auto_Reply(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton *Button1, *Button2;
  TMyFontCheckBox* EnableBox = nullptr;  // made on the first showing
  rtl::TStringList Settings;             // the file's two lines: the text, "Open" or "Close"

  // Read by the classroom frame whenever a private message arrives.
  bool AutoReplyEnabled = false;
  std::string AutoReplyText;
  std::string AutoReplyFolder;  // the program folder + "User"
  // The program folder's file "UserAutoReply" (not a file inside the User folder).
  std::string SettingsFile() const { return AutoReplyFolder + "AutoReply"; }

  void ShowAutoReplyDialog(std::string& Result);

  void FormCreate();
  void FormActivate();
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* event) override;
};

// What a navigation of the picker's page reports.
struct TSelectFileResult {
  bool Ends = false;  // the page is done: the navigation is cancelled and the dialog closes
  int32_t Code = -1;  // a file id (1 or more), 0 a page to share, -1 nothing or a link to follow
  std::string Link;
};
// MainWebRoot is the product's main web root ("http://host/").
TSelectFileResult SelectFileResult(const std::string& Url, const std::string& MainWebRoot);

class TForm_SelectFile : public QDialog {
 public:
  explicit TForm_SelectFile(QWidget* parent = nullptr);

  QWidget* Panel_Back;
  vcl::TImage* Image_LogIn;
  TVekButton* VekButton_Exit;
  TWebBrowserWithUI* WebBrowser1;
  int32_t ResultCode = -1;
  std::string ResultLink;
  int32_t RoomId = 0;

  // The result code; ResultLink holds the link afterwards.
  int32_t ShowSelectFileDialog(int32_t RoomId);
  std::string UploadPageUrl() const;

  void FormActivate();
  void VekButton_ExitClick();
  void WebBrowser1BeforeNavigate2(const std::string& Url, bool& Cancel);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace vizu

#pragma once
// The classroom's recording controls, held by the classroom frame: the class clock;
// the editor with which a teacher with recording rights moves the room's replay to
// a time or hides and restores a stretch of the recording; the record page's
// browser rules; and the local replay of a saved recording, whose room commands go
// to the client core as if the room had sent them.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classlogic/ClassRecording.h"
#include "rtl/DateTime.h"
#include "rtl/Timer.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace web {
class TWebBrowser;
}

namespace vizu {

class TClientClass;

// A clock text "h:nn" or "h:nn:ss" as a time of day; 0 when it is none.
rtl::TDateTime ClockTextTime(const std::string& Text);

// Where the record page's browser goes once Url has loaded under Title: "" to stay.
// Product pages (titles beginning with "mivo"), saved course pages, local files and
// untitled pages stay; anything else shows the error page with the address.
std::string RecordPageRedirect(const std::string& Title, const std::string& Url, const std::string& LocalCourseFolder,
                               const std::string& ErrorPageUrl);

class TRecordPane : public QWidget {
 public:
  explicit TRecordPane(TClientClass& Client, QWidget* Parent = nullptr);
  ~TRecordPane() override;

  // The class clock; RecordTimeTag holds its day.
  QLabel* Label_RecordTime;
  QLabel* Label_RecordTime1;
  QLabel* Label_RecordTime2;
  int32_t RecordTimeTag = 0;

  // The recording editor.
  QWidget* Panel_edit;
  QLineEdit* Edit_Start;
  QLineEdit* Edit_End;
  QPushButton* Button_GetStart;
  QPushButton* Button_GetEnd;
  QPushButton* Button_PutStart;
  QPushButton* Button2;
  QPushButton* Button_Enable;
  QPushButton* Button_Disable;
  QPushButton* Button_Hide;

  // The record page; its browser is the frame's, attached when it has one.
  QWidget* Panel_Record_Client;
  int32_t RecordClientTag = 0;  // 1 while a local replay runs
  QScrollBar* VekScrollbar_Record;
  std::string LocalCourseFolder;
  std::string ErrorPageUrl;
  void AttachRecordBrowser(web::TWebBrowser* Browser);

  // The local replay: its bar (Tag 2 while the user holds it) and its 100 ms timer.
  QScrollBar* VekScrollbar_Local_Record;
  int32_t LocalBarTag = 0;
  rtl::TTimer Timer5;
  // The room's exit action, run when a replay ends by itself.
  std::function<void()> OnExit;

  // The core's time event.
  void ShowRecordTime(rtl::TDateTime DateTime);
  void PlayLocalRecord(const std::string& FileName);
  void StopLocalRecord();
  const TLocalReplay* LocalReplay() const { return replay_.get(); }

  // Handlers.
  void Button_GetStartClick();
  void Button_GetEndClick();
  void Button_PutStartClick();
  void Button2Click();
  void Button_EnableClick();
  void Button_DisableClick();
  void Button_HideClick();
  void WebBrowser_RecordTitleChange(const std::string& Title);
  void WebBrowser_RecordDocumentComplete(const std::string& Url);
  void VekScrollbar_RecordChange();
  void Timer5Timer();
  void VekScrollbar_Local_RecordMouseDown();
  void VekScrollbar_Local_RecordMouseUp();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  bool MayEdit() const;
  void PutTime(const QLineEdit* Edit);
  void SetRecordVisible(int32_t Visible);

  TClientClass& client_;
  std::unique_ptr<TLocalReplay> replay_;
  // The frame's browser may go first.
  QPointer<web::TWebBrowser> browser_;
  std::string browserTitle_;
};

}  // namespace vizu

// Saved classes in the frame (the local replay of a recording and its saved pages)
// and the lesson audio that goes to the room with the learner's voice.
#include <QGridLayout>
#include <QScrollBar>

#include "classframe/ChatFrame.h"
#include "classui/RecordPane.h"
#include "rtl/Paths.h"
#include "web/WebBrowser.h"

namespace vizu {

void TFrame_Chat_Client::MakeRecordPane() {
  if (RecordPane || !Client) return;
  RecordPane = std::make_unique<TRecordPane>(*Client, Panel_Record_Client);
  RecordPane->setObjectName("RecordPane");
  RecordPane->LocalCourseFolder = LocalCourseFolder;
  // A replay that ends by itself leaves the room as the exit button does.
  RecordPane->OnExit = [this] { VekButton_ExitClick(); };
  auto* layout = new QGridLayout(Panel_Record_Client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(RecordPane.get(), 0, 0);
}

void TFrame_Chat_Client::PlayLocalRecord(const std::string& FileName) {
  if (!Client || !RecordPane) return;
  RecordPane->LocalCourseFolder = LocalCourseFolder;
  RecordPane->PlayLocalRecord(FileName);
  ReplayingRecord = true;
}

void TFrame_Chat_Client::StopLocalRecord(bool StopTimer) {
  if (!RecordPane) return;
  if (StopTimer) RecordPane->Timer5.SetEnabled(false);
  RecordPane->VekScrollbar_Local_Record->hide();
}

void TFrame_Chat_Client::ShowRecordPage(const std::string& File, bool HideGroups) {
  if (!RecordPane) return;
  if (!WebBrowser_Record) {
    WebBrowser_Record = new web::TWebBrowser(RecordPane->Panel_Record_Client);
    WebBrowser_Record->setObjectName("WebBrowser_Record");
    auto* layout = new QGridLayout(RecordPane->Panel_Record_Client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser_Record, 0, 0);
    RecordPane->AttachRecordBrowser(WebBrowser_Record);
  }
  RecordPane->LocalCourseFolder = LocalCourseFolder;
  WebBrowser_Record->Navigate("file://" + rtl::NormalizeSlashes(File));
  if (HideGroups) Panel_Group_Users->hide();
  RecordClientShown = true;
  Panel_Record_Client->setGeometry(Panel_Client->geometry());
  Panel_Record_Client->show();
  Panel_Record_Client->raise();
}

void TFrame_Chat_Client::MixLessonAudio(const int16_t* Samples, int32_t Count, int32_t Kind) {
  if (!Samples || Count <= 0) return;
  // The devices own the block: the mixer reads it during the call only.
  audio::TWaveHdr block{};
  block.lpData = reinterpret_cast<char*>(const_cast<int16_t*>(Samples));
  block.dwBufferLength = static_cast<uint32_t>(Count) * 2;
  block.dwBytesRecorded = block.dwBufferLength;
  std::lock_guard<std::mutex> hold(voiceLock_);
  if (!voiceClient_) return;
  voiceMixer_.Mix(block, Kind);
}

void TFrame_Chat_Client::SendMixedVoice(audio::TWaveHdr& Block) {
  // Called inside MixLessonAudio, which holds the lock.
  voiceClient_->Video.SendOwnAudio(reinterpret_cast<const uint8_t*>(Block.lpData),
                                   static_cast<int32_t>(Block.dwBytesRecorded));
}

}  // namespace vizu

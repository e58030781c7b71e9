// The upload panel: the whole-lesson recordings of the open lesson sent to the file
// service, one at a time, each once until it fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordingWindow.h"
#include "book/StudyRecord.h"
#include "foundation/VekButton.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/UploadPanel.h"
#include "voice/AdvancedwavRec.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class Uploads : public RecordingWindowTest {
 protected:
  // Sentence 1's follow-reading take: row 2 is then complete (any take will do).
  void RecordFollowReading() { StudyRecordState().SentenceEntries[0].ReadSlot = RecordTake(); }
  void Upload(int row) {
    form->Uploads().DrawGrid_UploadSelectCell(3, row);
    if (form->Uploads().UploadBusy) {
      ASSERT_TRUE(UploadEnds());
    }
  }
  std::string Refused() { return G("本声音已经上传过了。\r\n如果您想重新上传，请把本内容再完整录制一遍。"); }
};

// Row 2 of the whole lesson (section 0) goes as "_3.mp3"; a reply other than "OK"
// fails and may be tried again; once sent, the same recording is refused.
TEST_F(Uploads, ARowGoesOnceItsReplyIsOkAndNotAgain) {
  server.On(kUploadPath, std::vector<standin::TReply>{standin::TextReply("OK1"), standin::TextReply("OK")});
  form->Uploads().VekButton_UploadClick();
  ASSERT_FALSE(form->Panel_Upload->isHidden());
  EXPECT_FALSE(form->Uploads().RecordingComplete(2));
  RecordFollowReading();
  EXPECT_TRUE(form->Uploads().RecordingComplete(2));
  EXPECT_FALSE(form->Uploads().RecordingComplete(1));
  EXPECT_FALSE(form->Uploads().RecordingComplete(3));

  struct TStep {
    std::vector<std::string> Boxes;
    size_t Uploads;
  } const steps[] = {
      {{G("上传失败。请检查您的网络连接。")}, 1},
      {{G("上传成功。")}, 2},
      {{Refused()}, 2},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Uploads);
    services().Boxes.clear();
    Upload(2);
    EXPECT_EQ(Boxes(), step.Boxes);
    const std::vector<standin::TRequest> sent = RequestsTo(kUploadPath);
    ASSERT_EQ(sent.size(), step.Uploads);
    EXPECT_EQ(sent.back().Query, "ContentType=u1.7.c9." + PercentEncode(GetCpuId()) + ".101.3");
    EXPECT_NE(sent.back().Body.find("filename=\"u1.101_3.mp3\""), std::string::npos);
  }
  // Another lesson entered: its recordings may be sent again.
  form->EnterMode(0);
  EXPECT_EQ(StudyState().RecordingUploaded[1], 0);
}

// A row chosen before its recording was complete sends nothing and does not count as
// sent: once recorded it goes.
TEST_F(Uploads, AnIncompleteRowIsNotMarkedAsSent) {
  server.On(kUploadPath, standin::TextReply("OK"));
  form->Uploads().VekButton_UploadClick();
  form->Uploads().DrawGrid_Upload->Tag = 2;
  form->Uploads().VekButton_UploadOKClick();
  EXPECT_TRUE(RequestsTo(kUploadPath).empty());
  RecordFollowReading();
  Upload(2);
  EXPECT_EQ(RequestsTo(kUploadPath).size(), 1u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{G("上传成功。")});
}

// A recording whose take cannot be read (its audio cut from the recording file) is not
// composed: nothing is sent, the learner is told the upload failed, and the row may
// be tried again.
TEST_F(Uploads, ARecordingThatCannotBeComposedIsNotSent) {
  server.On(kUploadPath, standin::TextReply("OK"));
  RecordFollowReading();
  TAdvancedwavRec& recorder = *form3->Recorder;
  ASSERT_TRUE(recorder.SetCurSegNo(StudyRecordState().SentenceEntries[0].ReadSlot));
  std::filesystem::resize_file(recorder.Filename, static_cast<uintmax_t>(recorder.SegStart()));
  form->Uploads().VekButton_UploadClick();
  Upload(2);
  EXPECT_TRUE(RequestsTo(kUploadPath).empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{G("无法打开临时文件，上传失败，请重试。")});
  EXPECT_EQ(StudyState().RecordingUploaded[1], 0);
}

// The account's texts reach the address encoded, and the part's file name, a quoted
// header value, loses quotes and line breaks.
TEST_F(Uploads, AccountTextsAreEncodedInTheAddressAndTheFileName) {
  server.On(kUploadPath, standin::TextReply("OK"));
  ProgramState().LoginAccount.UserName = "u\"1&x=\r\n2";
  RecordFollowReading();
  form->Uploads().VekButton_UploadClick();
  Upload(2);
  const std::vector<standin::TRequest> sent = RequestsTo(kUploadPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Query, "ContentType=u%221%26x%3d%0d%0a2.7.c9." + PercentEncode(GetCpuId()) + ".101.3");
  EXPECT_NE(sent[0].Body.find("filename=\"u1&x=2.101_3.mp3\"\r\n"), std::string::npos);
}

// Role play counts with one line of a role recorded; a song (the lesson with its
// accompaniment) has no role play to send.
TEST_F(Uploads, ASongHasNoRolePlayRow) {
  struct TCase {
    int32_t LessonId;
    bool RolePlay;
  } const cases[] = {{101, true}, {103, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.LessonId);
    StudyState().CurLessonIndex = LessonState().BokInfos->FindLesson(c.LessonId);
    form->EnterMode(0);
    EXPECT_FALSE(form->Uploads().RecordingComplete(1));
    StudyRecordState().SentenceEntries[1].RoleSlot = RecordTake();  // sentence 2, Tom's
    EXPECT_EQ(form->Uploads().RecordingComplete(1), c.RolePlay);
    form->Uploads().DrawGrid_Upload->Tag = 0;
    form->Uploads().DrawGrid_UploadSelectCell(1, 1);
    EXPECT_EQ(form->Uploads().DrawGrid_Upload->Tag, c.RolePlay ? 1 : 0);
  }
}

// Without an account the panel gives way to the log-in panel.
TEST_F(Uploads, NobodyLoggedInGetsTheLogInPanel) {
  ProgramState().LoginAccount.CpuId.clear();
  form->Panel_LogIn->hide();
  form->Uploads().VekButton_UploadClick();
  EXPECT_TRUE(form->Panel_Upload->isHidden());
  EXPECT_FALSE(form->Panel_LogIn->isHidden());
  EXPECT_TRUE(form->Panel_LogIn->isEnabled());
}

// The run buttons of the whole-lesson modes stop the run and open the panel; the song's
// sung-to-music take (row 3) goes as "_4.mp3".
TEST_F(Uploads, TheWholeLessonModesSendTheirRunFromTheirOwnButton) {
  server.On(kUploadPath, standin::TextReply("OK"));
  StudyState().CurLessonIndex = LessonState().BokInfos->FindLesson(103);
  form->EnterMode(0);
  for (TVekButton* update : {form->Uploads().Vek_Update_6, form->Uploads().Vek_Update_7, form->Uploads().Vek_Update_8}) {
    SCOPED_TRACE(update->objectName().toStdString());
    form->Uploads().VekButton_UploadexitClick();
    StudyState().PlayState = 1;
    update->Click();
    EXPECT_FALSE(form->Panel_Upload->isHidden());
    EXPECT_EQ(StudyState().PlayState, 10);
  }
  for (TSentenceEntry& e : StudyRecordState().SentenceEntries) e.ReciteSlot = RecordTake();
  Upload(3);
  const std::vector<standin::TRequest> sent = RequestsTo(kUploadPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Query, "ContentType=u1.7.c9." + PercentEncode(GetCpuId()) + ".103.4");
  EXPECT_NE(sent[0].Body.find("filename=\"u1.103_4.mp3\""), std::string::npos);
}

}  // namespace

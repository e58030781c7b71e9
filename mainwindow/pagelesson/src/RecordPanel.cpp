// The operation page's recording panel. The learner records an
// answer (or freely), plays it back, and sends it to the teacher: the take becomes
// an MP3 of its own, goes to the upload service, and the item's result line follows.
#include <QLabel>

#include <atomic>

#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/SentenceText.h"
#include "book/StudyRecord.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "book/PageViewState.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/HttpThreads.h"
#include "foundation/MachineIdentity.h"
#include "foundation/SystemMsg.h"
#include "foundation/VekButton.h"
#include "study/Account.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/PageTests.h"
#include "foundation/StretchedPicture.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/ByteRecord.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"
#include "mainwindow/MakeControl.h"

namespace vizu {

namespace {

// Target length for a take the learner starts by hand, which has no set time and ends on a button.
// A script step passes its own duration times 45 in the same argument.
constexpr int32_t kRecordTargetLength = 3000000;
// Byte offset, in an exercise result's Bytes, of the submitted answer. It is read as a short
// string from a field of kSubmittedField bytes.
constexpr int kSubmittedAt = 10;
constexpr size_t kSubmittedField = 201;

void Say(QLabel* label, const char* utf8) { label->setText(QString::fromUtf8(utf8)); }

// Quotes and line breaks would break the part's header.
std::string PartFileName(std::string name) {
  // The characters are dropped, not replaced, so a user name holding a quote gives a shorter file
  // name.
  std::erase_if(name, [](char c) { return c == '"' || c == '\r' || c == '\n'; });
  return name;
}

// Each upload has a file of its own: the scoring service's take and another upload
// may be under way with theirs.
std::string FreshUploadFile() {
  // Shared by all calls and atomic, so no two calls in one run get the same number, whichever
  // thread they come from. The first is 1.
  static std::atomic<uint32_t> serial{0};
  const std::string folder = ProgramState().DataRoot() + "temp/";
  rtl::ForceDirectories(folder);
  std::string path;
  // Numbering restarts with each run, so files left from an earlier one are stepped over: with
  // record_1.mp3 still there, the first call returns record_2.mp3. The file itself is not created
  // here.
  do {
    path = folder + "record_" + std::to_string(++serial) + ".mp3";
  } while (rtl::FileExists(path));
  return path;
}

// The order matters: a "<" in the text first becomes "&lt;" and then "%26lt%3B", so neither a
// field separator nor a parameter mark of the result line can come out of an answer.
std::string Encoded(const std::string& text) { return rtl::PercentEncode(rtl::XmlEscape(text)); }

}  // namespace

// Makes the panel's frame, close cross, settings and upload buttons and link. The Start, Play and
// Stop buttons are only wired here, so they must exist before this call.
void TPageLesson::InitRecordPanel() {
  PaintBox_Record_Back = Make<vcl::TPaintBox>(panels_.Record, "PaintBox_Record_Back", 0, 0, 10, 10);
  PaintBox_Record_Back->lower();
  PaintBox_Record_Back->OnPaint = [this](QObject*) { PaintBox_Record_BackPaint(); };
  PaintBox_Record_Close = Make<vcl::TPaintBox>(panels_.Record, "PaintBox_Record_Close", 0, 6, 16, 16);
  PaintBox_Record_Close->OnPaint = [this](QObject*) { PaintCloseCross(*PaintBox_Record_Close, vcl::clGray); };
  PaintBox_Record_Close->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    PaintBox_Record_CloseClick();
  };
  VekButton_RecSet = Make<TVekButton>(panels_.Record, "VekButton_RecSet", 118, 70, 32, 32);
  LoadVekButtonFaces(*VekButton_RecSet, "settings");
  VekButton_RecSet->OnClick = [this](QObject*) { Button_Record_setClick(); };
  VekButton_Upload = Make<TVekButton>(panels_.Record, "VekButton_Upload", 300, 70, 32, 32);
  LoadVekButtonFaces(*VekButton_Upload, "record");
  VekButton_Upload->OnClick = [this](QObject*) { Button_Record_UploadClick(); };
  Label_ViewUpload_ = Make<QLabel>(panels_.Record, "Label_ViewUpload_", 260, 102, 120, 16);
  // The label is also the connection's context object, so the connection ends when the label is
  // destroyed.
  QObject::connect(Label_ViewUpload_, &QLabel::linkActivated, Label_ViewUpload_, [this] { Label_ViewUpload_Click(); });
  VekButton_Record_Start->OnClick = [this](QObject*) { Button_Record_StartClick(); };
  VekButton_Record_Play->OnClick = [this](QObject*) { Button_Record_playClick(); };
  VekButton_Record_Stop->OnClick = [this](QObject*) { VekButton_Record_StopClick(); };
  SetRecordButtons(false, false);
}

// User "li", lesson 12 and item 3 give "li.12_10003.mp3". The upload's ContentType carries the
// same item number plus 10000, so the two must change together.
std::string TPageLesson::RecordUploadFileName(const std::string& userName, int32_t lessonId, int32_t item) {
  return PartFileName(userName + "." + std::to_string(lessonId) + "_" + std::to_string(item + 10000) + ".mp3");
}

// Stop is on while either activity runs. Play stays on during a recording, because pressing it
// first finishes the take; Start likewise stays on during playback, because it stops the playback
// itself.
void TPageLesson::SetRecordButtons(bool recording, bool playing) {
  VekButton_Record_Start->SetActiveLight(!recording);
  VekButton_Record_Start->setEnabled(!recording);
  VekButton_Record_Play->setEnabled(!playing);
  VekButton_Record_Stop->setEnabled(recording || playing);
}

void TPageLesson::OpenRecordPanel() {
  window_.BindRecordChart();
  // Must come before the layout and show(): the layout measures against MainOp, and Qt hides a
  // widget when its parent is changed.
  if (panels_.Record->parentWidget() != panels_.MainOp) panels_.Record->setParent(panels_.MainOp);
  PaintBox_Record_BackPaint();
  panels_.Record->show();
  panels_.Record->raise();
  rtl::ProcessMessages();
  window_.AttachOperationPage();
}

void TPageLesson::CloseRecordPanel() {
  // Read before hide(), after which it would always be false. A panel that was not showing leaves
  // the recording state, label and buttons as they are.
  const bool shown = panels_.Record->isVisible();
  panels_.Record->hide();
  if (!shown) return;
  RecordingActive = 0;
  Label_Record->clear();
  SetRecordButtons(false, false);
  rtl::ProcessMessages();
  window_.AttachOperationPage();
}

void TPageLesson::Button_Record_StartClick() {
  // The button is a toggle: a press during a recording ends the take and puts the panel back to
  // idle instead of starting another.
  if (IsRecording()) {
    FinishRecording();
    SetRecordButtons(false, false);
    Label_Record->clear();
    RecordingActive = 0;
    return;
  }
  StopAllPlayback();
  SetPlayState(0);
  // The chart's width is turned into a count by whole division: 800 pixels pass 10, and fewer than
  // 80 pass 0.
  ClearWavChart(PageViewState().WavCharts[1], Chart_Record->width() / 80);
  RecordingActive = 1;
  if (RecordingSegment > 0) StartRecordSegment(RecordingSegment, kRecordTargetLength);
  Say(Label_Record, "正在等待您的录音");
  SetRecordButtons(true, false);
}

void TPageLesson::Button_Record_playClick() {
  // A take still being recorded is finished before playback is asked for, so Play can be pressed
  // straight after speaking.
  FinishRecording();
  RecordingActive = 0;
  SetPlayState(0);
  ClearWavChart(PageViewState().WavCharts[1], Chart_Record->width() / 80);
  // A segment of 0 or less means no take is chosen, and PlayRecording is then not called at all.
  if (RecordingSegment > 0 && PlayRecording(RecordingSegment)) {
    Say(Label_Record, "正在播放您的录音");
    SetRecordButtons(false, true);
  } else {
    Say(Label_Record, "您尚未录音");
  }
}

// Serves both activities, so it finishes a recording and resets the play state without asking
// which one was running.
void TPageLesson::VekButton_Record_StopClick() {
  Label_Record->clear();
  FinishRecording();
  RecordingActive = 0;
  SetPlayState(0);
  SetRecordButtons(false, false);
}

void TPageLesson::Button_Record_setClick() {
  window_.BindRecordChart();
  window_.ShowRecordSettings();
}

void TPageLesson::PaintBox_Record_CloseClick() {
  // Items count from 1 and the records from 0. The range check keeps an unset or out-of-range item
  // from indexing outside the table.
  if (RecordPanelItem >= 1 && RecordPanelItem <= kLessonTableSlots) {
    // Its selection mark goes, and the high byte with it.
    uint8_t* bytes = LessonState().SentenceExtras.Records[static_cast<size_t>(RecordPanelItem - 1)].Bytes.data();
    // The mask clears bit 0 and the top byte and keeps the rest: 0x05000003 becomes 0x00000002.
    PokeI32(bytes, 30, PeekI32(bytes, 30) & 0x00FFFFFE);
  }
  panels_.Page->update();
  StopAllPlayback();
  RecordingActive = 0;
  if (panels_.Record->parentWidget() != panels_.MainOp) panels_.Record->setParent(panels_.MainOp);
  panels_.Record->hide();
  SetRecordButtons(false, false);
  rtl::ProcessMessages();
  window_.AttachOperationPage();
}

void TPageLesson::PaintBox_Record_BackPaint() {
  const int h = panels_.Record->height();
  // The panel keeps its height, sits on top of the bottom bar and leaves 80 pixels on each side.
  // With MainOp 1000 by 600, a panel 130 high and a bar of 40, it lies at 80, 430 and is 840 wide.
  panels_.Record->setGeometry(80, panels_.MainOp->height() - h - panels_.OperationBottom->height(), panels_.MainOp->width() - 160,
                            h);
  // Read after setGeometry, since the frame, chart and close cross are placed by the new width.
  const int w = panels_.Record->width();
  PaintBox_Record_Back->setGeometry(0, 0, w, h);
  vcl::TCanvas& c = PaintBox_Record_Back->Canvas();
  c.Brush.Style = vcl::bsSolid;
  c.Brush.Color = vcl::clWhite;
  c.Pen.Color = 0xEEAC00;
  c.Pen.Width = 3;
  c.Rectangle(vcl::Rect(0, 0, w, h));
  Label_Record->move(Label_Record->x(), 42);
  VekButton_Record_Start->move(VekButton_Record_Start->x(), 62);
  VekButton_Record_Play->move(VekButton_Record_Play->x(), 70);
  VekButton_Record_Stop->move(VekButton_Record_Stop->x(), 70);
  Label_ViewUpload_->move(Label_ViewUpload_->x(), 102);
  VekButton_Upload->move(VekButton_Upload->x(), 70);
  // The chart starts at 400 and stops 80 short of the right edge: a width of 840 leaves it 360.
  // Below 480 the width would turn negative, hence the lower bound of 0.
  Chart_Record->setGeometry(400, 36, std::max(0, w - 400 - 80), 81);
  // The text must hold an anchor, because QLabel emits linkActivated only for links; the "#"
  // target itself is not used.
  Label_ViewUpload_->setText(QString::fromUtf8("<a href=\"#\">看看上传的声音</a>"));
  PaintBox_Record_Close->move(w - 23, 6);
}

void TPageLesson::Label_ViewUpload_Click() {
  if (!LessonIsOpen()) return;
  OpenTokenLoginPage("", BookListState().UserServiceRootUrl + "/Mivo_ForProduct/ViewUpload?MainProductID=" +
                             std::to_string(BookListState().OpenBookList.Header.ListId) +
                             "&ProductID=" + std::to_string(AccountState().DefaultProductId) + "&BokID=" +
                             std::to_string(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId));
}

// Checks for a take, a free channel and the account before any work is done. The conversion then
// runs to its end inside this call, while the sending goes to a thread that reports to
// RecordUploadDone.
void TPageLesson::Button_Record_UploadClick() {
  if (RecordingSegment <= 0 || !RecordingExists(RecordingSegment)) {
    Say(Label_Record, "您尚未录音");
    return;
  }
  // One conversion and one upload at a time: the wait of old is a continuation here.
  if (window_.UploadChannelBusy()) {
    Say(Label_Record, "上传通道占用中。");
    return;
  }
  const TLoginAccountRecord& account = ProgramState().LoginAccount;
  // The login record must carry this machine's id. If it does not, the login panel opens and
  // nothing is converted; the learner has to press Upload again.
  if (account.CpuId != GetCpuId()) {
    window_.ShowLoginPanel();
    return;
  }
  Say(Label_Record, "正在转换您的录音");
  // The same player thread does the encoding, so its player is stopped first.
  if (XaudioPlayerThread && XaudioPlayerThread->XaudioPlayer1) XaudioPlayerThread->XaudioPlayer1->Stop();
  window_.SetMp3Converting(true);
  // Lets the window show the converting message before the encoding holds up this thread.
  rtl::ProcessMessages();
  const std::string file = FreshUploadFile();
  const bool encoded = XaudioPlayerThread && XaudioPlayerThread->EncodeRecordingToMp3(file, RecordingSegment);
  window_.SetMp3Converting(false);
  const int32_t lessonId = LessonIsOpen() ? LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId : 0;
  const std::string fileName = RecordUploadFileName(account.UserName, lessonId, RecordingItem);
  // Made before the outcome is known, so a failed conversion and a finished upload both report
  // through the same function.
  std::function<void(bool)> postResult = RecordResultPoster(fileName);
  auto stream = encoded ? rtl::TFileStream::TryOpen(file, rtl::TFileMode::OpenRead) : nullptr;
  // Reached when the encoding failed or its file could not be opened. The temporary file goes, and
  // the result line is still posted, without a link.
  if (!stream) {
    rtl::DeleteFile(file);
    Say(Label_Record, "无法打开临时文件，上传失败，请重试。");
    postResult(false);
    return;
  }
  Say(Label_Record, "正在上传您的录音");
  const std::string contentType = account.UserName + "." + std::to_string(account.UserID) + "." + account.Code + "." +
                                  account.CpuId + "." + std::to_string(lessonId) + "." +
                                  std::to_string(RecordingItem + 10000);
  const rtl::TStringList& urls = BookListState().OpenBookList.ServiceUrls;
  // The open book list's first service address is used; the built-in default serves only when the
  // list has none.
  const std::string service = urls.Count() > 0 ? urls[0] : DefaultServiceUrls()[0];
  // Set before the thread starts and cleared in RecordUploadDone. UploadChannelBusy has to hold
  // off a second press in between.
  window_.SetUploadBusy(true);
  auto* thread = new TUpLoadHttpThread(
      service + "?ContentType=" + rtl::PercentEncode(contentType), std::move(stream),
      [this, alive = alive_, file, postResult](THttpThread* sender) {
        // The flag is captured by value, so it can be read even after the page is gone; only then
        // is it known whether the page's members may be touched.
        if (*alive) RecordUploadDone(sender, file, postResult);
      },
      "audio/mp3", fileName);
  thread->Start();
}

void TPageLesson::RecordUploadDone(THttpThread* Sender, const std::string& file,
                              const std::function<void(bool uploaded)>& postResult) {
  window_.SetUploadBusy(false);
  rtl::DeleteFile(file);
  // The cast holds because this method is called only from the callback given to a
  // TUpLoadHttpThread.
  const auto* upload = static_cast<TUpLoadHttpThread*>(Sender);
  // A completed request is not enough: the service must answer with exactly "OK", and any other
  // reply counts as a failed upload.
  const bool ok = Sender->Status == hsOK && upload->ReplyText == "OK";
  if (ok) {
    Say(Label_Record, "上传完成");
  } else {
    Say(Label_Record, "上传失败。请检查您的网络连接。");
    StudyState().RecordingUploaded = {};
  }
  postResult(ok);
}

// The answered item's line, made when its upload starts (the learner may leave the
// lesson before the upload ends); a recording item links the file only once it is there.
std::function<void(bool uploaded)> TPageLesson::RecordResultPoster(const std::string& fileName) {
  // Copied now, because RecordingItem moves on when another item is recorded while the upload is
  // under way.
  const int32_t item = RecordingItem;
  // An empty function is returned rather than a null one, so callers can call the result without
  // testing it.
  if (item < 1 || item > kLessonTableSlots || !LessonIsOpen()) return [](bool) {};
  const TExerciseGroup* g = LessonState().ExerciseGroups[static_cast<size_t>(item - 1)].get();
  const TExerciseResult* r = StudyRecordState().ExerciseResults[static_cast<size_t>(item - 1)].get();
  if (!g) return [](bool) {};
  const std::string answer =
      r ? rtl::GetShortString(reinterpret_cast<const char*>(r->Bytes.data()) + kSubmittedAt, kSubmittedField) : "";
  std::string key;
  NormalizeSentenceText(LessonString(g->KeyIndex()), key);
  // Fields are parted by a raw "<", while answer and key are encoded. Item 3 worth 2 points with
  // answer "a<b" and key "cat" gives "&Action=3<2<a%26lt%3Bb<cat".
  auto line = [&](const std::string& a) {
    return "&Action=" + std::to_string(item) + "<" + std::to_string(g->Points()) + "<" + Encoded(a) + "<" +
           Encoded(key);
  };
  // Only kind -7 gets the link as its answer; for the others both lines are the same, so the
  // upload's outcome does not change what is posted.
  const std::string plain = line(answer), linked = g->Kind() == -7 ? line(UploadedAnswerLink(fileName)) : plain;
  const std::string head = StudyResultHead();
  const TStudyState& s = StudyState();
  const int32_t lessonId = LessonState().BokInfos->GetLesson(s.CurLessonIndex).LessonId;
  const int32_t userId = ProgramState().LoginAccount.UserID;
  const int32_t listId = BookListState().OpenBookList.Header.ListId;
  const uint8_t mode = s.StudyMode;
  // Captures values only, neither the page nor the lesson, so it stays valid after both have
  // changed. The usage entry is logged whether or not the upload succeeded.
  return [head, plain, linked, userId, listId, lessonId, mode](bool uploaded) {
    PostResultLines(head, uploaded ? linked : plain);
    LogUsageAction(userId, listId, lessonId, mode, -1);
  };
}

}  // namespace vizu

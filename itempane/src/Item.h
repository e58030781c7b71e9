#pragma once
// The item pane's form TItem: a fork of the e-book pane's form that shows one
// exercise item. It runs on a TBook of its own (the e-book pane's panels, page,
// voice binding and content code, with the item pane's state) and replaces the
// e-book pane's command dispatcher by its own pump: the page writes a content URL
// into msg, the pump downloads the item into the work folder's Temp folder,
// normalises its audio, loads it and enters its lesson.
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>

#include "Book.h"
#include "PaneControl.h"
#include "PaneDownload.h"
#include "VoiceAnswer.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "book/WavChartZoom.h"
#include "rtl/Services.h"

namespace vizu {
class TDownloadHttpThread;
}

namespace itempane {

// The item's own pane values (all of them the TItem instance's).
struct TItemState {
  // The last content URL the page wrote and the pump has not taken (GBK).
  std::string PendingMsg;
  // Answers preset by the page and not yet applied; "%" means none.
  std::string PendingAnswer = "%";
  // 1: the answer fields show the reference answers.
  int32_t ShowAnswerValue = 0;
  // The content URL's "ContentID"; -1 when it had none or not a number.
  int32_t ContentID = -1;
  // The loaded item's kind (the int32 at byte 0 of its file).
  int32_t ItemType = 0;
  // The recording segment reserved for a voice item's answer.
  int32_t AnswerSegment = 0;
  // The canonical PCM header of voice answers: 22050 Hz mono 16-bit.
  std::array<uint8_t, 44> WaveHeaderTemplate{};
  // The recorder this pane bound itself to (its window handle); 0: none yet.
  uintptr_t RecorderWindow = 0;
  bool PaneClosed = false;
  // The study step of the item page; 1 once a lesson is entered.
  int32_t StudyStep = 0;

  // Answered by voice: types 3, 5 and 8 one recording, 4 follow-reading.
  bool VoiceItem() const { return ItemType == 3 || ItemType == 4 || ItemType == 5 || ItemType == 8; }
};

// The item file a content URL's item goes to in Temp: its last path component with
// the extension ".mivo"; empty when the URL names none.
std::string ItemFileName(const std::string& url);
// The URL's "ContentID"; -1 when absent or not a number.
int32_t ContentIdOf(const std::string& url);

class TItemFrame;
class TItemWordPanel;

// Where a voice item's recording stands (the recording panel and the engine's
// notifications).
struct TItemRecording {
  int32_t RecState = 0;  // 0 idle, 1 armed, 2 recording
  int32_t CurSentence = 0, CurRecordSegment = 0;
  int32_t PlayStart = -1, PlayEnd = 0, RangeOffset = 0;
  int32_t ActionCounter = 0;  // finished takes
  int32_t StartTag = 0;       // 1: the last Start ended a take, the next one goes on with it
};

class TItem final : public bookpane::IPaneRoutines {
 public:
  // hostFolder: the folder of the program that hosts the pane; libraryFolder: the
  // folder of the pane's library; both end in "/".
  TItem(const std::string& hostFolder, const std::string& libraryFolder);
  ~TItem();
  TItem(const TItem&) = delete;
  TItem& operator=(const TItem&) = delete;

  // The form the item runs on: its window, panels, state and voice binding.
  bookpane::TBook& Form() { return form_; }
  bookpane::TPaneState& State() { return form_.State(); }
  TItemState& Values() { return values_; }

  // Runs fn as an entry into the pane.
  template <class Fn>
  void Enter(Fn&& fn) {
    form_.Enter(std::forward<Fn>(fn));
  }

  // The routines the surface runs around the form's events.
  void FormCreate() override;
  void FormActivate() override;
  void FormClose() override;
  void HandOverLink(int32_t kind, const std::string& link) override;

  // What the page wrote (GBK); the pump takes it.
  void SetPendingMsg(std::string msg) { values_.PendingMsg = std::move(msg); }
  void SetPendingAnswer(std::string answer) { values_.PendingAnswer = std::move(answer); }

  // The loading panel's caption, "Loading." to "Loading.......", a step every 500 ms
  // from creation until the pane shuts down.
  void Timer5Timer();
  std::string LoadingCaption() const;

  // The command pump: every 500 ms from the first complete activation.
  void Timer12Timer();
  bool Timer12Enabled() const { return timer12_ != 0; }
  // An item in: its reference answers as the page set them, and the page's presets.
  void ItemArrived();
  void ApplyPresets();

  // Downloads the item a content URL names into Temp, on its own thread, and shows
  // it when it is in; always false. A download before it is given up.
  bool DownloadItem(const std::string& url);
  // Removes the Temp file at path and gives its name back, for another pane to fetch
  // into; path is emptied.
  void ReleaseItemFile(std::string& path);
  // The item files of this pane, the one coming and the one shown, removed.
  void ReleaseItemFiles();
  // The process's ledger of item files in the work folder's Temp: the first opened
  // clears what hosts before left there.
  void OpenItemLedger();
  // An item's fetch failed: the cover says so while no item is shown.
  void FetchFailed();
  // Whether an item's download runs; how much of it is in (percent, -1 unknown).
  bool Downloading() const { return download_.Running(); }
  int DownloadPercent() const { return download_.Percent(); }
  // What a page's item may cost: its size, and the waits for its server (ms).
  bookpane::TPaneDownload::TLimits& DownloadLimits() { return download_.Limits; }
  // The download's end: the item normalised, its directory read, its lesson entered.
  void WavFileDowned(vizu::TDownloadHttpThread& transfer);
  // The item file's audio made the pane's PCM in place; false when the item was
  // refused because its lesson data would not lie where the file says.
  bool NormaliseItemFile(const std::string& path);
  // A downloaded file that is a word list opens as a word drill.
  bool CheckWordFile(const std::string& path);
  void OpenWordItem(const std::string& path);

  // ---- answers ----
  bool ItemLoaded() const;
  // What a read of Answer gives: by item kind, the upload id of a voice answer, a
  // word item's statistics or a written item's answer string.
  std::string GetAnswer();
  // Answers preset by the page: one entry per answer field, its value before "_".
  void ApplyPresetAnswers(const std::string& text);
  int32_t GetShowAnswer() const;
  // A page's write: 1 shows the reference answers, anything else hides them.
  void SetShowAnswer(int32_t value);
  // The item page painted as its box shows it, put on the clipboard: 1, or 0 while no
  // page view is bound.
  int32_t GetSubBmp();
  // Every answer field's display state set (1 marked, 0 editing) and the page repainted.
  void ShowAnswers(int32_t value);
  void RepaintPage();
  // The open edit box's text into its answer field.
  void CommitExerciseEdit();
  // The recording panel's stop, before an answer is read.
  void StopRecording();
  std::string VoiceAnswer();
  std::string FollowReadingAnswer();
  std::string GetWordItemAnswer();
  std::string BuildAnswerString();

  // Entering the lesson at CurLessonIndex (mode 0 on every path of the item pane).
  bool EnterCurBok(int mode);
  bool EnterCurBok_LoadFile(int mode);
  void EnterCurBok_SetVisible();

  // The word drill of a word item (none before the first word list).
  TItemWordPanel* WordPanel() const { return wordPanel_.get(); }
  TVoiceAnswer& VoiceAnswers() { return voiceAnswer_; }
  // The usage log's line for an action of the item: its lesson and StudyMode.
  void LogUsage(int32_t score);

  // ---- the open item's study bookkeeping (in memory) ----
  void StopStudyStep();
  void AddLessonProgress(int32_t count);
  void UpdateLessonAverage();
  void AddStudyTime();

  // ---- the recording panel and the engine's notifications ----
  // The record chart's selection: a drag selects part of the take and stops what plays.
  void WavChart1_2MouseDown(int32_t x, int32_t y);
  void WavChart1_2MouseMove(int32_t x, int32_t y);
  void WavChart1_2MouseUp(int32_t x, int32_t y);
  QWidget* ChartRecord() const;
  // A zoom image of the record chart pressed or released: zoom in, out or back to
  // the whole take.
  void ImgZoomIn1U_2MouseDown(vizu::TChartImage* released);
  // The record chart's zoom images by name ("ImgZoomIn1U_Record", ...); null for
  // another name.
  vcl::TImage* ZoomImage(const char* name) const;
  // The item page's frame.
  TItemFrame& Frame() { return *frame_; }
  void Button_Record_StartClick();
  void Button_Record_playClick();
  void VekButton_Record_StopClick();
  // The panel's close cross: a voice item's panel is its answer and stays up.
  void PaintBox_Record_CloseClick();
  void AppMessage(const rtl::TMsg& msg);
  // Another pane took the engine during the item's take: what was recorded stays the
  // item's answer, and the panel shows the take ended, ready for a new one.
  void TakeStopped(bool recorded);
  // A click's result on the item page (the page's action), and the highlight that
  // follows the range it plays.
  void PageAction(int32_t action);
  void Timer14Timer();
  bool Timer14Enabled() const { return timer14_ != 0; }
  TItemRecording& Recording() { return recording_; }
  vizu::TWavChartState& RecordChart() { return recordChart_; }

  // The hidden diagnostic log (GBK).
  void AddLogLine(const std::string& line) { form_.AddLogLine(line); }
  std::string LogText() const { return form_.LogText(); }

 private:
  void StartTimer12();
  void StopTimer12();
  // The shutdown, once.
  void Button_TestClick();
  // The item is in: the cover goes, and a voice item gets its recording segment.
  void ItemShown();
  void BindRecordPanel();
  void MakeZoomImages(QWidget* panel);
  void InitRecordChart();
  void SayRecord(const char* utf8);
  void SetRecordButtons(bool startLit, bool startEnabled, bool playEnabled, bool stopEnabled);
  void ClearRecordChart();
  bool NextFollowSentence();
  void EndFollowReading();
  void StopTimer14();

  bookpane::TBook form_;
  std::unique_ptr<TItemFrame> frame_;
  TItemState values_;
  TVoiceAnswer voiceAnswer_;
  std::unique_ptr<TItemWordPanel> wordPanel_;
  TItemRecording recording_;
  vizu::TWavChartState recordChart_;
  QPointer<vizu::TWavChartBox> chartBox_;
  // The chart's zoom images, pressed (D) under released (U): reset, out, in.
  QPointer<vizu::TWavChartZoomImages> zoom_;
  bookpane::TPaneDownload download_;
  // The Temp files of this pane's items, no other pane's to take: the one coming and
  // the one shown. At most these two are the pane's at any time.
  std::string heldFile_;
  std::string shownFile_;
  bool fetchFailed_ = false;  // the cover tells of a failed fetch, not of loading
  rtl::TimerId timer12_ = 0;
  rtl::TimerId timer14_ = 0;
  rtl::TimerId timer5_ = 0;
  int32_t timer5Tag_ = 0;
  QPointer<QLabel> loading_;
};

}  // namespace itempane

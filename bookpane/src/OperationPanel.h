#pragma once
// What the pane does around its operation page: the zoom buttons of its bottom bar,
// what a click on the page asks for (play a range with a moving highlight, open the
// study view over a dimmed picture of the pane, post a submit, stop, record), the
// keys of the answer edit, and the recording panel where the learner records the
// answer of a recording field, listens to it and sends it as an MP3 to the upload
// service. Every handler runs as an entry into the pane.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "book/WavChart.h"
#include "rtl/Services.h"

class QLabel;
class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
class TWavChartBox;
}

namespace bookpane {

class TBook;
class TBookPage;
class TPaneLogin;
class TPaneUploads;
struct TZoomButtons;

// Every zoom group of the pane (the page's, the homework bar's) runs the operation
// panel's three zoom handlers.
void BindZoomButtons(TBook& book, const TZoomButtons& zoom);

class TOperationPanel final : public QObject {
 public:
  TOperationPanel(TBook& book, TBookPage& page, TPaneLogin& login, TPaneUploads& uploads);
  ~TOperationPanel() override;

  // ---- the page's actions ----
  // What a click on the page asked for (the shared page code's click codes).
  void PageAction(int32_t action);
  // Every 200 ms while a range plays: the highlight follows the play position.
  void Timer14Timer();
  bool Timer14Enabled() const { return timer14_ != 0; }
  // The drill panels' way in; until the pane has them the call is only logged.
  std::function<void(const std::string& what)> OnDrillPanel;

  // ---- zoom (the bottom bar's three buttons) ----
  void VekButton_Scale_InClick();
  void VekButton_Scale_OutClick();
  void VekButton_Scale_ResetClick();

  // ---- the frame of the operation and homework pages (OperationFrame.cpp) ----
  // Each strip draws its picture and then lays the pages' bars out again.
  void PaintBox_Main_Op_TPaint();
  void PaintBox_Main_Op_BPaint(vcl::TPaintBox& box);
  void PaintBox_Main_Op_LPaint(vcl::TPaintBox& box);
  // The page slides under its viewport with the sideways bar.
  void VekScrollbar_Main_Op_Change();
  void PaintBox_Record_LeftPaint();
  void PaintBox_Record_RightPaint();
  void PaintBox_Record_BackPaint();
  void PaintBox_Record_ClosePaint();
  // Places the bars' controls and shows the homework buttons that the set's mode,
  // its shown question and the teacher's column allow.
  void LayOutOperationFrame();
  void LayOutHomeworkBar();

  // ---- the answer edit's keys (Qt key codes) ----
  void Edit_Main_OpKeyDown(int key);
  void Edit_Main_OpKeyUp(int key);

  // ---- the study view ----
  QWidget* Panel_OP_Hide() const;
  QWidget* Panel_OP() const;
  const QImage& OverlayPicture() const { return overlay_; }
  void OpenStudyView();
  // The study view over the whole lesson, unless a timed query runs.
  void VekButton_Study_AllClick();
  void PaintBox_OP_CloseClick();

  // ---- the recording panel ----
  QWidget* Panel_Record() const;
  QLabel* Label_Record() const;
  vizu::TVekButton* VekButton_Record_Start() const;
  vizu::TVekButton* VekButton_Record_Play() const;
  vizu::TVekButton* VekButton_Record_Stop() const;
  vizu::TVekButton* VekButton_Upload() const;
  uint8_t RecordPanelRecording = 0;
  bool Converting = false;
  // The item pane lays the panel out itself, before it paints: its card's paints only draw.
  bool RecordPanelPlacedByOwner = false;
  void Button_Record_StartClick();
  void Button_Record_playClick();
  void VekButton_Record_StopClick();
  // The record panel's take records nothing, another window's take holding the
  // recording file: it stops, and its line says text (GBK). False when the panel was
  // not recording.
  bool TakeHeldElsewhere(const std::string& text);
  void Button_Record_UploadClick();
  void PaintBox_Record_CloseClick();
  // A lesson opened (again): no card of an earlier take stands over its page.
  void LessonOpened();
  void Label_ViewUpload_Click();
  // The recording thresholds, over the pane.
  void Button_Record_setClick();
  // The learner wave chart: bound to the panel's chart, emptied to a span of the
  // chart's width div 80 seconds, and fed the recorder's blocks (960 while the panel
  // records, 957 of its take's playback) by the pane's message hub.
  void BindLearnerChart();
  void ClearLearnerChart();
  void FeedLearnerChart(const rtl::TMsg& msg, bool fromRecorder);
  vizu::TWavChartBox* Chart_Record() const;
  const vizu::TWavChartState& LearnerChart() const { return learnerChart_; }
  // The study log's line (Data: "&Action=..."), posted to the client-log service
  // beside the learner and the lesson; nothing without an open lesson. Its reply is
  // not read.
  void PostClientLog(const std::string& Data);
  // The drills hand the recorder's notices on while the recording panel runs
  // (1033 played, 1035 started, 1036 ended).
  void RecordPanelNotice(uint32_t message);
  // The engine went to another pane during the panel's take (TBook::TakeStopped).
  void TakeStopped(bool recorded);
  // Where the MP3 of the field's take is made before it is sent.
  std::string RecordingMp3File() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TWidgets;
  void BuildRecordPanel();
  void PlaceRecordPanel();
  void BuildStudyView();
  void BuildFrame();
  // The bar's speed row and its right-hand buttons (OperationBar.cpp).
  void BuildBarRows();
  void LayOutBarRows();
  void PlaceStudyViewSheet();
  void GiveBackDrillSheet();
  void LayOutFrame();
  bool FrameStripResized(QObject* watched) const;
  void ApplyZoom(int32_t zoom);
  void StopTimedQuery();
  void StartTimer14();
  void StopTimer14();
  void HideRecordPanel();
  void ResetRecordButtons();
  void SayRecord(const std::string& gbk);
  void AttachOperationPage();
  void LogUsage();

  TBook& book_;
  TBookPage& page_;
  TPaneLogin& login_;
  TPaneUploads& uploads_;
  std::unique_ptr<TWidgets> w_;
  QImage overlay_;
  rtl::TimerId timer14_ = 0;
  vizu::TWavChartState learnerChart_;
};

}  // namespace bookpane

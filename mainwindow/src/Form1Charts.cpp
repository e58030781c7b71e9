// The window's answers to the speed and noise controls the study modes share.
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "Form1Parts.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/StudyCharts.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// Ties the shared speed and noise controls to the main window. The adapter forwards what the
// controls ask for to the form, its reading part and the playback functions, and holds nothing but
// a reference to the form. MakeStudyCharts builds the adapter and then the charts object on top of
// it; InitCharts hands over the chart boxes, the zoom images and the operation bar's scrollbar.
class TForm1ChartsWindow : public IStudyChartsWindow {
 public:
  explicit TForm1ChartsWindow(TForm1& form) : form_(form) {}
  bool StudyScriptRunning() override { return TPageLesson::StudyScriptRunning(); }
  void PauseStudyRun() override {
    StopAllPlayback();
    StopRecordingPlayback();
    // The timers go off together with the sound, and nothing in this adapter turns them on again.
    form_.Timer4.SetEnabled(false);
    form_.Reading().Timer2.SetEnabled(false);
  }
  void SetTextSize(int32_t z) override { form_.OpBar().SetTextSize(z); }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }

 private:
  TForm1& form_;
};

void TForm1::MakeStudyCharts() {
  parts_->chartsWindow_ = std::make_unique<TForm1ChartsWindow>(*this);
  parts_->charts_ = std::make_unique<TStudyCharts>(*parts_->chartsWindow_, *Panel_Noice_Control);
}

void TForm1::InitCharts() {
  TStudyChartBoxes boxes;
  boxes.Model = Reading().WavChart1_2;
  boxes.Learner = Reading().WavChart2_2;
  boxes.Record = PageLesson().Chart_Record;
  // The list is positional: the images with 1 in their names come first, then those with 2, each
  // group running reset, out, in with D before U.
  boxes.ZoomImages = {Reading().ImgZoomReset1D_2, Reading().ImgZoomReset1U_2, Reading().ImgZoomOut1D_2, Reading().ImgZoomOut1U_2, Reading().ImgZoomIn1D_2, Reading().ImgZoomIn1U_2,
                      Reading().ImgZoomReset2D_2, Reading().ImgZoomReset2U_2, Reading().ImgZoomOut2D_2, Reading().ImgZoomOut2U_2, Reading().ImgZoomIn2D_2, Reading().ImgZoomIn2U_2};
  Charts().InitCharts(*this, boxes, *OpBar().VekScrollbar_Operation);
}

}  // namespace vizu

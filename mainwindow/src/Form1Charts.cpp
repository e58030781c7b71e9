// The window's answers to the speed and noise controls the study modes share.
#include "mainwindow/Form1.h"
#include "mainwindow/StudyCharts.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

class TForm1ChartsWindow : public IStudyChartsWindow {
 public:
  explicit TForm1ChartsWindow(TForm1& form) : form_(form) {}
  bool StudyScriptRunning() override { return TForm1::StudyScriptRunning(); }
  void PauseStudyRun() override {
    StopAllPlayback();
    StopRecordingPlayback();
    form_.Timer4.SetEnabled(false);
    form_.Timer2.SetEnabled(false);
  }
  void SetTextSize(int32_t z) override { form_.SetTextSize(z); }
  void AddDebugLine(const std::string& line) override { form_.AddDebugLine(line); }

 private:
  TForm1& form_;
};

void TForm1::MakeStudyCharts() {
  chartsWindow_ = std::make_unique<TForm1ChartsWindow>(*this);
  charts_ = std::make_unique<TStudyCharts>(*chartsWindow_, *Panel_Noice_Control);
}

void TForm1::InitCharts() {
  TStudyChartBoxes boxes;
  boxes.Model = WavChart1_2;
  boxes.Learner = WavChart2_2;
  boxes.Record = Chart_Record;
  boxes.ZoomImages = {ImgZoomReset1D_2, ImgZoomReset1U_2, ImgZoomOut1D_2, ImgZoomOut1U_2, ImgZoomIn1D_2, ImgZoomIn1U_2,
                      ImgZoomReset2D_2, ImgZoomReset2U_2, ImgZoomOut2D_2, ImgZoomOut2U_2, ImgZoomIn2D_2, ImgZoomIn2U_2};
  charts_->InitCharts(*this, boxes, *VekScrollbar_Operation);
}

}  // namespace vizu

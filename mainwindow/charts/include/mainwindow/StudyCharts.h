#pragma once
// The input controls every study mode shares: the speed bars that always show one
// speed (the configuration pop-up's, the follow-reading panel's, the homework's and a
// hidden picture slider), the noise bars that set the player's mix level, the wave
// charts' selection and zoom pictures, the mouse wheel and the touch gestures.
//
// Owns: the speed and noise bars and their handlers, the zoom pictures as the chart
// controller sees them, each learner chart's own zoom pictures, the gesture's state.
// Needs: the window's answers in IStudyChartsWindow (the study run paused, the page's
// text size, whether the timed script runs), the bars' panel, the chart boxes and
// their zoom pictures, the operation page's scroll bar and the window whose wheel and
// gestures it reads; the player, the study state and the charts' states through their
// owners.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Qt>

class QObject;
class QWidget;

namespace vcl {
class TImage;
}  // namespace vcl

namespace vizu {

class TChartImage;
class TVekImageScrollbar;
class TVekScrollbar;
class TWavChartBox;
class TWavChartZoomImages;

// What the shared controls need of the window.
class IStudyChartsWindow {
 public:
  virtual ~IStudyChartsWindow() = default;
  // The lesson's timed script runs: it keeps its own speed.
  virtual bool StudyScriptRunning() = 0;
  // A selection on a chart begins: playback, the take's playback and the study run's
  // timers stopped.
  virtual void PauseStudyRun() = 0;
  // The study page's text at size z (a pinch's zoom).
  virtual void SetTextSize(int32_t z) = 0;
  virtual void AddDebugLine(const std::string& line) = 0;
};

// The two charts of mode 2 (the model's and the learner's) with their zoom pictures,
// and the recording panel's chart: the charts a selection is made on.
struct TStudyChartBoxes {
  TWavChartBox* Model = nullptr;
  TWavChartBox* Learner = nullptr;
  TWavChartBox* Record = nullptr;
  // Reset, zoom out, zoom in, each pressed and released: the model's six, then the learner's.
  std::array<vcl::TImage*, 12> ZoomImages{};
};

class TStudyCharts {
 public:
  // The bars lie on noisePanel, made where the window lays out its panels.
  TStudyCharts(IStudyChartsWindow& window, QWidget& noisePanel);
  ~TStudyCharts();
  TStudyCharts(const TStudyCharts&) = delete;
  TStudyCharts& operator=(const TStudyCharts&) = delete;

  // The handlers wired once the charts and the operation page's scroll bar are there;
  // form's wheel and gestures come here from then on.
  void InitCharts(QWidget& form, const TStudyChartBoxes& boxes, TVekScrollbar& operationScrollBar);

  TVekScrollbar* VekScrollbar_Noise = nullptr;
  TVekScrollbar* VekScrollbar_Noise_1 = nullptr;  // the configuration pop-up's noise slider
  TVekScrollbar* VekScrollbar_Speed_ = nullptr;
  TVekScrollbar* VekScrollbar_Speed_1 = nullptr;
  TVekScrollbar* VekScrollbar_Speed_Homework = nullptr;
  // The picture slider of the speed; hidden, kept in step with the other speed bars.
  TVekImageScrollbar* VekImageScrollbarSpeed = nullptr;

  // Position p of a speed bar, -6..6, stands for the player's speed p + 6.
  void VekScrollbar_SpeedChange(int p);
  void VekScrollbar_NoiseChange();
  void VekScrollbar_Noise_1Change();
  void MixNoiseAt(int position);  // noise level nv0..nv9; other positions change nothing
  // The two charts of the study pages start empty, bound to their boxes and zoom images.
  void InitStudyCharts();
  // Mouse down and up of a zoom image of the model chart (1) or the learner's (2).
  void ImgZoomIn1U_2MouseDown(vcl::TImage* image);
  void ImgZoomIn2U_2MouseDown(vcl::TImage* image);
  // Selection on a chart box: the model's, the learner's or the recording panel's.
  void WavChartMouseDownOn(TWavChartBox* box, Qt::MouseButton button, int x, int y);
  void WavChartMouseMoveOn(TWavChartBox* box, int x, int y);
  void WavChartMouseUpOn(TWavChartBox* box, Qt::MouseButton button, int x, int y);
  void FormMouseWheelDown();
  void FormMouseWheelUp();
  // Touch: a pan scrolls the study text, a pinch zooms the page.
  void GestureBegin(int x, int y);
  void GestureEnd();
  void GestureZoom(double distance);
  void GesturePan(int y);
  // The gesture message: the step kept under GestureInfoHandle, read and closed.
  void WMGesture(uintptr_t WParam, intptr_t GestureInfoHandle);
  void RememberScrollPositions();
  void ScrollByPan(int Delta);
  // The page zoom a pinch gives: the finger distance's growth over the pinch's first
  // distance, a third of it, within half and twice the start zoom and 3..40.
  static int32_t PinchZoom(int32_t startZoom, double firstDistance, double distance);

  // The learner charts of modes 3, 4, 5, 7 and 8 carry their own six zoom images (reset,
  // zoom out, zoom in; pressed and released), made with the chart; entering the mode
  // binds the learner chart state to the chart and those images.
  void MakeLearnerZoomImages(int mode, TWavChartBox* chart);
  void BindLearnerChart(int mode, TWavChartBox* chart);
  vcl::TImage* LearnerZoomImage(int mode, size_t k) const;

 private:
  void ShowSpeedOnBars(int p);
  void ScrollStudyText(int steps);
  void ZoomChartImage(int chart, vcl::TImage* image);

  IStudyChartsWindow& window_;
  QWidget& Panel_Noice_Control;
  TStudyChartBoxes boxes_;
  TVekScrollbar* VekScrollbar_Operation = nullptr;
  QObject* inputFilter_ = nullptr;  // the window's wheel and gestures, handed here
  bool speedBarsMoving_ = false;
  // The zoom images as the chart controller sees them; they live as long as the window.
  std::vector<std::shared_ptr<TChartImage>> chartImages_;
  std::vector<vcl::TImage*> chartImageControls_;
  std::array<TWavChartZoomImages*, 9> learnerZooms_{};  // each goes with its chart
  int gestureX_ = 0, gestureY_ = 0;
  int32_t gestureZoom_ = 4;
  double gestureDistance_ = 0;
  int32_t textScrollTag_ = 0, operationScrollTag_ = 0;
};

}  // namespace vizu

// The input controls that every study mode shares: four speed bars that always show
// one speed, the noise bar that sets the player's mix level, the wave charts' mouse
// and zoom images, the mouse wheel and the touch gestures.
#include <QEvent>
#include <QGestureEvent>
#include <QPanGesture>
#include <QPinchGesture>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "book/PageViewState.h"
#include "book/WavChartBox.h"
#include "book/WavChartZoom.h"
#include "foundation/AppGlobals.h"
#include "foundation/Gestures.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekScrollbar.h"
#include "foundation/NamedControl.h"
#include "mainwindow/StudyCharts.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "rtl/Gbk.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Null until Form3 exists and holds a player, so callers test the pointer before use.
TAdvancedwavPlayer* BookPlayer() { return Form3 ? Form3->Player.get() : nullptr; }

// The chart state drawn in a box; nullptr while the box shows none.
TWavChartState* StateOf(TWavChartBox* box) {
  // A state belongs to a box when it points at that box's own View. The learner state moves
  // between charts as modes change, so a box that matched before can stop matching; handlers
  // therefore look the state up at each event and keep no pointer to it.
  for (TWavChartState& state : PageViewState().WavCharts)
    if (box && state.Chart == &box->View) return &state;
  return nullptr;
}

// The window's wheel and touch input, handed to the form's handlers.
class TInputFilter : public QObject {
 public:
  TInputFilter(QWidget& form, TStudyCharts& charts) : QObject(&form), form_(form), charts_(charts) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &form_) return false;
    if (event->type() == QEvent::Wheel) {
      // Only the sign counts: one wheel event is one scroll step however far the wheel turned. A
      // purely horizontal turn has dy 0 and is passed on to the form.
      const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
      if (dy < 0) charts_.FormMouseWheelDown();
      if (dy > 0) charts_.FormMouseWheelUp();
      return dy != 0;
    }
    if (event->type() != QEvent::Gesture) return false;
    // Each step goes to the gesture message as the bound gesture functions keep it.
    auto send = [this](uint32_t id, QPoint at, uint64_t arguments = 0) {
      // KeepGestureInfo stores the step and gives the handle that WMGesture reads and then closes,
      // so each send makes a fresh one.
      TGestureInfo info;
      info.ID = id;
      info.X = at.x();
      info.Y = at.y();
      info.Arguments = arguments;
      charts_.WMGesture(id, KeepGestureInfo(info));
    };
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      // Qt reports the hot spot in screen coordinates; the handlers work in the form's.
      const QPoint at = form_.mapFromGlobal(pinch->hotSpot().toPoint());
      // The begin step must come before the first zoom step: it records the start zoom and clears
      // the first distance, which that zoom step then sets.
      if (pinch->state() == Qt::GestureStarted) send(GID_BEGIN, at);
      // Qt measures the pinch as a scale: distances in hundredths of the first one.
      send(GID_ZOOM, at, static_cast<uint64_t>(std::lround(100.0 * pinch->totalScaleFactor())));
      if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) send(GID_END, at);
    }
    if (auto* pan = static_cast<QPanGesture*>(gestures->gesture(Qt::PanGesture))) {
      // The pan offset is the whole movement since the pan began, not the last step's. That is why
      // the begin step is sent at 0,0: gestureY_ - y is then the full distance with its sign
      // turned.
      const QPoint at(0, static_cast<int>(pan->offset().y()));
      if (pan->state() == Qt::GestureStarted) send(GID_BEGIN, QPoint(0, 0));
      send(GID_PAN, at);
      if (pan->state() == Qt::GestureFinished || pan->state() == Qt::GestureCanceled) send(GID_END, at);
    }
    return true;
  }

 private:
  QWidget& form_;
  TStudyCharts& charts_;
};

}  // namespace

TStudyCharts::TStudyCharts(IStudyChartsWindow& window, QWidget& noisePanel)
    : window_(window), Panel_Noice_Control(noisePanel) {
  struct TSlider {
    // The address of the member, so the loop below can store each new bar in its own field.
    TVekScrollbar** bar;
    const char* name;
    int top;
  };
  for (const TSlider& s : {TSlider{&VekScrollbar_Noise, "VekScrollbar_Noise", 10},
                           {&VekScrollbar_Noise_1, "VekScrollbar_Noise_1", 40},
                           {&VekScrollbar_Speed_, "VekScrollbar_Speed_", 70},
                           {&VekScrollbar_Speed_1, "VekScrollbar_Speed_1", 100},
                           {&VekScrollbar_Speed_Homework, "VekScrollbar_Speed_Homework", 130}}) {
    *s.bar = MakeNamedControl<TVekScrollbar>(&Panel_Noice_Control, s.name, 10, s.top % 120, 200, 12);
    (*s.bar)->SetKind(sbHorizontal);
    LoadVekScrollbarParts(**s.bar, "slider");
  }
}

// The window's wheel and gestures stop coming here: the filter goes with the charts.
TStudyCharts::~TStudyCharts() { delete inputFilter_; }

// Run once, after the constructor has made the bars and before InitStudyCharts, which indexes the
// image list filled here. A second run would append the twelve images again and install another
// filter. The three boxes and all zoom images must be set, since they are dereferenced without a
// test.
void TStudyCharts::InitCharts(QWidget& form, const TStudyChartBoxes& boxes, TVekScrollbar& operationScrollBar) {
  boxes_ = boxes;
  VekScrollbar_Operation = &operationScrollBar;
  VekImageScrollbarSpeed = new TVekImageScrollbar(&Panel_Noice_Control);
  VekImageScrollbarSpeed->setObjectName(QStringLiteral("VekImageScrollbarSpeed"));
  VekImageScrollbarSpeed->hide();
  // Start at 0 within -6..6, where 0 stands for player speed 6.
  VekImageScrollbarSpeed->SetParams(0, 6, -6);
  VekImageScrollbarSpeed->LargeChange = 1;
  VekImageScrollbarSpeed->OnChange = [this](QObject*) { VekScrollbar_SpeedChange(VekImageScrollbarSpeed->Position()); };
  struct TSpeedBar {
    TVekScrollbar* bar;
    int largeChange;
  };
  for (const TSpeedBar& s : {TSpeedBar{VekScrollbar_Speed_1, 2}, {VekScrollbar_Speed_, 1}, {VekScrollbar_Speed_Homework, 1}}) {
    TVekScrollbar* bar = s.bar;
    bar->SetParams(0, 6, -6);
    bar->SetLargeChange(s.largeChange);
    // bar is captured by value because the handler outlives the loop; each bar reports its own
    // position.
    bar->OnChange = [this, bar](QObject*) { VekScrollbar_SpeedChange(bar->Position()); };
  }
  VekScrollbar_Speed_1->hide();
  for (TVekScrollbar* bar : {VekScrollbar_Noise, VekScrollbar_Noise_1}) {
    bar->SetParams(0, 9, 0);
    bar->SetLargeChange(1);
  }
  VekScrollbar_Noise->OnChange = [this](QObject*) { VekScrollbar_NoiseChange(); };
  VekScrollbar_Noise_1->OnChange = [this](QObject*) { VekScrollbar_Noise_1Change(); };

  // The zoom images as the chart controller sees them, for the window's life.
  for (vcl::TImage* image : boxes_.ZoomImages) {
    // Both lists are filled in step: index k is the same picture in each, and ZoomChartImage
    // relies on it to get from a control to its chart image.
    chartImages_.push_back(std::make_shared<TChartImageControl>(*image));
    chartImageControls_.push_back(image);
  }
  // Odd indexes are the released pictures, the only ones given mouse handlers here: 1, 3 and 5
  // belong to the model's chart, 7, 9 and 11 to the learner's.
  for (size_t k = 1; k < chartImageControls_.size(); k += 2) {
    vcl::TImage* image = chartImageControls_[k];
    const int chart = k < 6 ? 1 : 2;
    auto zoom = [this, chart, image](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
      ZoomChartImage(chart, image);
    };
    // Press and release share one handler, so ZoomWavChart is called on both.
    image->OnMouseDown = zoom;
    image->OnMouseUp = zoom;
  }
  for (TWavChartBox* box : {boxes_.Model, boxes_.Learner, boxes_.Record}) {
    box->OnMouseDown = [this, box](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
      WavChartMouseDownOn(box, b, x, y);
    };
    box->OnMouseMove = [this, box](QObject*, Qt::KeyboardModifiers, int x, int y) { WavChartMouseMoveOn(box, x, y); };
    box->OnMouseUp = [this, box](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
      WavChartMouseUpOn(box, b, x, y);
    };
    box->OnBeforeDrawSeries = [box](TChartPainter& painter) {
      // Looked up at each drawing, so a box whose state has been bound to another chart draws no
      // selection or markers. The selection goes first and the markers lie over it.
      if (TWavChartState* state = StateOf(box)) {
        DrawWavChartSelection(*state, painter);
        DrawWavChartMarkers(*state, painter);
      }
    };
  }

  inputFilter_ = new TInputFilter(form, *this);
  form.installEventFilter(inputFilter_);
  // Qt delivers gesture events to a widget only for the kinds it has grabbed; without these two
  // calls the filter would see the wheel alone.
  form.grabGesture(Qt::PinchGesture);
  form.grabGesture(Qt::PanGesture);
}

// Asks the player for speed p + 6, then sets every speed bar from what the player reports. For p =
// -2 it asks for 4; if the player stays at 6, all bars go back to 0. While the script runs nothing
// is asked, yet the bars are still refreshed. Needs InitCharts first, as the picture slider is
// made there.
void TStudyCharts::VekScrollbar_SpeedChange(int p) {
  // Moving the other bars raises their own changes: the first one decides.
  if (speedBarsMoving_) return;
  TAdvancedwavPlayer* player = BookPlayer();
  // The range test keeps the cast within speeds 0 to 12.
  if (player && p >= -6 && p <= 6 && !window_.StudyScriptRunning()) player->SetPlaySpeed(static_cast<TAWPlaySpeedType>(p + 6));
  // The player keeps its normal speed without speed marks, and the study script its
  // own: the bars show what plays, not what was asked for.
  ShowSpeedOnBars(player ? player->PlaySpeed() - 6 : 0);
}

void TStudyCharts::ShowSpeedOnBars(int p) {
  // Setting a position raises that bar's OnChange, which leads back to VekScrollbar_SpeedChange.
  // The flag makes those calls return at once; without it each bar's update would start another
  // round.
  speedBarsMoving_ = true;
  for (TVekScrollbar* bar : {VekScrollbar_Speed_1, VekScrollbar_Speed_, VekScrollbar_Speed_Homework})
    bar->SetPosition(p);
  VekImageScrollbarSpeed->SetPosition(p);
  speedBarsMoving_ = false;
}

void TStudyCharts::VekScrollbar_NoiseChange() { MixNoiseAt(VekScrollbar_Noise->Position()); }
void TStudyCharts::VekScrollbar_Noise_1Change() { MixNoiseAt(VekScrollbar_Noise_1->Position()); }

void TStudyCharts::MixNoiseAt(int position) {
  if (TAdvancedwavPlayer* player = BookPlayer(); player && position >= nv0 && position <= nv9)
    player->SetNoiseMixVol(static_cast<TAWNoiseVolType>(position));
}

// ---- wave charts ----

void TStudyCharts::InitStudyCharts() {
  constexpr TPageColor kModelWaveColor = 0x00C08040, kLearnerWaveColor = 0x004080FF;
  // The raw pointers stay good because chartImages_ keeps the shared owners and is never emptied.
  auto image = [this](size_t k) { return chartImages_[k].get(); };
  InitWavChart(PageViewState().WavCharts[0], boxes_.Model->View, kModelWaveColor, image(0), image(1), image(2),
               image(3), image(4), image(5));
  InitWavChart(PageViewState().WavCharts[1], boxes_.Learner->View, kLearnerWaveColor, image(6), image(7), image(8),
               image(9), image(10), image(11));
}

// mode indexes learnerZooms_, so it must lie within 0..8. It also ends the control names: mode 3
// gives ImgZoomResetD_3.
void TStudyCharts::MakeLearnerZoomImages(int mode, TWavChartBox* chart) {
  // The order is fixed: BindLearnerChart passes images 0 to 5 to InitWavChart by position, the
  // same order as the main charts' pictures.
  static constexpr const char* kNames[] = {"ImgZoomResetD_", "ImgZoomResetU_", "ImgZoomOutD_",
                                           "ImgZoomOutU_",   "ImgZoomInD_",    "ImgZoomInU_"};
  std::array<QString, 6> names;
  for (size_t k = 0; k < names.size(); ++k) names[k] = QString::fromLatin1(kNames[k]) + QString::number(mode);
  auto* zoom = new TWavChartZoomImages(*chart, names);
  zoom->OnZoom = [chart](TChartImage* released) {
    // Only the chart the learner state is bound to zooms.
    TWavChartState& state = PageViewState().WavCharts[1];
    // All the learner charts share state 1. Without this test, a picture on an unbound chart would
    // zoom whichever chart is bound.
    if (state.Chart == &chart->View) ZoomWavChart(state, released);
  };
  learnerZooms_[static_cast<size_t>(mode)] = zoom;
}

// MakeLearnerZoomImages must have run for this mode, as the entry is dereferenced untested.
// Binding takes state 1 away from the chart that had it, whose mouse input then finds no state.
void TStudyCharts::BindLearnerChart(int mode, TWavChartBox* chart) {
  // The same value as in InitStudyCharts; change both together, or the learner's wave changes
  // colour between modes.
  constexpr TPageColor kLearnerWaveColor = 0x004080FF;
  TWavChartZoomImages& zoom = *learnerZooms_[static_cast<size_t>(mode)];
  InitWavChart(PageViewState().WavCharts[1], chart->View, kLearnerWaveColor, zoom.Image(0), zoom.Image(1),
               zoom.Image(2), zoom.Image(3), zoom.Image(4), zoom.Image(5));
}

vcl::TImage* TStudyCharts::LearnerZoomImage(int mode, size_t k) const {
  return learnerZooms_[static_cast<size_t>(mode)]->Control(k);
}

void TStudyCharts::ImgZoomIn1U_2MouseDown(vcl::TImage* image) { ZoomChartImage(1, image); }
void TStudyCharts::ImgZoomIn2U_2MouseDown(vcl::TImage* image) { ZoomChartImage(2, image); }

// chart counts from 1 and the states from 0. An image that is not in the list changes nothing.
void TStudyCharts::ZoomChartImage(int chart, vcl::TImage* image) {
  TWavChartState& state = PageViewState().WavCharts[static_cast<size_t>(chart - 1)];
  for (size_t k = 0; k < chartImageControls_.size(); ++k)
    if (chartImageControls_[k] == image) ZoomWavChart(state, chartImages_[k].get());
}

// A selection starts only with the left button, on a bound chart, with AutoFollow2 off and the
// player not playing. The study run is paused only after WavChartMouseDown has accepted the point,
// so a refused press leaves it running.
void TStudyCharts::WavChartMouseDownOn(TWavChartBox* box, Qt::MouseButton button, int x, int y) {
  TWavChartState* state = StateOf(box);
  if (!state || button != Qt::LeftButton || UserSettings().AutoFollow2) return;
  if (TAdvancedwavPlayer* player = BookPlayer(); player && player->Playing()) return;
  if (!WavChartMouseDown(*state, x, y)) return;
  // A selection begins: the study run pauses.
  StudyState().PlayState = 10;
  window_.PauseStudyRun();
}

// Moves are passed on whether or not a press was accepted; telling a drag from a plain move is
// left to the chart state.
void TStudyCharts::WavChartMouseMoveOn(TWavChartBox* box, int x, int y) {
  if (TWavChartState* state = StateOf(box); state && !UserSettings().AutoFollow2) WavChartMouseMove(*state, x, y);
}

void TStudyCharts::WavChartMouseUpOn(TWavChartBox* box, Qt::MouseButton button, int x, int y) {
  TWavChartState* state = StateOf(box);
  if (state && button == Qt::LeftButton && !UserSettings().AutoFollow2) WavChartMouseUp(*state, x, y);
}

// ---- wheel and gestures ----

namespace {

// The text and operation modes do not overlap. In a mode found in neither list, wheel and pan do
// nothing.
bool TextModeShown(int mode) { return mode == 1 || mode == 3 || mode == 6 || mode == 7 || mode == 8; }
bool OperationModeShown(int mode) { return mode == 9 || mode == 10 || mode == 12 || mode == 14; }
bool TextPanesShown() {
  const auto& layers = StudyState().ShowLayers;
  return std::any_of(layers.begin(), layers.end(), [](uint8_t shown) { return shown != 0; });
}

}  // namespace

void TStudyCharts::FormMouseWheelDown() { ScrollStudyText(2); }
void TStudyCharts::FormMouseWheelUp() { ScrollStudyText(-2); }

// steps is in scroll bar positions, positive towards the end. In text modes the bar must exist, be
// visible and have at least one text layer shown.
void TStudyCharts::ScrollStudyText(int steps) {
  const int mode = StudyState().StudyMode;
  if (TextModeShown(mode)) {
    TPageScrollBar* bar = PageViewState().TextScrollBar;
    if (bar && bar->Visible() && TextPanesShown()) bar->SetPosition(bar->Position() + steps);
  } else if (OperationModeShown(mode) && VekScrollbar_Operation->Visible()) {
    VekScrollbar_Operation->SetPosition(VekScrollbar_Operation->Position() + steps);
  }
}

// Keeps the start position for ScrollByPan, which counts from it, so this must run as the gesture
// begins.
void TStudyCharts::RememberScrollPositions() {
  const int mode = StudyState().StudyMode;
  if (TextModeShown(mode)) {
    if (TPageScrollBar* bar = PageViewState().TextScrollBar; bar && TextPanesShown()) textScrollTag_ = bar->Position();
  } else if (OperationModeShown(mode)) {
    operationScrollTag_ = VekScrollbar_Operation->Position();
  }
}

void TStudyCharts::ScrollByPan(int Delta) {
  const int mode = StudyState().StudyMode;
  if (TextModeShown(mode)) {
    TPageScrollBar* bar = PageViewState().TextScrollBar;
    // Counted from the remembered position, not the current one, so repeated steps of one pan do
    // not add up. Twelve units of movement make one position and the division drops the rest: 30
    // gives 2, -30 gives -2, and 11 gives 0.
    if (bar && bar->Visible()) bar->SetPosition(textScrollTag_ + Delta / 12);
  } else if (OperationModeShown(mode) && VekScrollbar_Operation->Visible()) {
    VekScrollbar_Operation->SetPosition(operationScrollTag_ + Delta / 12);
  }
}

int32_t TStudyCharts::PinchZoom(int32_t startZoom, double firstDistance, double distance) {
  if (firstDistance <= 0) return startZoom;
  // Only a third of the growth counts. From zoom 12 with distances 100 and then 160, the factor is
  // 1.2 and 14.4 is cut to 14. At 700 the factor is 3, and the 36 is held to 24, twice the start.
  const double factor = (distance / firstDistance - 1) / 3 + 1;
  int32_t z = static_cast<int32_t>(std::trunc(startZoom * factor));
  z = std::min(z, 2 * startZoom);
  z = std::max(z, startZoom / 2);
  // Applied last, so it wins over the relative limits: a start zoom of 30 stops at 40, not 60.
  return std::clamp(z, 3, 40);
}

void TStudyCharts::GestureBegin(int x, int y) {
  gestureX_ = x;
  gestureY_ = y;
  RememberScrollPositions();
  // Taken once per gesture: every zoom step is worked out from this value, so the page's own
  // changes during the pinch do not compound.
  gestureZoom_ = StudyState().PageZoom;
  // Zero marks that no first distance is known yet; the first zoom step fills it in.
  gestureDistance_ = 0;
  window_.AddDebugLine(rtl::Gbk("笔势已开始") + "(" + std::to_string(x) + "," + std::to_string(y) + ")");
}

void TStudyCharts::GestureEnd() { window_.AddDebugLine(rtl::Gbk("笔势已结束")); }

void TStudyCharts::GestureZoom(double distance) {
  // The first step is compared with itself and so gives the start zoom. A distance of 0 leaves the
  // mark in place, and the next step tries again.
  if (gestureDistance_ == 0) gestureDistance_ = distance;
  if (gestureDistance_ <= 0) return;
  const int32_t z = PinchZoom(gestureZoom_, gestureDistance_, distance);
  // Many small finger movements land on the same whole zoom; those do not reach the window.
  if (z != StudyState().PageZoom) window_.SetTextSize(z);
}

void TStudyCharts::WMGesture(uintptr_t WParam, intptr_t GestureInfoHandle) {
  TGestureInfo info;
  if (!CallGetGestureInfo(GestureInfoHandle, info)) {
    window_.AddDebugLine("no GetGestureInfo");
    return;
  }
  // Set only for the gestures that are logged and not acted on.
  const char* other = nullptr;
  switch (info.ID) {
    case GID_BEGIN: GestureBegin(info.X, info.Y); break;
    case GID_END: GestureEnd(); break;
    case GID_ZOOM: GestureZoom(static_cast<double>(info.Arguments)); break;
    case GID_PAN: GesturePan(info.Y); break;
    case GID_ROTATE: other = "指示旋转"; break;
    case GID_TWOFINGERTAP: other = "指示双指点击笔势"; break;
    case GID_PRESSANDTAP: other = "指示按住并点击笔势"; break;
    default: break;
  }
  if (other)
    window_.AddDebugLine(rtl::Gbk(other) + "(" + std::to_string(info.X) + "," + std::to_string(info.Y) + ")" +
                 std::to_string(WParam) + "," + std::to_string(info.Arguments));
  // Reached by every step that was read, including unknown ids, so cases must break and not
  // return, or the handle would stay open.
  CallCloseGestureInfoHandle(GestureInfoHandle);
}

void TStudyCharts::GesturePan(int y) {
  // A finger moving up makes y smaller and the difference positive, which scrolls forward: 60 up
  // gives 5 positions past the start.
  ScrollByPan(gestureY_ - y);
  window_.AddDebugLine(rtl::Gbk("指示平移") + "(" + std::to_string(gestureX_) + "," + std::to_string(y) + ")");
}

}  // namespace vizu

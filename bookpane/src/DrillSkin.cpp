// The drill panels' skin and the ways out of them: the bottom bars whose strip of
// buttons stands in the middle, the mark beside a right answer of panels 3 to 5, the
// study view's frame and its size switch, the decoration beside the main sheet, a
// drill left for the upload panel, and the minimised application.
#include <QApplication>
#include <QBitmap>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "Book.h"
#include "Drill.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "PaneLogin.h"
#include "book/BokInfos.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace bookpane {

using vizu::StudyState;
using vizu::TVekButton;

namespace {

constexpr const char* kZoomButtons[][3] = {
    {"VekButton_Scale_In", "VekButton_Scale_Out", "VekButton_Scale_Reset"},
    {"VekButton_Scale_In_M", "VekButton_Scale_Out_M", "VekButton_Scale_Reset_M"},
    {"VekButton_Scale_In_1", "VekButton_Scale_Out_1", "VekButton_Scale_Reset_1"},
    {"VekButton_Scale_In_H", "VekButton_Scale_Out_H", "VekButton_Scale_Reset_H"}};

// The study view's frame: the strip, its picture, whether it runs down the side, and
// the ends kept at their size.
struct TFrameStrip {
  const char* Box;
  const char* Picture;
  const char* Skin;
  bool Vertical;
  int Head, Tail;
};
constexpr TFrameStrip kStudyViewFrame[] = {
    {"PaintBox_OP_Left", "Image_OP_Left", "frame/dict_l.png", true, 0, 0},
    {"PaintBox_OP_Right", "Image_OP_Right", "frame/dict_r.png", true, 0, 0},
    {"PaintBox_OP_Top", "Image_OP_Top", "frame/dict_t.png", false, 50, 100},
    {"PaintBox_OP_Bottom", "Image_OP_Bottom", "frame/dict_b.png", false, 50, 50}};

}  // namespace

void TDrillPanels::BuildStudyViewFrame() {
  QWidget* work = chrome_.Find<QWidget>("Panel_Work");
  if (work) {
    HeldPicture(work, "ImgRight_3", "skin/check_default.png");
    // The decoration beside the main sheet; the pane draws it only when it has one.
    HeldPicture(work, "Img_ad", "frame/ad.png");
  }
  QWidget* op = chrome_.Find<QWidget>("Panel_OP");
  w_->Panel_OP = op;
  if (!op) return;
  for (const TFrameStrip& f : kStudyViewFrame) {
    HeldPicture(op, f.Picture, f.Skin);
    auto* box = new vcl::TPaintBox(op);
    box->setObjectName(QString::fromLatin1(f.Box));
    box->OnPaint = [this, box](QObject*) { book_.Enter([&] { PaintBox_OP_Paint(*box); }); };
  }
  auto* full = new TVekButton(op, vizu::TVekGeneration::Pane);
  full->setObjectName(QStringLiteral("VekButton_Full"));
  full->resize(32, 32);
  vizu::LoadVekButtonFaces(*full, "max");
  full->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_FullClick(); }); };
  op->installEventFilter(this);
}

bool TDrillPanels::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && book_.Window() && window == book_.Window()->window() && window->isMinimized())
      book_.Enter([&] { ApplicationMinimize(window); });
    return false;
  }
  // A button of follow-reading's bar shown or hidden: the row closes up.
  if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* bar = widget ? widget->parentWidget() : nullptr;
    if (bar && bar->objectName() == QLatin1String("Panel_Operation_Bottom_2")) PlaceFollowSlider(*bar);
    return false;
  }
  if (event->type() != QEvent::Resize) return false;
  auto* panel = qobject_cast<QWidget*>(watched);
  if (!panel) return false;
  if (panel == panel2_) {
    if (auto* bar = panel->findChild<QWidget*>(QStringLiteral("Panel_Operation_Bottom_2"))) {
      bar->setGeometry(0, std::max(panel->height() - bar->height(), 0), panel->width(), bar->height());
      PlaceFollowSlider(*bar);
    }
  } else if (panel == w_->Panel_OP) {
    // The frame lines the study view; its strips take their thickness when they paint.
    const int w = panel->width(), h = panel->height();
    auto place = [panel](const char* name, int x, int y, int width, int height) {
      if (auto* box = panel->findChild<QWidget*>(QString::fromLatin1(name))) box->setGeometry(x, y, width, height);
    };
    place("PaintBox_OP_Top", 0, 0, w, 26);
    place("PaintBox_OP_Bottom", 0, h - 4, w, 4);
    place("PaintBox_OP_Left", 0, 26, 4, h - 30);
    place("PaintBox_OP_Right", w - 4, 26, 4, h - 30);
  }
  return false;
}

// Follow-reading's bar: its shown buttons side by side from the left as designed,
// the captioned ones made narrower alike where the bar is too narrow for them all; the
// sentence slider right of them, as long as the bar leaves room for (at most its
// design length), or, where the buttons leave too little, in the band above them at
// the bar's right end. At fixed places the last buttons and the slider ran past the
// end of a narrow pane's bar, where nothing of them showed.
void TDrillPanels::PlaceFollowSlider(QWidget& bar) {
  constexpr int kLeft = 10, kGap = 4, kNarrowest = 40, kSliderGap = 10;
  std::vector<TVekButton*> shown;
  // The buttons' class has no meta-object of its own: found by their C++ type.
  for (QObject* child : bar.children()) {
    auto* b = dynamic_cast<TVekButton*>(child);
    if (!b) continue;
    if (!b->property("designLeft").isValid()) {
      b->setProperty("designLeft", b->x());
      b->setProperty("designWidth", b->width());
      b->installEventFilter(this);
    }
    if (!b->isHidden()) shown.push_back(b);
  }
  std::stable_sort(shown.begin(), shown.end(), [](TVekButton* a, TVekButton* b) {
    return a->property("designLeft").toInt() < b->property("designLeft").toInt();
  });
  auto design = [](TVekButton* b) { return b->property("designWidth").toInt(); };
  auto captioned = [](TVekButton* b) { return !b->Caption().empty(); };
  int designEnd = 0, fixed = kLeft, captions = 0;
  for (TVekButton* b : shown) {
    designEnd = std::max(designEnd, b->property("designLeft").toInt() + design(b));
    fixed += kGap + (captioned(b) ? 0 : design(b));
    if (captioned(b)) ++captions;
  }
  int buttonsEnd = 0;
  if (designEnd + kGap <= bar.width() || captions == 0) {
    for (TVekButton* b : shown) {
      if (b->width() != design(b)) vizu::FitCaptionFaces(*b, "button_white", design(b));
      b->move(b->property("designLeft").toInt(), b->y());
    }
    buttonsEnd = designEnd;
  } else {
    const int narrow = std::max((bar.width() - fixed) / captions, kNarrowest);
    int x = kLeft;
    for (TVekButton* b : shown) {
      const int width = captioned(b) ? std::min(design(b), narrow) : design(b);
      if (b->width() != width) {
        b->resize(width, b->height());
        vizu::FitCaptionFaces(*b, "button_white", width);
      }
      b->move(x, b->y());
      x += width + kGap;
    }
    buttonsEnd = x - kGap;
  }
  auto* slider = dynamic_cast<vizu::TVekScrollbar*>(
      bar.findChild<QWidget*>(QStringLiteral("VekScrollbar_CurFollowSent"), Qt::FindDirectChildrenOnly));
  if (!slider) return;
  constexpr int kLength = 150, kShortest = 60, kRowTop = 24, kBandTop = 0;
  const int besideLeft = buttonsEnd + kSliderGap;
  const int beside = bar.width() - kSliderGap - besideLeft;
  const bool onRow = beside >= kShortest;
  const int length = onRow ? std::min(beside, kLength) : std::clamp(bar.width() - 2 * kSliderGap, 1, kLength);
  // The track stretches to the length; the bar is as long as its track.
  if (slider->width() != length) vizu::LoadVekScrollbarParts(*slider, "slider", length);
  slider->move(onRow ? besideLeft : bar.width() - kSliderGap - slider->width(), onRow ? kRowTop : kBandTop);
  slider->raise();
}

// ---- the bottom bars ----

void TDrillPanels::PaintBox_Bottom_1_LeftPaint(vcl::TPaintBox& box) {
  QWidget* bar = box.parentWidget();
  auto* strip = chrome_.Find<QWidget>("Image_Operation_Bottom_1");
  auto* picture = chrome_.Find<vcl::TImage>("Image_Operation_B");
  // The box at the bar's left edge keeps the strip of buttons in the middle.
  if (box.x() == 0 && strip) {
    box.resize(std::max((bar->width() - strip->width()) / 2, 0), box.height());
    const bool ownStrip = strip->parentWidget() == bar;
    if (ownStrip) strip->move(box.width(), strip->y());
    // The box at the other end runs on to the bar's end from the strip, or from this
    // box where the buttons stand on the bar itself. It is placed from here: a box
    // left without a size is never painted to place itself.
    for (auto& [left, right] : bottomBoxes_)
      if (left == &box && right) {
        const int from = box.width() + (ownStrip ? strip->width() : 0);
        right->setGeometry(from, right->y(), std::max(bar->width() - from, 0), right->height());
      }
  } else if (strip && strip->parentWidget() == bar) {
    box.setGeometry(strip->x() + strip->width(), box.y(), std::max(bar->width() - strip->x() - strip->width(), 0),
                    box.height());
  }
  if (picture) DrawSkinStrip(box.Canvas(), box, picture->Picture(), false, -100, -100);
  auto* full = chrome_.Find<QWidget>("Panel_Full");
  auto* score = chrome_.Find<QWidget>("Panel_Score_Bottom");
  const int top = (score ? score->y() : 0) + 12;
  if (full) {
    if (box.width() <= 40) {
      full->hide();
      full->move(38, top);
    } else {
      const bool operationLesson =
          vizu::LessonIsOpen() &&
          vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).PageFlags, 1);
      if (!operationLesson) {
        if (auto* op = chrome_.Find<QWidget>("Panel_Operation"); op && full->parentWidget() != op) full->setParent(op);
        full->move(38, top);
      }
      full->raise();
      full->hide();
      for (const auto& group : kZoomButtons) {
        const char* hints[] = {"放大", "缩小", "复原"};
        for (int k = 0; k < 3; ++k)
          if (auto* b = chrome_.Find<QWidget>(group[k])) b->setToolTip(QString::fromUtf8(hints[k]));
      }
    }
  }
  SetShown("VekButton_FullScreen_1", !full || full->isHidden());
  auto* word = chrome_.Find<QWidget>("Panel_11__");
  for (const char* name :
       {"Label_Spell", "Label_SpellHint", "Label_Phonetic", "Label_PhoneHint", "Label_Explain", "Label_ExplainHint"})
    if (auto* label = chrome_.Find<QWidget>(name); label && word) label->move(label->x(), word->height() - 25);
}

// ---- the right-answer mark ----

void TDrillPanels::PaintBox_Right_3Paint(vcl::TPaintBox& box) {
  auto* image = chrome_.Find<vcl::TImage>("ImgRight_3");
  if (!image || image->Picture().Empty()) return;
  // Drawn over what lies behind: the picture's bottom-left colour is see-through.
  QImage picture = image->Picture().Image().convertToFormat(QImage::Format_ARGB32);
  const QRgb clear = picture.pixel(0, picture.height() - 1);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) == clear) picture.setPixel(x, y, qRgba(0, 0, 0, 0));
  box.Canvas().Painter().drawImage(0, 0, picture);
}

// ---- the study view's frame ----

void TDrillPanels::PaintBox_OP_Paint(vcl::TPaintBox& box) {
  for (const TFrameStrip& f : kStudyViewFrame) {
    if (box.objectName() != QString::fromLatin1(f.Box)) continue;
    auto* picture = chrome_.Find<vcl::TImage>(f.Picture);
    if (picture) DrawSkinStrip(box.Canvas(), box, picture->Picture(), f.Vertical, f.Head, f.Tail);
    if (std::string_view(f.Box) == "PaintBox_OP_Top") {
      auto* close = chrome_.Find<QWidget>("PaintBox_OP_Close");
      auto* full = chrome_.Find<QWidget>("VekButton_Full");
      if (close) close->move(box.width() - 42, 7);
      if (close && full) {
        full->move(close->x() - 40, 7);
        full->raise();
      }
    }
  }
}

void TDrillPanels::VekButton_FullClick() {
  QWidget* op = w_->Panel_OP;
  if (!op || !op->parentWidget()) return;
  auto* button = chrome_.Find<TVekButton>("VekButton_Full");
  if (studyViewFull_) {
    studyViewFull_ = false;
    if (button) button->SetActiveLight(false);
    op->setGeometry(studyViewBounds_[0], studyViewBounds_[1], studyViewBounds_[2] - studyViewBounds_[0],
                    studyViewBounds_[3] - studyViewBounds_[1]);
    return;
  }
  const QRect r = op->geometry();
  studyViewBounds_ = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  studyViewFull_ = true;
  op->setGeometry(op->parentWidget()->rect());
  if (button) button->SetActiveLight(true);
}

// ---- the main sheet's decoration ----

void TDrillPanels::FormPaint(vcl::TCanvas& canvas) {
  auto* ad = chrome_.Find<vcl::TImage>("Img_ad");
  auto* main = chrome_.Find<QWidget>("Panel_Main");
  if (!ad || ad->Picture().Empty() || !main) return;
  const int half = ad->Picture().Width() / 2;
  const QPoint left = main->mapTo(book_.Window(), QPoint(0, 0));
  canvas.Draw(left.x() - half, left.y(), ad->Picture());
  canvas.Draw(left.x() + main->width() - half, left.y(), ad->Picture());
}

// ---- leaving a drill for the upload panel ----

void TDrillPanels::Vek_Update_6Click() {
  book_.ImgBackG_1MouseDown();
  drill_.SetTimer1(false);
  drill_.SetTimer2(false);
  // Role play's line follower too: nothing of the drill runs on behind the table.
  drill_.SetTimer3(false);
  drill_.SetTimer4(false);
  drill_.Running = 0;
  drill_.Stopped = 1;
  StudyState().PlayState = 10;
  if (drill_.Voice.StopAllPlayback) drill_.Voice.StopAllPlayback();
  if (drill_.Voice.StopRecordingPlayback) drill_.Voice.StopRecordingPlayback();
  if (StudyState().StudyMode >= 1 && StudyState().StudyMode <= 8) RefreshPanel(StudyState().StudyMode);
  book_.ShowUploadPanel();
}

// ---- the minimised application ----

void TDrillPanels::ApplicationMinimize(QWidget* window) {
  if (!window || QApplication::applicationState() != Qt::ApplicationActive || restoring_) return;
  // Shown and minimised again, so that the system takes the whole window down.
  restoring_ = true;
  window->showNormal();
  window->showMinimized();
  restoring_ = false;
}

}  // namespace bookpane

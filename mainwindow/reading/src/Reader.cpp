// continuous play's two reader panes (English, and the first shown
// translation layer), the follower that keeps the sentence being heard in view and
// coloured, and the sentence clicks that play the lesson from a sentence.

#include "mainwindow/ClearPane.h"
#include "mainwindow/MakeControl.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/LessonText.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// The page view keeps pointers to the panes it draws in: these live as long as the window.
struct TReadingModes::TReaderViews {
  // Both boxes are dereferenced here, so they must be made before the first ReaderViews() call.
  explicit TReaderViews(TReadingModes& f)
      : English(*f.PbEnglish_1), Chinese(*f.PbChinese_1), Bar(f.page_.TextScrollBar()) {}
  TPaintBoxPane English, Chinese;
  TVekPageScrollbar Bar;
};

namespace {

constexpr vcl::TColor kPaneColor = vcl::clWhite;

// The first layer of the translation pane that is shown; 0 none.
int ShownTranslationLayer() {
  // Layers are numbered from 1 but ShowLayers is indexed from 0. With ShowLayers[1] off and
  // ShowLayers[2] on, the loop passes layer 2 and returns 3.
  const auto& layers = StudyState().ShowLayers;
  for (int layer : {2, 3, 4})
    if (layers[static_cast<size_t>(layer - 1)]) return layer;
  return 0;
}

// Scans for a record whose Start equals the position exactly; a position inside a sentence finds
// nothing. On failure the result is null and number keeps its old value.
const TSentenceRecord* SentenceStartingAt(int32_t start, int32_t* number = nullptr) {
  if (!LessonIsOpen()) return nullptr;
  // The cap keeps the scan within the lesson table, whatever count the book information gives.
  const int32_t count = std::min<int32_t>(
      LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, kLessonTableSlots);
  for (int32_t k = 1; k <= count; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    if (s && s->Start == start) {
      if (number) *number = k;
      return s;
    }
  }
  return nullptr;
}

}  // namespace

void TReadingModes::InitReader() {
  Timer1.SetInterval(50);
  // The panes sit in a white viewport above the mode's own buttons; the inner panel
  // is what the layout centres or moves sideways.
  const TTwoPanePage page = MakeTwoPanePage(pages_[0].Panel, QStringLiteral("Panel_1"), QStringLiteral("ImgScbSep_1"));
  Panel_1_ = page.Page;
  Panel_1__ = page.Inner;
  ImgScbSep_1 = page.Separator;
  for (vcl::TPaintBox* box : {PbEnglish_1, PbChinese_1}) {
    // Qt hides a widget when its parent changes, so show() has to come after this.
    box->setParent(Panel_1__);
    box->Color = kPaneColor;
    box->move(0, 0);
    box->show();
  }
  // At the bottom of the stacking order, the viewport cannot cover the mode's buttons, which share
  // its parent.
  Panel_1_->lower();
  PbEnglish_1->OnPaint = [this](QObject*) { PbEnglish_1Paint(); };
  PbChinese_1->OnPaint = [this](QObject*) { PbChinese_1Paint(); };
  PbEnglish_1->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    PbEnglish_1MouseDown(button, shift, x, y);
  };
  PbChinese_1->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    PbChinese_1MouseDown(button, shift, x, y);
  };
  // The layer is captured by value because the handler runs long after the loop variable is gone.
  for (auto [box, layer] : {std::pair{PbEnglish_1, 1}, std::pair{PbChinese_1, 2}})
    box->OnMouseMove = [this, layer](QObject*, Qt::KeyboardModifiers, int x, int y) {
      PbEnglish_1MouseMove(layer, x, y);
    };
}

TReadingModes::TReaderViews& TReadingModes::ReaderViews() {
  // Built once and then reused, so the pane addresses handed to the page view stay the same.
  if (!readerViews_) readerViews_ = std::make_shared<TReaderViews>(*this);
  return *readerViews_;
}

void TReadingModes::ArrangeReaderPanes() {
  TReaderViews& views = ReaderViews();
  ArrangeTextPanes(views.Chinese, views.English, views.Bar);
  // The line between the panes shows only where both are.
  ImgScbSep_1->setVisible(PbEnglish_1->Visible() && PbChinese_1->Visible());
}

// ---- painting ----

void TReadingModes::PbEnglish_1Paint() {
  // Clearing comes before the null test, so a pane without text is painted blank.
  ClearPane(*PbEnglish_1);
  if (PageViewState().TextPanes[0] == nullptr) return;
  PaintTextLayer(1);
}

void TReadingModes::PbChinese_1Paint() {
  ClearPane(*PbChinese_1);
  // TextPanes[1] is the slot of the second pane, whichever of layers 2 to 4 is drawn in it.
  if (const int layer = ShownTranslationLayer(); layer > 0 && PageViewState().TextPanes[1] != nullptr)
    PaintTextLayer(layer);
}

// ---- the follower ----

void TReadingModes::Timer1Timer() {
  GetPlayPosition();
  TStudyState& s = StudyState();
  // Mode 8 skips the following and also the classroom book sync at the end.
  if (s.StudyMode == 8) return;
  // The voice position counts from the start of the played range. With a base of 40000 and 1500
  // played, pos is 41500: a boundary at 41200 is passed, one at 41600 is not and only the progress
  // is painted.
  const int32_t pos = s.PlayBasePos + VoiceState().PlayPosition;
  if (pos >= s.NextBoundaryPos) {
    // A boundary was passed: the sentence now heard takes the mark.
    MarkCurrentSentence(false);
    // The old mark is dropped before this call, and the steps below read CurSentencePos and
    // NextBoundaryPos after it.
    LocateTextItemAtPosition(pos);
    const bool repeating = (s.StudyMode == 1 && UserSettings().ReadingMode1) || s.StudyMode == 13;
    if (repeating && s.CurSentencePos > 0) {
      // When repeating, play must end at this sentence's boundary, not run on through the range;
      // the same span is kept as the repeat range.
      SetPlayEnd(s.NextBoundaryPos);
      s.RepeatStart = static_cast<int32_t>(s.CurSentencePos);
      s.RepeatEnd = static_cast<int32_t>(s.NextBoundaryPos);
    }
    // Worked out once per sentence here, not on each tick, and only when a sentence was found.
    if (s.CurSentencePos > 0) s.CharTimeUnit = GetCurrentSentenceCharTime();
    ScrollToCurrentSentence();
    PbEnglish_1->update();
    PbChinese_1->update();
  } else if (s.CurSentencePos > 0 && s.StudyMode == 1 && PbEnglish_1->Visible()) {
    PaintReadingProgress(ReaderViews().English, pos);
  }
  window_.SyncClassroomBook();
}

void TReadingModes::RestartContinuousPlay() {
  TStudyState& s = StudyState();
  // The timer stays off until the last step, so no tick can compare a half-reset position.
  Timer1.SetEnabled(false);
  SetPlayState(10);
  StopAllPlayback();
  SetPlayState(0);
  Vek_Play_1->SetActiveLight(false);
  // Has to run before CurSentencePos becomes -1 below.
  ScrollToCurrentSentence();
  // Timer1Timer adds this base to the voice position, so it must match the start given to
  // PlayWavRange.
  s.PlayBasePos = static_cast<int32_t>(s.PlayRangeStart);
  s.CurSentencePos = -1;
  // With -1, the first tick at any position from 0 up counts as a passed boundary and locates the
  // sentence at once.
  s.NextBoundaryPos = -1;
  s.RepeatCount = 0;
  PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
  s.PausedByUser = false;
  Vek_Stop_1->setEnabled(true);
  Timer1.SetEnabled(true);
}

// ---- sentence clicks ----

bool TReadingModes::FollowReadSentenceAtPoint(int layer, int X, int Y) {
  TStudyState& s = StudyState();
  // The click is in pane coordinates, so the layer's scroll offset is added to reach text
  // coordinates. A false result, here or below, tells the caller to play the sentence instead.
  if (!SelectSentenceAtPoint(X, Y + s.LayerScrollY[static_cast<size_t>(layer - 1)], layer)) return false;
  int32_t number = 0;
  if (SentenceStartingAt(s.CurSentencePos, &number)) s.StudyCursor = number;
  const auto& entries = StudyRecordState().SentenceEntries;
  const TSentenceRecord* sentence = LessonSentence(s.StudyCursor);
  // The range test must stay first, since it guards the index. With 12 entries, cursor 12 reads
  // entries[11], while 0 and 13 stop before the lookup.
  const bool followable = s.StudyCursor >= 1 && s.StudyCursor <= static_cast<int32_t>(entries.size()) &&
                          entries[static_cast<size_t>(s.StudyCursor - 1)].FirstItem1 != 0 && sentence &&
                          sentence->Kind < 16 && sentence->Length > 0;
  if (!followable) return false;
  // The second mode's page is brought up before its start button is triggered.
  pages_[1].Tab->Click();
  ImgStart_2Click();
  return true;
}

void TReadingModes::PlaySentenceAtPoint(int layer, int X, int Y) {
  const int32_t y = Y + StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
  if (SelectSentenceAtPoint(X, y, layer)) {
    PbEnglish_1->update();
    RestartContinuousPlay();
  } else {
    // Nothing was hit, so play goes on and the mark the mouse handlers dropped is put back.
    MarkCurrentSentence(true);
  }
}

void TReadingModes::PbEnglish_1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  TStudyState& s = StudyState();
  window_.CloseSidePanels(true);
  const int32_t y = Y + s.LayerScrollY[0];

  if (Button != Qt::LeftButton) {
    // The sentence menu, for the item under the point; none over an empty place.
    for (const TTextItem& it : PageViewState().TextItems[0]) {
      // Left and top edges belong to the item, right and bottom do not. For an item from 10 to 50,
      // X = 10 hits and X = 50 misses, so touching neighbours never both match.
      if (X < it.Left || X >= it.Right || y < it.Top || y >= it.Bottom || it.Text.empty()) continue;
      const TSentenceRecord* sentence = SentenceStartingAt(it.Start);
      // The menu takes the unscrolled Y, because it is placed relative to the pane. The last
      // argument is false when no sentence starts at the item.
      PopupSentenceMenu(*PbEnglish_1, X, Y, sentence && sentence->Kind < 16);
      return;
    }
    return;
  }

  MarkCurrentSentence(false);
  // The comparison is exact, so Shift with Ctrl plays the sentence as a plain click does.
  if (Shift == Qt::ShiftModifier && FollowReadSentenceAtPoint(1, X, Y)) return;
  PlaySentenceAtPoint(1, X, Y);
  window_.SyncClassroomBook();
}


void TReadingModes::PbChinese_1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  window_.CloseSidePanels(false);
  // This pane has no sentence menu, and a click counts only while layer 2, the layer searched
  // below, is shown.
  if (Button != Qt::LeftButton || !StudyState().ShowLayers[1]) return;
  MarkCurrentSentence(false);
  // As in the English pane: Shift takes the sentence to follow-reading.
  if (Shift == Qt::ShiftModifier && FollowReadSentenceAtPoint(2, X, Y)) return;
  PlaySentenceAtPoint(2, X, Y);
}

void TReadingModes::PbEnglish_1MouseMove(int layer, int X, int Y) {
  const int32_t y = Y + StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
  bool inside = false;
  // Items are numbered from 1, and the loop ends at the first hit; a layer without items leaves
  // the arrow cursor.
  for (int32_t n = 1; n <= LayerItemCount(layer) && !inside; ++n) inside = TextItemHolds(*TextItem(layer, n), X, y);
  (layer == 1 ? PbEnglish_1 : PbChinese_1)->setCursor(inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace vizu

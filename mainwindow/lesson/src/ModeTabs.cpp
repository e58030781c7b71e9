// The mode tabs beside the study page: made in the right column's two pop-ups, lit and
// usable by the mode shown.
#include <string>

#include "foundation/ResizeHook.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/MakeControl.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

// A null faces leaves the button without pictures of its own, as the constructor does for Button3.
TVekButton* MakeTab(QWidget* parent, const char* name, const char* faces, int left, int top, int width, int height) {
  auto* button = Make<TVekButton>(parent, name, left, top, width, height);
  if (faces) LoadVekButtonFaces(*button, faces);
  return button;
}

TVekImageButton* MakeImageTab(QWidget* parent, const char* name, int left) {
  return Make<TVekImageButton>(parent, name, left, 4, 32, 32);
}

// A null widget is skipped, so a caller may pass a tab that has not been made.
void SetShown(QWidget* w, bool shown) {
  if (w) w->setVisible(shown);
}

}  // namespace

TLessonPanels::TLessonPanels(const TPlaces& places, ILessonWindow& window)
    : bars_(places.Bars), popup1_(places.Popup1), popup2_(places.Popup2), window_(window) {
  // Works as a one-shot of 50 ms: it stays off until something enables it, and Timer8Timer
  // switches it off again at its end.
  Timer8.SetEnabled(false);
  Timer8.SetInterval(50);
  Timer8.SetOnTimer([this](rtl::TTimer*) { Timer8Timer(); });
  constexpr int tabTop = 8, tabWidth = 60, tabHeight = 34;
  // Addresses of the members, in tab order, so the loop below can fill each one; entry k - 1 must
  // stay the tab whose name carries k.
  TVekButton** tabs[] = {&VekButton_1_T, &VekButton_2_T, &VekButton_3_T, &VekButton_4_T,
                         &VekButton_5_T, &VekButton_6_T, &VekButton_7_T, &VekButton_8_T,
                         &VekButton_9_T, &VekButton_10_T, &VekButton_11_T, &VekButton_12_T};
  // Two sets of six share the same places: k = 6 lands at 4 + 5 * 60 = 304, and k = 7 wraps back
  // to 4, on top of tab 1.
  for (int k = 1; k <= 12; ++k) {
    const std::string name = "VekButton_" + std::to_string(k) + "_T";
    *tabs[k - 1] = MakeTab(places.Popup1, name.c_str(), "button_white", 4 + (k - 1) % 6 * tabWidth, tabTop, tabWidth,
                           tabHeight);
  }
  struct TTab {
    TVekButton** button;
    const char* name;
  };
  // All six lie at the same spot, one over another.
  for (const TTab& t : {TTab{&VekButton_1A_T, "VekButton_1A_T"}, {&VekButton_2A_T, "VekButton_2A_T"},
                        {&VekButton_7A_T, "VekButton_7A_T"}, {&VekButton_8A_T, "VekButton_8A_T"},
                        {&VekButton_9A_T, "VekButton_9A_T"}, {&VekButton_10A_T, "VekButton_10A_T"}})
    *t.button = MakeTab(places.Popup2, t.name, "button_white", 4, 4, tabWidth, tabHeight);
  // Filled from index 1, so that UpdateModeTabs can use the study mode itself as the index; slot 0
  // gets no button here.
  for (int k = 1; k <= 11; ++k) {
    const std::string name = "VekImageButton_" + std::to_string(k) + "_T";
    VekImageButton_T[k] = MakeImageTab(places.Popup2, name.c_str(), 4 + (k - 1) * 34);
  }
  VekImageButton_T_1 = MakeImageTab(places.Popup2, "VekImageButton_T_1", 170);
  VekImageButton_T_2 = MakeImageTab(places.Popup2, "VekImageButton_T_2", 245);
  // This hidden pair keeps the group tabs' own disabled pictures, which ResetModeTabs copies back
  // from here.
  VekImageButton_T_1_ = MakeImageTab(places.Popup2, "VekImageButton_T_1_", 170);
  VekImageButton_T_2_ = MakeImageTab(places.Popup2, "VekImageButton_T_2_", 320);
  VekImageButton_T_1_->hide();
  VekImageButton_T_2_->hide();
  VekButton_Return = MakeTab(places.WorkArea, "VekButton_Return", "left", places.ReturnLeft, places.ReturnTop, 32, 32);
  VekButton_Return->hide();
  VekButton_Return->OnClick = [this](QObject* sender) { Vek_List_TClick(sender); };
  Button3 = MakeTab(places.Window, "Button3", nullptr, 0, 0, 1, 1);
  Button3->hide();
}

// Queued progress saves and a running word download hold a weak pointer to this flag and test its
// value too, so one that fires later does nothing instead of touching a destroyed object.
TLessonPanels::~TLessonPanels() { *alive_ = false; }

void TLessonPanels::MakeListButton(QWidget& bar) {
  // It shows what it does (the list glyph) and keeps to the bar's right end, whatever
  // the window's width: a button that draws nothing, or lies past the window's edge,
  // leaves the lesson on a click in an empty corner.
  Vek_List_T = MakeTab(&bar, "Vek_List_T", "menu", 0, 14, 32, 32);
  Vek_List_T->OnClick = [this](QObject* sender) { Vek_List_TClick(sender); };
  // The callback holds this and a reference to bar, so both must be alive whenever it runs. A bar
  // 800 wide puts the button at 800 - 32 - 10 = 758.
  auto keepRight = [this, &bar] { Vek_List_T->move(bar.width() - Vek_List_T->width() - 10, Vek_List_T->y()); };
  keepRight();
  new TResizeHook(&bar, keepRight);
}

// The callers use each pointer without a null check, so this is for use once the constructor has
// made the tabs.
std::vector<TVekButton*> TLessonPanels::CaptionTabs() const {
  return {VekButton_1_T,  VekButton_2_T,  VekButton_3_T,  VekButton_4_T,  VekButton_5_T,   VekButton_6_T,
          VekButton_7_T,  VekButton_8_T,  VekButton_9_T,  VekButton_10_T, VekButton_11_T,  VekButton_12_T,
          VekButton_1A_T, VekButton_2A_T, VekButton_7A_T, VekButton_8A_T, VekButton_9A_T, VekButton_10A_T};
}

// Marks the mode shown by disabling its image tab; modes 12 and 14 count as tab 1. In mode 7, tab
// 7 and the first group tab are disabled, and the group tab takes over tab 7's disabled picture.
// Mode 9 belongs to neither group, so both group tabs stay enabled.
void TLessonPanels::UpdateModeTabs() {
  const int mode = StudyState().StudyMode;
  VekImageButton_T[1]->setEnabled(mode != 1 && mode != 12 && mode != 14);
  for (int k = 2; k <= 11; ++k) VekImageButton_T[k]->setEnabled(mode != k);
  const bool firstGroup = mode == 2 || mode == 7 || mode == 8;
  const bool secondGroup = mode == 3 || mode == 4 || mode == 5 || mode == 10;
  VekImageButton_T_1->setEnabled(!firstGroup);
  VekImageButton_T_2->setEnabled(!secondGroup);
  // The group tab of the mode shown, disabled, wears that mode's tab.
  if (firstGroup) VekImageButton_T_1->SetPictureOff(VekImageButton_T[mode]->PictureOff());
  if (secondGroup) VekImageButton_T_2->SetPictureOff(VekImageButton_T[mode]->PictureOff());
  // Raised in order, so where bars overlap the last one ends up on top.
  for (QWidget* w : bars_) w->raise();
}

// Depends on the book and the lesson kind, so it has to run again when either changes;
// WordDataDowned does so after importing a list.
void TLessonPanels::ShowWordTabs() {
  const bool shown = StudyState().BookHasWords && StudyState().LessonKind < 2;
  SetShown(VekButton_11_T, shown);
  SetShown(VekImageButton_T[11], shown);
}

// Tabs 11 and 12 keep whatever light they have; ResetModeTabs lights them as well.
void TLessonPanels::LightAllModeTabs() {
  for (TVekButton* tab : CaptionTabs())
    if (tab != VekButton_11_T && tab != VekButton_12_T) tab->SetActiveLight(true);
}

// Clears the marks of whichever mode was shown, without looking at StudyMode. Afterwards no tab
// shows the current mode until UpdateModeTabs runs again.
void TLessonPanels::ResetModeTabs() {
  for (TVekButton* tab : CaptionTabs()) {
    tab->SetActiveLight(true);
    tab->setEnabled(true);
  }
  for (int k = 1; k <= 11; ++k) VekImageButton_T[k]->setEnabled(true);
  // UpdateModeTabs may have left a single mode's picture on the group tabs; without this it would
  // remain after that mode ends.
  VekImageButton_T_1->SetPictureOff(VekImageButton_T_1_->PictureOff());
  VekImageButton_T_2->SetPictureOff(VekImageButton_T_2_->PictureOff());
  VekImageButton_T_1->setEnabled(true);
  VekImageButton_T_2->setEnabled(true);
}

}  // namespace vizu

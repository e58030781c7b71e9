// Role play (mode 6). The dialogue plays from the first line of a
// role; where a line of a role the learner chose begins, the book stops and the
// learner speaks the line (recorded, or timed silently in read-along), then the
// dialogue goes on. The replay puts the learner's lines in place of those roles'.
// The message hub ends each line; these handlers start, stop and follow the run.
#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <iterator>
#include <vector>

#include "book/BokInfos.h"
#include "book/FormActor.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/ClearPane.h"
#include "foundation/WidgetWatch.h"
#include "mainwindow/StudyPage.h"
#include "mainwindow/TwoPanePage.h"
#include "mainwindow/WholeTextModes.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

// The page view keeps pointers to the panes it draws in: these live as long as the window.
struct TWholeTextModes::TRoleViews {
  explicit TRoleViews(TWholeTextModes& f) : English(*f.PbEnglish_6), Chinese(*f.PbChinese_6), Bar(f.page_.TextScrollBar()) {}
  TPaintBoxPane English, Chinese;
  TVekPageScrollbar Bar;
};

namespace {

// The book stops this far before a chosen role's line, so the learner is not cut off.
constexpr int32_t kLineLead = 8000;
constexpr int32_t kSilentLead = 20000;
constexpr size_t kRoleLabelLength = 32;
// The row of the role label and the mode's buttons, above the panes.
constexpr int kRoleButtonsHeight = 44;

const TLessonRecord& OpenLesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// The role of the sentence whose audio starts at position; 0 narration or none.
int RoleAt(int32_t position) {
  for (int32_t n = 1; const TTextItem* it = TextItem(1, n); ++n)
    if (it->Start == position && it->Kind != 6 && !it->Text.empty()) return it->Tag;
  return 0;
}

bool LessonHasRoles() {
  if (!LessonIsOpen() || LessonState().RoleNames.Count() == 0) return false;
  const int32_t count = std::min<int32_t>(OpenLesson().SentenceCount, kLessonTableSlots);
  for (int32_t k = 1; k <= count; ++k)
    if (const TSentenceRecord* s = LessonSentence(k); s && s->Tag > 0) return true;
  return false;
}

}  // namespace

TWholeTextModes::TRoleViews& TWholeTextModes::RoleViews() {
  if (!roleViews_) roleViews_ = std::make_shared<TRoleViews>(*this);
  return *roleViews_;
}

std::string TWholeTextModes::RoleLabelText(int32_t mask, const rtl::TStringList& names, bool byName) {
  if (mask == 0) return rtl::Gbk("未选择角色");
  std::string text = rtl::Gbk("选择角色: ");
  for (int r = 1; r <= 32; ++r) {
    if ((static_cast<uint32_t>(mask) >> (r - 1) & 1u) == 0) continue;
    if (text.size() > kRoleLabelLength) {
      text += "...";
      break;
    }
    if (byName) text += r <= names.Count() ? names[r - 1] : std::string();
    else text += static_cast<char>(64 + r);
    text += ", ";
  }
  if (text.ends_with(' ')) text.resize(text.size() - 2);
  return text;
}

void TWholeTextModes::InitRolePlay() {
  Timer3.SetInterval(50);
  LblAct_6 = new QLabel(pages_[0].Panel);
  LblAct_6->setObjectName(QStringLiteral("LblAct_6"));
  LblAct_6->setGeometry(10, 10, 150, 22);
  LblAct_6->setCursor(Qt::PointingHandCursor);
  // The dialogue's two panes side by side on a white page under the mode's buttons,
  // centred or moved sideways by the layout as continuous play's are.
  const TTwoPanePage page = MakeTwoPanePage(pages_[0].Panel, QStringLiteral("Panel_6"), QStringLiteral("ImgScbSep_6"));
  Panel_6_ = page.Page;
  Panel_6__ = page.Inner;
  ImgScbSep_6 = page.Separator;
  PbEnglish_6 = new vcl::TPaintBox(Panel_6__);
  PbEnglish_6->setObjectName(QStringLiteral("PbEnglish_6"));
  PbChinese_6 = new vcl::TPaintBox(Panel_6__);
  PbChinese_6->setObjectName(QStringLiteral("PbChinese_6"));
  for (vcl::TPaintBox* box : {PbEnglish_6, PbChinese_6}) box->Color = vcl::clWhite;
  struct TButton {
    TVekButton** button;
    const char* name;
    const char* caption;
    void (TWholeTextModes::*click)();
  };
  for (const TButton& b : {TButton{&Vek_Start_6, "Vek_Start_6", "开始", &TWholeTextModes::ImgStart_6Click},
                           {&Vek_Play_6, "Vek_Play_6", "回放", &TWholeTextModes::ImgPlay_6Click},
                           {&Vek_Stop_6, "Vek_Stop_6", "停止", &TWholeTextModes::ImgStop_6Click},
                           {&Vek_Reclead_6, "Vek_Reclead_6", "跟读原声", &TWholeTextModes::ImgRecordLead_6Click},
                           {&Vek_Delete_6, "Vek_Delete_6", "删除录音", &TWholeTextModes::ImgDeletWav_6Click},
                           {&Vek_English_6, "Vek_English_6", "英文", &TWholeTextModes::ImgEnglish_6Click},
                           {&Vek_Chinese_6, "Vek_Chinese_6", "中文", &TWholeTextModes::ImgChinese_6Click}}) {
    auto* button = new TVekButton(pages_[0].Panel);
    button->setObjectName(QString::fromLatin1(b.name));
    LoadVekButtonFaces(*button, "button_white");
    button->SetCaption(rtl::Gbk(b.caption));
    button->SetShowCaption(true);
    KeepCaptionCentred(button);
    button->OnClick = [this, click = b.click](QObject*) { (this->*click)(); };
    *b.button = button;
  }

  for (TVekButton* tab : {pages_[0].Tab}) tab->OnClick = [this](QObject*) { Image_6HClick(); };
  pages_[0].ImageTab->OnClick = [this](QObject*) { Image_6HClick(); };
  new TWidgetWatch(LblAct_6, [this] { ImgChooseAct_6Click(); }, {QEvent::MouseButtonRelease});
  PbEnglish_6->OnPaint = [this](QObject*) { PbEnglish_6Paint(); };
  PbChinese_6->OnPaint = [this](QObject*) { PbChinese_6Paint(); };
  PbEnglish_6->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    PbEnglish_6MouseDown(button, x, y);
  };
  Timer3.SetOnTimer([this](rtl::TTimer*) { Timer3Timer(); });

  // The operation bar: Play starts the dialogue, Stop stops it, the replay
  // button plays the learner's lines, the language images switch as the mode's own.
  auto m = [this](void (TWholeTextModes::*handler)()) { return std::function<void()>([this, handler] { (this->*handler)(); }); };
  TModeButtons& bar = page_.ModeButtons(6);
  bar.Play = m(&TWholeTextModes::ImgStart_6Click);
  bar.Stop = m(&TWholeTextModes::ImgStop_6Click);
  bar.Circle = m(&TWholeTextModes::ImgPlay_6Click);
  bar.English = m(&TWholeTextModes::ImgEnglish_6Click);
  bar.Chinese = m(&TWholeTextModes::ImgChinese_6Click);
}

// The mode's buttons share the row beside the role label, as narrow as the panel needs;
// the dialogue fills the room below down to the panel's bottom.
void TWholeTextModes::LayoutRolePlayPanel(int width, int height) {
  if (!Vek_Chinese_6) return;
  // One row right of the role label, the run's upload button last; the faces are fitted
  // to the buttons, so none reaches into the next or past the panel.
  std::vector<TVekButton*> buttons{Vek_Start_6,  Vek_Play_6,    Vek_Stop_6,   Vek_Reclead_6,
                                   Vek_Delete_6, Vek_English_6, Vek_Chinese_6};
  if (TVekButton* upload = window_.UploadButton(6)) buttons.push_back(upload);
  const int first = 165, step = std::min(68, (width - first - 10) / static_cast<int>(buttons.size()));
  int left = first;
  for (TVekButton* button : buttons) {
    if (button->width() != step - 4) FitCaptionFaces(*button, "button_white", step - 4);
    button->setGeometry(left, 4, step - 4, 34);
    left += step;
  }
  Panel_6_->setGeometry(0, kRoleButtonsHeight, width, height - kRoleButtonsHeight);
}

// ---- entering the mode and choosing roles ----

void TWholeTextModes::Image_6HClick() {
  if (!LessonHasRoles()) return;
  TStudyState& s = StudyState();
  page_.ResetStudyPanels();
  s.StudyMode = 6;
  pages_[0].Tab->SetActiveLight(true);
  pages_[0].Tab->setEnabled(false);
  pages_[0].Panel->show();
  pages_[0].Panel->raise();
  page_.PrepareModeEntry();
  page_.RaiseRoomPage();
  UpdateOpButtons6();
  for (vcl::TPaintBox* box : {PbEnglish_6, PbChinese_6}) {
    box->Font.Name = "Times New Roman";
    box->Font.Height = s.TextFontHeight;
  }
  ArrangeRolePanes();
  LblAct_6->setText(vcl::ToQString(RoleLabelText(0, {}, false)));
  s.HintKind = 6;
  page_.DisplayHint();
  page_.UpdateModeTabs();
  s.RoleMask = ShowRoleWindow();
  ShowRoleLabel();
}

void TWholeTextModes::ImgChooseAct_6Click() {
  StudyState().RoleMask = ShowRoleWindow();
  ShowRoleLabel();
}

void TWholeTextModes::ShowRoleLabel() {
  const TStudyState& s = StudyState();
  LblAct_6->setText(vcl::ToQString(RoleLabelText(s.RoleMask, LessonState().RoleNames, s.PageLayoutMode != 0)));
  PbEnglish_6->update();
  PbChinese_6->update();
}

void TWholeTextModes::ArrangeRolePanes() {
  TRoleViews& views = RoleViews();
  ArrangeTextPanes(views.Chinese, views.English, views.Bar);
  // The line between the panes shows only where both are.
  ImgScbSep_6->setVisible(PbEnglish_6->Visible() && PbChinese_6->Visible());
}

// ---- the run ----

void TWholeTextModes::ImgStart_6Click() {
  if (!LessonIsOpen()) return;
  TStudyState& s = StudyState();
  s.RecordingUploaded[0] = 0;
  s.PlayingFlag = !s.PlayingFlag;
  s.CurSentencePos = -1;
  s.NextBoundaryPos = 0;
  s.CurItemIndex = 1;
  s.PlayBasePos = static_cast<int32_t>(s.PlayRangeStart);
  SetPlayState(0);
  // The dialogue starts where the line before the first role's line ends.
  const int32_t count = std::min<int32_t>(OpenLesson().SentenceCount, kLessonTableSlots);
  for (int32_t k = 1; k <= count; ++k) {
    const TSentenceRecord* sentence = LessonSentence(k);
    if (!sentence || sentence->Tag <= 0 || sentence->Length <= 0) continue;
    const TSentenceRecord* before = k > 1 ? LessonSentence(k - 1) : nullptr;
    if (before) s.PlayBasePos = before->Length > 0 ? before->Start + before->Length : sentence->Start;
    break;
  }
  PlayWavRange(s.PlayBasePos, s.PlayRangeEnd);
  UpdateOpButtons6();
  Timer3.SetEnabled(s.PlayingFlag);
  PbEnglish_6->update();
  PbChinese_6->update();
}

void TWholeTextModes::ImgPlay_6Click() {
  TStudyState& s = StudyState();
  s.PlayingFlag = !s.PlayingFlag;
  s.CurSentencePos = -1;
  s.CurItemIndex = 1;
  s.NextBoundaryPos = 0;
  SetPlayState(4);
  s.PlayBasePos = static_cast<int32_t>(s.PlayRangeStart);
  PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
  Timer3.SetEnabled(s.PlayingFlag);
  UpdateOpButtons6();
  PbEnglish_6->update();
  PbChinese_6->update();
}

void TWholeTextModes::ImgStop_6Click() {
  TStudyState& s = StudyState();
  s.PlayingFlag = false;
  s.PausedByUser = true;
  SetPlayState(10);
  StopRecordingPlayback();
  StopAllPlayback();
  Timer3.SetEnabled(false);
  s.CurSentencePos = -1;
  HighlightSentenceText(s.CurSentencePos, kPageBlack, 1);
  HighlightSentenceText(s.CurSentencePos, kPageBlack, 2);
  UpdateOpButtons6();
  PbEnglish_6->update();
  PbChinese_6->update();
}

void TWholeTextModes::ImgRecordLead_6Click() {
  auto& lead = UserSettings().RecLead6;
  lead = lead ? 0 : 1;
  UpdateOpButtons6();
}

void TWholeTextModes::ImgDeletWav_6Click() {
  if (!LessonIsOpen() || !Form3 || !Form3->Recorder) return;
  const int32_t count =
      std::min<int32_t>(LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).EntryCount,
                        kSentenceEntrySlots);
  const auto& entries = StudyRecordState().SentenceEntries;
  for (int32_t k = 1; k <= count; ++k) Form3->Recorder->ClearSegment(entries[static_cast<size_t>(k - 1)].RoleSlot);
}

// A page shows one language: the other takes the toggled one's former value.
void TWholeTextModes::ImgChinese_6Click() {
  auto& layers = StudyState().ShowLayers;
  const uint8_t was = layers[1];
  layers[1] = was ? 0 : 1;
  if (StudyState().PageLayoutMode) layers[0] = was;
  UpdateOpButtons6();
  ArrangeRolePanes();
}

void TWholeTextModes::ImgEnglish_6Click() {
  auto& layers = StudyState().ShowLayers;
  const uint8_t was = layers[0];
  layers[0] = was ? 0 : 1;
  if (StudyState().PageLayoutMode) layers[1] = was;
  UpdateOpButtons6();
  ArrangeRolePanes();
}

// ---- the panes ----

void TWholeTextModes::PbEnglish_6Paint() {
  ClearPane(*PbEnglish_6);
  if (PageViewState().TextPanes[0] == &RoleViews().English) PaintTextLayer(1);
}

void TWholeTextModes::PbChinese_6Paint() {
  ClearPane(*PbChinese_6);
  if (PageViewState().TextPanes[1] == &RoleViews().Chinese) PaintTextLayer(2);
}

void TWholeTextModes::PbEnglish_6MouseDown(Qt::MouseButton Button, int X, int Y) {
  std::string word;
  if (Button == Qt::RightButton) GetWordAtPoint(X, Y + StudyState().LayerScrollY[0], word);
  window_.LookUpWord(word, *PbEnglish_6, X, Y);
}

void TWholeTextModes::Timer3Timer() {
  TStudyState& s = StudyState();
  if (s.StudyMode != 6) return;
  const uint8_t state = GetPlayState();
  GetPlayPosition();
  const int32_t p = s.PlayBasePos + VoiceState().PlayPosition;
  auto follow = [&] {
    if (p + kLineLead >= s.NextBoundaryPos) {
      HighlightSentenceText(s.CurSentencePos, kPageBlack, 1);
      HighlightSentenceText(s.CurSentencePos, kPageBlack, 2);
      LocateTextItemAtPosition(p + kLineLead);
      if (s.CurSentencePos > 0) s.CharTimeUnit = GetCurrentSentenceCharTime();
      ScrollToCurrentSentence();
      PbEnglish_6->update();
      PbChinese_6->update();
    } else if (s.CurSentencePos > 0 && PbEnglish_6->Visible()) {
      PaintReadingProgress(RoleViews().English, p);
    }
  };
  switch (state) {
    case 0:
    case 4: {
      follow();
      const int role = s.CurSentencePos > 0 ? RoleAt(s.CurSentencePos) : 0;
      if (role <= 0 || role > 32 || (static_cast<uint32_t>(s.RoleMask) >> (role - 1) & 1u) == 0) break;
      if (state == 4) {
        PlayStudySentence();
      } else if (UserSettings().ReadingMode6) {
        // The learner's line in the rhythm of the recording, timed silently.
        SetPlayState(1);
        StopRecordingPlayback();
        StopAllPlayback();
        s.PlayBasePos = s.CurSentencePos - kSilentLead;
        if (UserSettings().ReadingRing6) window_.RingBeforeTurn();
        PlayWavRangeSilent(s.CurSentencePos - kSilentLead, s.NextBoundaryPos);
      } else {
        RecordStudySentence();
      }
      break;
    }
    case 1:
      if (UserSettings().ReadingMode6) follow();
      break;
    case 2:
      UpdateRecordPosition();
      if (PbEnglish_6->Visible()) PaintReadingProgress(RoleViews().English, s.PlayBasePos + VoiceState().RecordedLength);
      break;
    case 5:
      if (PbEnglish_6->Visible()) PaintReadingProgress(RoleViews().English, p);
      break;
    default:
      break;
  }
}

}  // namespace vizu

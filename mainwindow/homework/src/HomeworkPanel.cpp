// The homework panel: the questions of an open set shown one at a time on the lesson
// they belong to, the answers kept on the sheet, and the composed, answered or marked
// set handed to the set's action page, whose reply names the page to open next.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/PagePanes.h"
#include "book/PageViewState.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "book/StudyRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/NamedControl.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/SkinPictures.h"
#include "foundation/SystemMsg.h"
#include "foundation/UiText.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/HomeworkPanel.h"
#include "HomeworkViews.h"
#include "study/HomeworkForms.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "transport/AudioSettings.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Values of window_.HomeworkAct() tested by name below. The literals 4 and 5 occur too: both close
// without a confirmation, and 4 shows the remark panel read-only.
constexpr int32_t kCompose = 1, kAnswer = 2, kMark = 3;

int32_t QuestionCount() { return static_cast<int32_t>(HomeworkState().HomeworkQuestions.size()); }

// Question numbers count from 1 and the list from 0, so n = 1 gives element 0, while 0 or count +
// 1 gives null. The pointer leads into the list's own storage: do not keep it across an erase or a
// rebuild of the set.
const THomeworkQuestion* Question(int32_t n) {
  if (n < 1 || n > QuestionCount()) return nullptr;
  return &HomeworkState().HomeworkQuestions[static_cast<size_t>(n - 1)];
}

// Only a press on Yes counts as consent; any other result of the box reads as no.
bool AskYesNo(const char* utf8) {
  return rtl::Services().MessageBox(rtl::Gbk(utf8), "", rtl::mbYes | rtl::mbNo) == rtl::mrYes;
}

void Say(const char* utf8) { ChiShowMessage(rtl::Gbk(utf8)); }

TVekButton* MakeButton(QWidget* parent, const char* name, const char* faces, int left, int top, int width,
                       int height) {
  auto* button = MakeNamedControl<TVekButton>(parent, name, left, top, width, height);
  KeepCaptionCentred(button);
  LoadVekButtonFaces(*button, faces);
  return button;
}

TVekButton* CaptionButton(QWidget* parent, const char* name, const char* caption, int left, int top, int width) {
  auto* button = MakeButton(parent, name, "button_white", left, top, width, 30);
  button->SetCaption(rtl::Gbk(caption));
  button->SetShowCaption(true);
  return button;
}

}  // namespace

// The places given here are provisional: they come from the panel's size at construction, and
// LayoutHomeworkPanel moves most of the controls again. Button_MoreBook_Homework is not among
// those it moves, so its place here is the one it keeps.
THomeworkPanel::THomeworkPanel(QWidget& panel, IHomeworkWindow& window) : Panel_HomeWork(&panel), window_(window) {
  const int width = Panel_HomeWork->width(), height = Panel_HomeWork->height();
  Button_Homework_Start = MakeButton(Panel_HomeWork, "Button_Homework_Start", "record", 10, height - 110, 32, 32);
  Button_Homework_Play = MakeButton(Panel_HomeWork, "Button_Homework_Play", "play", 46, height - 110, 32, 32);
  Button_Homework_Stop = MakeButton(Panel_HomeWork, "Button_Homework_Stop", "stop", 82, height - 110, 32, 32);
  PaintBox_Homework = MakeNamedControl<vcl::TPaintBox>(Panel_HomeWork, "PaintBox_Homework", 0, 0, width - 20, height - 60);
  PaintBox_Homework_Top = MakeNamedControl<vcl::TPaintBox>(Panel_HomeWork, "PaintBox_Homework_Top", 0, 0, width, 24);
  PaintBox_Homework_Top->OnPaint = [this](QObject*) { PaintBox_Homework_TopPaint(); };
  // Start, play and stop lead the row, the answer player and the question buttons follow;
  // the set's own buttons sit below, beside the points.
  Button_Homework_Pre = CaptionButton(Panel_HomeWork, "Button_Homework_Pre", "上一题", 310, height - 110, 80);
  Button_Homework_Next = CaptionButton(Panel_HomeWork, "Button_Homework_Next", "下一题", 395, height - 110, 80);
  Button_Conform_Homework = CaptionButton(Panel_HomeWork, "Button_Conform_Homework", "完成", 380, height - 72, 80);
  Button_HandUp_Homework = CaptionButton(Panel_HomeWork, "Button_HandUp_Homework", "提交作业", 465, height - 72, 80);
  Button_Cancel_Homework = CaptionButton(Panel_HomeWork, "Button_Cancel_Homework", "关闭作业", 550, height - 72, 80);
  Button_MoreBook_Homework = CaptionButton(Panel_HomeWork, "Button_MoreBook_Homework", "更多图书", 635, height - 72, 80);
  Button_Preview_Homework = CaptionButton(Panel_HomeWork, "Button_Preview_Homework", "预览", 295, height - 72, 80);
  Button_MoveUp = CaptionButton(Panel_HomeWork, "Button_MoveUp", "上移", 10, height - 40, 60);
  Button_MoveDown = CaptionButton(Panel_HomeWork, "Button_MoveDown", "下移", 75, height - 40, 60);
  Button_Delete = CaptionButton(Panel_HomeWork, "Button_Delete", "删除", 140, height - 40, 60);
  Edit_Max_Score = MakeNamedControl<QLineEdit>(Panel_HomeWork, "Edit_Max_Score", 140, height - 70, 36, 22);
  CheckBox_Homework_AutoScore = MakeNamedControl<QCheckBox>(Panel_HomeWork, "CheckBox_Homework_AutoScore", 190, height - 70, 120, 22);
  CheckBox_Homework_AutoScore->setText(vcl::ToQString(rtl::Gbk("自动分配分数")));
  Memo_HomeWork = MakeNamedControl<QPlainTextEdit>(Panel_HomeWork, "Memo_HomeWork", 0, 24, width - 70, height - 140);
  Memo_HomeWork->hide();
  Panel_Remark = MakeNamedControl<QWidget>(Panel_HomeWork, "Panel_Remark", width - 420, 24, 410, 160);
  Edit_Remark = MakeNamedControl<QLineEdit>(Panel_Remark, "Edit_Remark", 50, 5, 60, 22);
  Memo_Remark = MakeNamedControl<QPlainTextEdit>(Panel_Remark, "Memo_Remark", 5, 50, 400, 100);
  Panel_Remark->hide();
  Panel_Player_Web = MakeNamedControl<QWidget>(Panel_HomeWork, "Panel_Player_Web", 122, height - 112, 180, 34);
  WebBrowser_Homework_Mp3 = new TWebBrowserWithUI(Panel_Player_Web);
  WebBrowser_Homework_Mp3->setObjectName(QStringLiteral("WebBrowser_Homework_Mp3"));
  WebBrowser_Homework_Mp3->setGeometry(0, 0, 180, 34);
  Panel_Player_Web->hide();
  // DisplayHomework hands raw pointers to these adapters to the shared homework state, while the
  // panel keeps the ownership. They must outlive every use the state makes of them.
  answerMemo_ = std::make_unique<TMemoText>(*Memo_HomeWork);
  remarkMemo_ = std::make_unique<TMemoText>(*Memo_Remark);
  scoreEdit_ = std::make_unique<TLineEditText>(*Edit_Remark);
  pointsEdit_ = std::make_unique<TLineEditText>(*Edit_Max_Score);

  Button_Homework_Start->OnClick = [this](QObject*) { Button_Homework_StartClick(); };
  Button_Homework_Play->OnClick = [this](QObject*) { Button_Homework_PlayClick(); };
  Button_Homework_Stop->OnClick = [this](QObject*) { Button_Homework_StopClick(); };
  Button_Homework_Pre->OnClick = [this](QObject*) { Button_Homework_PreClick(); };
  Button_Homework_Next->OnClick = [this](QObject*) { Button_Homework_NextClick(); };
  Button_Preview_Homework->OnClick = [this](QObject*) { Button_Preview_HomeworkClick(); };
  Button_MoveUp->OnClick = [this](QObject*) { Button_MoveUpClick(); };
  Button_MoveDown->OnClick = [this](QObject*) { Button_MoveDownClick(); };
  Button_Delete->OnClick = [this](QObject*) { Button_DeleteClick(); };
  Button_Conform_Homework->OnClick = [this](QObject*) { Button_Conform_HomeworkClick(); };
  Button_HandUp_Homework->OnClick = [this](QObject*) { Button_HandUp_HomeworkClick(); };
  Button_Cancel_Homework->OnClick = [this](QObject*) { Button_Cancel_HomeworkClick(); };
  Button_MoreBook_Homework->OnClick = [this](QObject*) { Button_MoreBook_HomeworkClick(); };
  // Qt emits clicked for the user's own click and not for setChecked, so ticking the box from code
  // does not redistribute the points.
  QObject::connect(CheckBox_Homework_AutoScore, &QCheckBox::clicked, Panel_HomeWork,
                   [this] { CheckBox_Homework_AutoScoreClick(); });
  // This has to stay last: it reparents the page box, the memo and the points tools and then lays
  // out the buttons, dereferencing controls created above.
  InitHomeworkPage();
}

// A question counts as valid only while the lesson it belongs to is the one open. Between the
// change of question number and the change of lesson this gives null, so painting and clicks do
// nothing instead of working on the wrong lesson. A non-null result also guarantees that BokInfos
// is set and the lesson index is at least 1, which the handlers rely on.
const THomeworkQuestion* THomeworkPanel::ValidHomeworkQuestion() const {
  const THomeworkQuestion* q = Question(HomeworkState().CurrentHomeworkQuestion);
  const auto& s = StudyState();
  if (!q || !LessonState().BokInfos || s.CurLessonIndex < 1) return nullptr;
  return LessonState().BokInfos->GetLesson(s.CurLessonIndex).LessonId == q->LessonId ? q : nullptr;
}

// The recordings list counts from 0, so question N reads entry N - 1, and a number outside the
// list means no answer. The browser is navigated even when the player is hidden, so the previous
// question's recording does not stay loaded.
void THomeworkPanel::ShowHomeworkPlayer(int32_t N) {
  const std::string answer = N >= 1 && N <= HomeworkState().HomeworkRecordings.Count()
                                 ? HomeworkState().HomeworkRecordings[N - 1]
                                 : std::string();
  Panel_Player_Web->setVisible(!answer.empty());
  window_.NavigateBrowser(WebBrowser_Homework_Mp3, HomeworkPlayerPage(window_.HomeworkPlayerUrl(), answer), true);
}

// Shows question N in a fixed order: playback stops, the old lesson's study is saved, the
// question's lesson is opened, the answer is restored, and only then is the page laid out. Nothing
// here stores the answer being left, so the question buttons call StoreCurrentHomeworkAnswer
// before they come here.
void THomeworkPanel::DisplayHomework(int32_t N) {
  window_.StopStudyPlay();
  const int32_t count = QuestionCount();
  // A number out of range falls back to the first question: in a set of three, 7, -1 and 0 all
  // show question 1. N stays 0 only when the set is empty.
  if (N > count || N < 0) N = 0;
  if (N == 0 && count > 0) N = 1;

  THomeworkState& sheet = HomeworkState();
  Panel_Remark->setVisible(N >= 1 && (window_.HomeworkAct() == kMark || window_.HomeworkAct() == 4));
  sheet.HomeworkRemarkMemo = remarkMemo_.get();
  Memo_Remark->setReadOnly(window_.HomeworkAct() != kMark);
  sheet.HomeworkScoreEdit = scoreEdit_.get();
  Memo_HomeWork->hide();
  Edit_Homework->hide();

  // An empty set still shows its panel, but with nothing to run. The current number is zeroed
  // first because ShowComposerTools reads it, and with 0 ValidHomeworkQuestion gives null, so the
  // bars paint without a question's text.
  if (N == 0) {
    sheet.CurrentHomeworkQuestion = 0;
    ShowComposerTools();
    PaintBox_Homework_T->update();
    Panel_HomeWork->show();
    Panel_HomeWork->raise();
    PaintBox_Homework->show();
    Button_Homework_Pre->hide();
    Button_Homework_Next->hide();
    for (TVekButton* b : {Button_Homework_Start, Button_Homework_Play, Button_Homework_Stop}) b->SetEnabled(false);
    Panel_Player_Web->hide();
    Edit_Remark->setReadOnly(true);
    return;
  }

  sheet.CurrentHomeworkQuestion = N;
  ShowComposerTools();
  // A copy, so the rest of the display works on one fixed question whatever the calls below do to
  // the list. The dereference holds because N was brought into 1 to count above.
  const THomeworkQuestion question = *Question(N);
  // The score can be typed only while marking, and for a question of kind 2 not even then.
  Edit_Remark->setReadOnly(!(window_.HomeworkAct() == kMark && question.Kind != 2));
  LogUsageAction(ProgramState().LoginAccount.UserID, 0, 0, 0, 0);

  auto& s = StudyState();
  // An index of 0 stands for no open book; anything below 1 is treated further down as a lesson
  // that cannot be opened.
  const int32_t index = LessonState().BokInfos ? LessonState().BokInfos->FindLesson(question.LessonId) : 0;
  if (s.CurLessonIndex > 0) {
    // A part shown alone goes back into the whole lesson first: the record is the whole
    // lesson's, each line's study under its own number.
    ShowLessonSection(0);
    SaveStudyRecord();
    // Two questions of the same lesson skip this and keep the lesson loaded. For another lesson
    // the saves must come before FreeLessonData, and all of it before CurLessonIndex takes the new
    // value, since the old index names the lesson to free.
    if (s.CurLessonIndex != index) {
      window_.ResetStudyPanels();
      s.StudyMode = 0;
      SaveStudyRecord();
      SaveWordRecords();
      FreeLessonData(s.CurLessonIndex);
    }
  }
  s.CurLessonIndex = index;
  // The load is tried only with a usable index. With index 0 ValidHomeworkQuestion gives null from
  // here on, so the start and play handlers return at once.
  if (index < 1 || !window_.EnterCurBok_LoadFile(2)) {
    rtl::Log("Homework question " + std::to_string(N) + ": its lesson cannot be opened");
    return;
  }
  ShowHomeworkRemark();
  sheet.HomeworkPointsEdit = pointsEdit_.get();
  Edit_Max_Score->setText(QString::number(question.Points));
  // The first question has no way back and the last none onward; a set of one question shows
  // neither button.
  Button_Homework_Pre->setVisible(N > 1);
  Button_Homework_Next->setVisible(N < count);
  Button_Homework_Start->SetEnabled(true);
  Button_Homework_Play->SetEnabled(true);
  // Running() reads the stop button's state, so a freshly shown question counts as not running.
  Button_Homework_Stop->SetEnabled(false);

  const bool written = question.Kind == 16 || question.Kind == 32;
  // Set before the answer is restored, so that a memo bound for an earlier written question is not
  // still in place when a recording or exercise question restores its own.
  sheet.HomeworkAnswerMemo = written ? answerMemo_.get() : nullptr;
  RestoreHomeworkAnswer();
  // An exercise's restored answers are written to the study record and the lesson's
  // study read back from it: the page is drawn from what the record holds.
  const bool pageSection = OperationOf(question.ItemNumber).Type() == 6;
  if (pageSection) {
    SaveStudyRecord();
    LoadLessonStudy();
  }
  ShowHomeworkPage(question);
  if (written) {
    Memo_HomeWork->show();
    Memo_HomeWork->raise();
    Panel_Player_Web->hide();
    // Leaving the player's page unloads the recording of the question shown before; hiding the
    // panel alone would keep it loaded.
    window_.NavigateBrowser(WebBrowser_Homework_Mp3, "about:Tabs", true);
    // A dictation is heard and written; a passage from memory only written.
    Button_Homework_Play->hide();
    Button_Homework_Start->setVisible(question.Kind == 16);
    Button_Homework_Stop->setVisible(question.Kind == 16);
  } else {
    for (TVekButton* b : {Button_Homework_Start, Button_Homework_Play, Button_Homework_Stop})
      b->setVisible(!pageSection);
    if (pageSection) {
      Panel_Player_Web->hide();
      window_.NavigateBrowser(WebBrowser_Homework_Mp3, "about:Tabs", true);
    } else {
      ShowHomeworkPlayer(N);
    }
  }
  Panel_HomeWork->show();
  Panel_HomeWork->raise();
  PaintBox_Homework->show();
  // update() only queues the repaint. The paint handlers run later and read the state as it stands
  // then, and for the written kinds the page's handler also places and colours the memo.
  for (QWidget* w : std::initializer_list<QWidget*>{PaintBox_Homework_Top, PaintBox_Homework, PaintBox_Homework_Edit,
                                                   PaintBox_Homework_T, PaintBox_Remark})
    w->update();
}

// ---- doing a question ----
// A recording question records into a segment of its own; a read-along or recitation
// runs the whole-text study mode the question was shown in; a dictation plays the
// lesson's passage through.

bool THomeworkPanel::Running() const {
  // There is no separate running flag: the stop button is enabled exactly while something runs.
  // isVisibleTo asks whether the panel would show within its window, so a minimized window does
  // not end the running state. The null checks cover calls made before the buttons exist.
  return Panel_HomeWork && Panel_HomeWork->isVisibleTo(Panel_HomeWork->window()) && Button_Homework_Stop &&
         Button_Homework_Stop->Enabled();
}

// Keeps the three buttons in step: start and play are the opposite of stop. Any path that starts
// or ends a run should come through here, or Running() gives a stale answer.
void THomeworkPanel::SetHomeworkRunning(bool running) {
  Button_Homework_Start->SetEnabled(!running);
  Button_Homework_Play->SetEnabled(!running);
  Button_Homework_Stop->SetEnabled(running);
}

// Read-along (kind 4) and recitation (kind 8) questions run as their study mode runs a
// picked sentence, from the passage's first line with text and audio. Playing the answer
// back starts there too; a recitation's from its first line with text, heard or not.
void THomeworkPanel::RunWholeTextQuestion(uint8_t Kind, bool PlayBack) {
  TStudyState& s = StudyState();
  const int mode = Kind == 4 ? 7 : 8;
  // The last argument is false only for playing back a recitation, which may start at a line
  // without audio. When no sentence can be set up, the method leaves before any button or play
  // state has changed.
  if (!window_.SetUpWholeTextSentence(1, mode, !(PlayBack && mode == 8))) return;
  SetHomeworkRunning(true);
  // Three ways to go on: playback replays the passage's recorded segment, a fresh read-along plays
  // the lesson's own audio for the sentence, and a fresh recitation records at once.
  if (PlayBack) {
    SetPlayState(mode == 7 ? 6 : 4);
    if (mode == 7) window_.AddDebugLine("RecordID " + std::to_string(window_.WholeTextSegment()));
    PlayRecording(window_.WholeTextSegment());
  } else if (mode == 7) {
    PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
  } else {
    window_.RecordWholeTextSentence(mode);
  }
  // Timer 7 is started for a read-along both when it is answered and when it is played back; a
  // recitation gets no timer here.
  if (mode == 7) window_.PlayTimer(7).SetEnabled(true);
  ScrollToCurrentSentence();
  window_.UpdateOpButtons(mode);
  PaintBox_Homework->update();
}

void THomeworkPanel::Button_Homework_StartClick() {
  // The lookup gives a const pointer, but a first recording writes its new segment number back
  // into the question in the list. The list itself is not const, so the cast is well defined.
  THomeworkQuestion* q = const_cast<THomeworkQuestion*>(ValidHomeworkQuestion());
  if (!q) return;
  TStudyState& s = StudyState();
  switch (q->Kind) {
    case 1:
      if (window_.RecordingActive()) {
        FinishRecording();
        window_.RecordingActive() = 0;
        return;
      }
      StopAllPlayback();
      SetPlayState(0);
      // The division drops the remainder, so a narrow chart could come out as zero: 400 gives 5,
      // while 60 gives 0 and is raised to 1.
      ClearWavChart(PageViewState().WavCharts[1], std::max(window_.RecordChartWidth() / 80, 1));
      window_.RecordingActive() = 1;
      SetHomeworkRunning(true);
      // A number below 1 means nothing has been recorded for this question. The first take adds a
      // segment and keeps its number; a later take records into the same segment, so the question
      // never gathers several.
      if (q->RecordingNumber < 1) q->RecordingNumber = AddRecordSegment();
      StartRecordSegment(q->RecordingNumber, 5000000);
      return;
    case 4:
    case 8:
      RunWholeTextQuestion(q->Kind, false);
      return;
    case 16: {
      // BokInfos needs no check here, as ValidHomeworkQuestion has already made sure of it.
      const TAudioSpan audio = LessonAudio(LessonState().BokInfos->GetLesson(s.CurLessonIndex));
      SetPlayState(0);
      // The sentence position and the pause flag are reset before playback and timer 1 start, so
      // nothing left by an earlier run carries over into the dictation.
      s.CurSentencePos = -1;
      s.NextBoundaryPos = 0;
      s.PausedByUser = false;
      s.PlayRangeStart = audio.Start;
      // The range's end is a position, not a length: a start of 2000 with a length of 5000 plays
      // from 2000 to 7000.
      s.PlayRangeEnd = audio.Start + audio.Length;
      SetHomeworkRunning(true);
      s.RepeatCount = 0;
      s.PlayBasePos = s.PlayRangeStart;
      PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
      window_.PlayTimer(1).SetEnabled(true);
      return;
    }
    default: return;
  }
}

// Stops whatever the question's kind may have set going. The buttons are reset even without a
// valid question, so the panel cannot stay marked as running after its lesson has gone.
void THomeworkPanel::Button_Homework_StopClick() {
  const THomeworkQuestion* q = ValidHomeworkQuestion();
  if (q) {
    TStudyState& s = StudyState();
    switch (q->Kind) {
      case 1:
        FinishRecording();
        window_.RecordingActive() = 0;
        SetPlayState(0);
        break;
      case 4: window_.ImgStop_7Click(); window_.RecordingActive() = 0; break;
      case 8: window_.ImgStop_8Click(); window_.RecordingActive() = 0; break;
      case 16:
        // The timer goes off and the flags change before the playback is stopped, so no later tick
        // takes the silence for the end of the passage.
        window_.PlayTimer(1).SetEnabled(false);
        s.PlayingFlag = false;
        s.PausedByUser = true;
        StopAllPlayback();
        break;
      // Other kinds have no run of their own, so a recording is finished only if one is really
      // going on.
      default:
        if (IsRecording()) FinishRecording();
        StopAllPlayback();
        break;
    }
  }
  SetHomeworkRunning(false);
}

void THomeworkPanel::Button_Homework_PlayClick() {
  const THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  switch (q->Kind) {
    case 1:
      // The recording is ended first because the segment to be played may be the very one being
      // recorded. The buttons change only if the question has a segment and its playback started.
      FinishRecording();
      window_.RecordingActive() = 0;
      SetPlayState(0);
      if (q->RecordingNumber > 0 && PlayRecording(q->RecordingNumber)) SetHomeworkRunning(true);
      return;
    case 4:
    case 8:
      RunWholeTextQuestion(q->Kind, true);
      return;
    default: return;
  }
}

// The order matters: stopping ends a recording and the commit takes in an edit still open on the
// page, so both are part of what is then stored. Marking stores the remark, acts 1, 2, 4 and 5
// store the answer, and any other act stores nothing.
void THomeworkPanel::StoreCurrentHomeworkAnswer() {
  Button_Homework_Stop->Click();
  CommitExerciseEdit();
  if (window_.HomeworkAct() == kMark)
    StoreHomeworkRemark();
  else if (window_.HomeworkAct() == kCompose || window_.HomeworkAct() == kAnswer || window_.HomeworkAct() == 4 || window_.HomeworkAct() == 5)
    StoreHomeworkAnswer();
}

void THomeworkPanel::Button_Homework_PreClick() {
  StoreCurrentHomeworkAnswer();
  const int32_t n = HomeworkState().CurrentHomeworkQuestion;
  // The answer has been stored by now even if there is no earlier question to go to.
  if (n < 2) return;
  ShowLessonSection(0);
  DisplayHomework(n - 1);
}

void THomeworkPanel::Button_Homework_NextClick() {
  StoreCurrentHomeworkAnswer();
  const int32_t n = HomeworkState().CurrentHomeworkQuestion;
  if (n >= QuestionCount()) return;
  ShowLessonSection(0);
  DisplayHomework(n + 1);
}

// The marked items join the set; rebuilding it from its text form drops any question
// that names no lesson, as the set's page would.
void THomeworkPanel::Button_Preview_HomeworkClick() {
  CommitExerciseEdit();
  AddMarkedItemsToHomework();
  if (QuestionCount() == 0) return;
  ShowLessonSection(0);
  std::string text;
  FormatHomeworkQuestions(text);
  ParseHomeworkQuestions(text);
  // Points are shared out only after the rebuild, because dropped questions change how many there
  // are to share among.
  if (CheckBox_Homework_AutoScore->isChecked()) DistributeHomeworkPoints();
  DisplayHomework(1);
  // The frame under the page lays the panes out again around the shown question.
  window_.RepaintOperationFrame();
}

void THomeworkPanel::Button_MoveUpClick() {
  StoreCurrentHomeworkAnswer();
  const int32_t n = HomeworkState().CurrentHomeworkQuestion;
  if (n < 2 || n > QuestionCount()) return;
  ShowLessonSection(0);
  auto& questions = HomeworkState().HomeworkQuestions;
  // With n = 3 this swaps elements 1 and 2, and question 2 is shown next, so the same question
  // stays on screen in its new place.
  std::swap(questions[static_cast<size_t>(n - 2)], questions[static_cast<size_t>(n - 1)]);
  DisplayHomework(n - 1);
}

void THomeworkPanel::Button_MoveDownClick() {
  StoreCurrentHomeworkAnswer();
  const int32_t n = HomeworkState().CurrentHomeworkQuestion;
  if (n < 1 || n >= QuestionCount()) return;
  ShowLessonSection(0);
  auto& questions = HomeworkState().HomeworkQuestions;
  // With n = 2 this swaps elements 1 and 2, and question 3 is shown next, again the one that was
  // moved.
  std::swap(questions[static_cast<size_t>(n - 1)], questions[static_cast<size_t>(n)]);
  DisplayHomework(n + 1);
}

// The next question moves into the deleted one's place; past the end the first shows.
void THomeworkPanel::Button_DeleteClick() {
  StoreCurrentHomeworkAnswer();
  ShowLessonSection(0);
  const int32_t n = HomeworkState().CurrentHomeworkQuestion;
  if (n < 1 || n > QuestionCount()) return;
  auto& questions = HomeworkState().HomeworkQuestions;
  questions.erase(questions.begin() + (n - 1));
  // Deleting question 2 of 4 shows the former question 3 under number 2. Deleting question 4 asks
  // for 4 out of 3, which DisplayHomework turns into 1.
  DisplayHomework(n);
}

void THomeworkPanel::CheckBox_Homework_AutoScoreClick() {
  Edit_Max_Score->setReadOnly(CheckBox_Homework_AutoScore->isChecked());
  if (!CheckBox_Homework_AutoScore->isChecked()) return;
  DistributeHomeworkPoints();
  // Showing the question again puts its newly assigned points into the points box.
  DisplayHomework(HomeworkState().CurrentHomeworkQuestion);
}

void THomeworkPanel::Button_Conform_HomeworkClick() {
  Button_Homework_Stop->Click();
  CommitExerciseEdit();
  StoreHomeworkAnswer();
  if (window_.HomeworkAct() != kCompose) return;
  HomeworkPoints = HomeworkPointsTotal();
  // The question on show is stored before the sum is taken. The total must be exactly 100: 99 and
  // 101 are both refused and nothing is sent.
  if (HomeworkPoints != 100) {
    Say("题目总分不等于100，不能完成。");
    return;
  }
  const std::string body = HomeworkComposeBody();
  window_.AddDebugLine(body);
  // Hidden while the request runs, so that it cannot be pressed a second time; it comes back after
  // success and failure alike.
  Button_Conform_Homework->hide();
  rtl::TStringList reply;
  // It succeeds only if the post goes through, the reply names a next page and that page opens.
  // Success shows no message and leaves the set open.
  if (!HttpPostToList(window_.HomeworkActUrl(), body, reply))
    Say("上传失败");
  else if (const THomeworkActReply r = ReadHomeworkActReply(reply); r.NextPage.empty() || !OpenWebUrl(r.NextPage))
    Say("上传失败");
  Button_Conform_Homework->show();
}

// Only an answering learner is asked to confirm; a marking is sent without a question. Under any
// other act the answer is stored where that act allows it, and nothing is posted.
void THomeworkPanel::Button_HandUp_HomeworkClick() {
  StoreCurrentHomeworkAnswer();
  Button_HandUp_Homework->hide();
  std::string body;
  if (window_.HomeworkAct() == kAnswer) {
    if (!AskYesNo("是否确认提交作业？")) {
      Button_HandUp_Homework->show();
      return;
    }
    body = HomeworkAnswerBody();
  } else if (window_.HomeworkAct() == kMark) {
    body = HomeworkMarkingBody();
  }
  if (window_.HomeworkAct() == kAnswer || window_.HomeworkAct() == kMark) {
    rtl::TStringList reply;
    // A next page in the reply counts as success and is looked at before any error text. The set
    // is closed after an accepted answer even if the page could not be opened, which is only
    // logged.
    if (!HttpPostToList(window_.HomeworkActUrl(), body, reply)) {
      Say("上传失败（页面错误）");
    } else if (const THomeworkActReply r = ReadHomeworkActReply(reply); !r.NextPage.empty()) {
      // The reply names a page of the web site; anything else is not opened.
      if (!OpenWebUrl(r.NextPage)) rtl::Log("Homework reply page not opened: " + r.NextPage);
      // An answered set is done; a marked one stays for the next learner's sheet.
      if (window_.HomeworkAct() == kAnswer) CloseHomeworkSet();
    } else if (!r.Error.empty()) {
      // The server's text is shown as it came, without the conversion to GBK that the literals in
      // this code need.
      ChiShowMessage(r.Error);
    } else {
      Say("上传失败");
    }
  }
  Button_HandUp_Homework->show();
}

// Stopping must come before forgetting the set: the stop handler looks up the current question to
// know what to stop, and without the set it would find none.
void THomeworkPanel::ResetHomeworkSet() {
  Button_Homework_Stop->Click();
  window_.NavigateBrowser(WebBrowser_Homework_Mp3, "about:Tabs", true);
  window_.ForgetHomeworkSet();
}

// Neither asks nor stores anything, so its callers must have done both as far as they need.
void THomeworkPanel::CloseHomeworkSet() {
  ResetHomeworkSet();
  window_.ShowBookListPage();
  Panel_HomeWork->hide();
  window_.LeaveHomeworkLesson();
}

// The set stays open behind the book panel: the answer is kept now, whatever the set is
// open for, so that nothing typed is lost while other books are looked through.
void THomeworkPanel::Button_MoreBook_HomeworkClick() {
  Button_Homework_Stop->Click();
  CommitExerciseEdit();
  StoreHomeworkAnswer();
  window_.ShowBookPanel();
}

void THomeworkPanel::Button_Cancel_HomeworkClick() {
  if (window_.HomeworkAct() != 4 && window_.HomeworkAct() != 5 && !AskYesNo("是否确认关闭作业？")) return;
  CloseHomeworkSet();
}

// True means the user refused, so the caller should not go on; false means it may. A set being
// composed also gives false and is left open untouched.
bool THomeworkPanel::CloseHomeworkIfOpen() {
  if (window_.HomeworkAct() <= kCompose) return false;
  if (window_.HomeworkAct() != 4 && window_.HomeworkAct() != 5 && !AskYesNo("是否确认关闭作业？")) return true;
  ResetHomeworkSet();
  window_.LessonPanelGone();
  BookListState().OpenBookList.Header = TBookListHeader{};
  return false;
}

}  // namespace vizu

// What opening a lesson shows: the mode buttons its kind offers, and the panel it
// comes up on (continuous play, the exercise sheet or the operation pane).
#include <QWidget>

#include "Book.h"
#include "BookPage.h"
#include "DrillExercise.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "PaneCommands.h"
#include "PaneLogin.h"
#include "book/BokInfos.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/BookListFile.h"
#include "book/WordRecords.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyState.h"

namespace bookpane {

namespace {

// A song lesson carries its accompaniment's place in both mode words.
bool SongLesson(const vizu::TLessonRecord& l) { return l.Flags > 0 && l.PageFlags > 0; }
bool ExerciseLesson(const vizu::TLessonRecord& l) { return vizu::IsFlagSet(l.Flags, 1); }
bool OperationLesson(const vizu::TLessonRecord& l) { return vizu::IsFlagSet(l.PageFlags, 1); }

constexpr const char* kWordFilePath = "/Mivo_ForProduct/MivoWordFile/";

}  // namespace

// The book's word file is kept under MyBook/: one of the wrong size goes, a disc's
// copy under Temp/ or the one the program came with (beside the pane's library, when
// the learner's files are elsewhere) takes its place, else it is fetched (the lesson
// opens either way).
void TBook::FetchWordFile() {
  const vizu::TBookListHeader& list = vizu::BookListState().OpenBookList.Header;
  if (list.HasWordBook != 1) return;
  const std::string work = State().WorkFolder, name = vizu::WordBookFileName(list.ListId);
  const std::string file = work + "MyBook/" + name;
  if (rtl::FileExists(file) && list.WordBookSize != 0 && rtl::FileSize(file) != list.WordBookSize)
    rtl::DeleteFile(file);
  if (rtl::FileExists(file)) return LoadWordFile(file, list.ListId);
  for (const std::string& copy : {work + "Temp/" + name, State().LibraryFolder + "MyBook/" + name})
    if (!rtl::SamePath(copy, file) && rtl::FileExists(copy)) {
      if (rtl::ForceDirectories(work + "MyBook") && rtl::CopyFile(copy, file, false)) LoadWordFile(file, list.ListId);
      return;
    }
  const std::string partial = file + "$";
  std::unique_ptr<rtl::TFileStream> stream = rtl::TFileStream::TryOpen(partial, rtl::TFileMode::Create);
  if (!stream) return rtl::Log("word file " + partial + " cannot be created");
  const int32_t bookId = list.ListId;
  wordFile_.Make(vizu::BookListState().FileServiceRootUrl + kWordFilePath + vizu::WordBookFileName(bookId),
                 std::move(stream), [this, partial, bookId](vizu::TDownloadHttpThread& done) {
                   const bool ok = done.Status == vizu::hsOK && done.Stream->Size() > 0;
                   Enter([&] { WordDataDowned(ok, partial, bookId); });
                 });
  wordFile_.Start();
}

void TBook::WordDataDowned(bool ok, const std::string& partial, int32_t bookId) {
  if (!ok) {
    rtl::DeleteFile(partial);
    return;
  }
  const std::string file = partial.substr(0, partial.size() - 1);
  rtl::DeleteFile(file);
  if (!rtl::RenameFile(partial, file)) {
    rtl::DeleteFile(partial);
    return;
  }
  WordFileLoaded = 0;
  LoadWordFile(file, bookId);
}

void TBook::LoadWordFile(const std::string& file, int32_t bookId) {
  if (!WordFileLoaded || vizu::WordState().WordBookId != bookId)
    WordFileLoaded = vizu::ImportWordBook(file, bookId).Ok() ? 1 : 0;
  if (QWidget* button = Chrome().Find<QWidget>("VekButton_11_T")) button->setVisible(WordFileLoaded != 0);
}

void TBook::EnterCurBok_SetVisible() {
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex);
  const bool song = SongLesson(lesson), exercise = !song && ExerciseLesson(lesson);
  TPaneChrome& c = Chrome();
  auto show = [&](const char* name, bool on) {
    if (QWidget* w = c.Find<QWidget>(name)) w->setVisible(on);
  };
  for (const char* name : {"VekButton_1_T", "VekButton_2_T", "VekButton_3_T", "VekButton_4_T", "VekButton_5_T",
                           "VekButton_6_T", "VekButton_7_T", "VekButton_8_T"})
    show(name, !song);
  for (const char* name : {"VekButton_1A_T", "VekButton_2A_T", "VekButton_7A_T", "VekButton_8A_T"}) show(name, song);
  show("VekButton_9_T", exercise);
  show("VekButton_10_T", exercise);
  show("VekButton_9A_T", false);
  show("VekButton_10A_T", false);
  if (exercise) {
    show("Vek_Ans_9", true);
    show("Vek_Ans_10", true);
    if (auto* b = c.Find<vizu::TVekButton>("Vek_Handle_10")) b->SetActiveLight(false);
  }
  // A song is sung in English alone.
  for (const char* name : {"Vek_English_1", "Vek_Chinese_1", "Vek_English_2", "Vek_Chinese_2", "Vek_English_7",
                           "Vek_Chinese_7", "Vek_English_8", "Vek_Chinese_8"})
    show(name, !song);
  show("Vek_RecLead_2", !song);
  show("Vek_RecLead_7", !song);
  for (const char* name : {"Vek_SongLead_2", "Vek_SongMusic_2", "Vek_SongLead_7", "Vek_SongMusic_7"}) show(name, song);
  // Recitation without its chart: the text takes the chart's room and panel 6's
  // longer track; with the chart back, panel 7's track and the room given back.
  if (QWidget* chart = c.Find<QWidget>("PnlWavChart_8"); chart && chart->isHidden() != song) {
    auto* bar = c.Find<vizu::TVekScrollbar>("VekScrollbar_8");
    if (auto* like = c.Find<vizu::TVekScrollbar>(song ? "VekScrollbar_6" : "VekScrollbar_7"); bar && like)
      bar->SetPictureScroll(like->PictureScroll());
    if (QWidget* display = c.Find<QWidget>("PbDisplay_8"))
      display->resize(display->width(), display->height() + (song ? chart->height() : -chart->height()));
  }
  show("PnlWavChart_8", !song);
  show("Vek_Compare_8", !song);
  if (song) {
    TDrill& d = Drill();
    d.Switches.ShowEnglish = 1;
    d.Switches.ShowChinese = 0;
  }
  show("VekButton_11_T", WordFileLoaded);
  Login().KeepNameBoxOnList(false);
  // The book list's sheet goes: nothing of it stays beside the lesson.
  if (QWidget* main = c.Find<QWidget>("Panel_Main")) main->hide();
  for (int n = 1; n <= 10; ++n) show(("Panel_" + std::to_string(n)).c_str(), false);
  for (const char* name : kModeButtonNames)
    if (QWidget* w = c.Find<QWidget>(name)) w->setEnabled(true);
  if (QWidget* homework = c.Find<QWidget>("Panel_HomeWork")) homework->lower();
}

// The panel a lesson comes up on, once continuous play stands ready: an operation
// lesson goes on in the operation pane, an exercise lesson on its sheet.
void TBook::EnterCurBok_OpenPanel() {
  vizu::TStudyState& s = vizu::StudyState();
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  TPaneChrome& c = Chrome();
  TDrill& d = Drill();
  if (QWidget* p1 = c.Find<QWidget>("Panel_1")) {
    p1->show();
    p1->raise();
  }
  for (const char* name : {"VekButton_1_T", "VekButton_1A_T"})
    if (QWidget* b = c.Find<QWidget>(name)) b->setEnabled(false);
  for (const char* name : {"VekScrollbar_1", "VekScrollbar_Noise", "VekScrollbar_Speed_", "VekScrollbar_Speed__"})
    if (auto* bar = c.Find<vizu::TVekScrollbar>(name)) bar->SetPosition(0);
  if (QWidget* stop = c.Find<QWidget>("Vek_Stop_1")) stop->setEnabled(false);
  // The sheets take the pane's size and the lesson's text stands in panel 1 before
  // anything is shown over it.
  Panels().LayOutPanel1Text();
  TPaneCommands& commands = Commands();
  if (OperationLesson(lesson)) {
    commands.RequestedItem = 0;
    d.Running = 1;
    s.PlayState = 1;
    vizu::OperationPanelState().CurAnswerItem = vizu::LessonState().ExerciseCounts.GroupCount() > 0 ? 1 : 0;
    for (const char* name : {"VekButton_9_T", "VekButton_10_T", "VekButton_9A_T", "VekButton_10A_T"})
      if (QWidget* b = c.Find<QWidget>(name)) b->hide();
    s.StudyMode = 12;
    Page().Panel_Main_Op()->show();
    Page().Panel_Main_Op()->raise();
    return;
  }
  // Any other lesson is studied in the panels: the operation page goes behind them.
  Page().Panel_Main_Op()->hide();
  Page().Panel_Main_Op()->lower();
  if (ExerciseLesson(lesson)) {
    Exercise().OpenSheet(9);
    if (QWidget* b = c.Find<QWidget>("VekButton_1_T")) b->setEnabled(true);
    Exercise().ScrollToField(commands.RequestedItem);
  }
  commands.RequestedItem = 0;
  if (commands.OpenFullScreen) {
    commands.OpenFullScreen = false;
    for (const char* name : {"Panel_Operation_Top", "Panel_Score_Bottom"})
      if (QWidget* w = c.Find<QWidget>(name)) w->hide();
  }
}

}  // namespace bookpane

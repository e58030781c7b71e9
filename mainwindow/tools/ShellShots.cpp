// Pictures of the main window on a real display: the program started as the learner
// starts it, then its screen saved after the splash, on the log-in panel, in full screen,
// with the recording devices listed, restored, with the hint panel up, in
// follow-reading, in the three drills, in role play, whole-text reading and
// recitation, in the page tests, on the upload panel, in the word drill, with a page
// lesson's timed script running, on the book table, and on a page lesson's operation
// page with its recording panel and whole-lesson overlay, on a homework question, and
// in the courseware maker halfway through timing.
// scripts/shell-shots runs it under its own X server.
//   vizu_shell_shots <folder for the pictures> [vizu's parameters...]
#include <QBuffer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CompositionRoot.h"
#include "audio/WavFile.h"
#include "authoring/SolidJpeg.h"
#include "authoring_ui/MakerFrame.h"
#include "classui/BlackBoardFrame.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/FormActor.h"
#include "book/HomeworkSheet.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "classui/WaveDeviceSelect.h"
#include "foundation/AppGlobals.h"
#include "foundation/MachineIdentity.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/MakerPanel.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "vcl/QtText.h"
#include "rtl/Streams.h"
#include "testing/StandInServer.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

namespace {

// A list's cover as a publisher might draw it: the title on a teal ground (JPEG bytes).
std::string ListCover(const QString& title) {
  QImage image(180, 240, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient ground(0, 0, 0, 240);
  ground.setColorAt(0, QColor(34, 196, 156));
  ground.setColorAt(1, QColor(4, 138, 106));
  p.fillRect(image.rect(), ground);
  p.setPen(Qt::white);
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(26);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 70, 180, 50), Qt::AlignCenter, title);
  font.setPixelSize(13);
  font.setBold(false);
  p.setFont(font);
  p.drawText(QRect(0, 190, 180, 24), Qt::AlignCenter, QStringLiteral("MIVO"));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 90);
  return bytes.toStdString();
}

// The book page as the site might write it: the lessons of a list with their
// download state, filled and updated only through the program's calls.
const char* const kBookPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>mivo教材</title>
<style>
body { margin: 0; font-family: "WenQuanYi Micro Hei", sans-serif; background: #f4f6f8; color: #333; }
h1 { margin: 0; padding: 18px 28px; font-size: 20px; background: #2f8fd8; color: #fff; }
table { margin: 20px 28px; border-collapse: collapse; width: calc(100% - 56px); background: #fff; }
td, th { padding: 11px 14px; border-bottom: 1px solid #e3e7eb; text-align: left; font-size: 15px; }
th { background: #eef2f5; font-weight: normal; color: #667; }
.free { color: #e07b00; font-size: 12px; margin-left: 8px; }
a.b { display: inline-block; padding: 4px 14px; border-radius: 3px; background: #2f8fd8; color: #fff; text-decoration: none; }
a.s { background: #3aa757; }
</style></head><body><h1>新概念英语 · 课程列表</h1>
<table><thead><tr><th>课程</th><th>文件</th><th>大小</th><th>状态</th><th></th></tr></thead><tbody id="rows"></tbody></table>
<script>
function act(q) { location.href = 'act.htm?WorkAction=' + q; }
function cell(id, present) {
  return present ? '<a class="b s" href="#" onclick="act(\'StudyBook&id=' + id + '\');return false">学习</a>'
                 : '<a class="b" href="#" onclick="act(\'DownloadBook&id=' + id + '\');return false">下载</a>';
}
function clearbookitem() { document.getElementById('rows').innerHTML = ''; }
function addbookitems(t) {
  JSON.parse(t).forEach(function (r) {
    var tr = document.createElement('tr');
    tr.id = 'r' + r.LessonID;
    tr.innerHTML = '<td></td><td>' + r.FileName + '</td><td>' + r.FileSize + ' KB</td><td class="st">' +
        (r.State > 0 ? '已下载' : '未下载') + '</td><td class="op">' + cell(r.LessonID, r.State > 0) + '</td>';
    tr.firstChild.textContent = r.LessonName;
    if (r.Free) tr.firstChild.insertAdjacentHTML('beforeend', '<span class="free">免费</span>');
    document.getElementById('rows').appendChild(tr);
  });
}
function row(id) { return document.getElementById('r' + id); }
function update_dowload_state(id, ok) {
  var r = row(id); if (!r) return;
  r.querySelector('.st').textContent = ok ? '已下载' : '未下载';
  r.querySelector('.op').innerHTML = cell(id, ok);
}
function update_dowload_progress(id, t) { var r = row(id); if (r) r.querySelector('.st').textContent = '下载中 ' + t; }
function download_all_book_Info(ids) {}
setTimeout(function () { act('LoadBookList&Url=' + location.origin + '/list.asp?ListID=12'); }, 300);
</script></body></html>)";

// Three bursts of a gliding tone with pauses between, like three spoken sentences.
std::string Speechlike() {
  std::string out;
  for (int s = 0; s < 3; ++s) {
    for (int k = 0; k < 22050 * (10 + 3 * s) / 10; ++k) {
      double t = k / 22050.0, envelope = std::sin(3.14159 * t / (1.0 + 0.3 * s)) * (0.6 + 0.4 * std::sin(9 * t));
      auto v = static_cast<int16_t>(12000 * envelope * std::sin(2 * 3.14159 * (180 + 60 * s + 40 * t) * t));
      out.append(reinterpret_cast<const char*>(&v), 2);
    }
    out.append(22050 / 2 * 2, '\0');
  }
  return out;
}

// A sketch on the first test whiteboard, drawn through its pointer and text box: a
// filled box, an ellipse, a curve, a freehand stroke and two lines of text.
void SketchOnBoard(vizu::TFrame_BlackBoard& board) {
  board.PaintBox1->grab();  // the board's tool comes with its first paint
  auto pointer = [&board](QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, board.PaintBox1->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(board.PaintBox1, &e);
  };
  auto drag = [&](int tool, std::vector<QPoint> path) {
    if (board.CurrentTool != tool) board.ToolButtons[tool - 1]->click();
    pointer(QEvent::MouseButtonPress, path.front());
    for (const QPoint& at : path) pointer(QEvent::MouseMove, at);
    pointer(QEvent::MouseButtonRelease, path.back());
  };
  vizu::TBlackBoard_Tool& tool = *board.Tool;
  tool.SetLineColor(vcl::RGB(0, 0, 200));
  tool.SetFillColor(vcl::RGB(255, 230, 120));
  drag(3, {{30, 30}, {170, 120}});
  tool.SetTransparent(true);
  tool.SetLineColor(vcl::RGB(0, 150, 0));
  drag(4, {{200, 40}, {370, 140}});
  tool.SetLineColor(vcl::clRed);
  board.ToolButtons[6]->click();  // the curve: a click per point, the pointer between
  for (QPoint at : {QPoint(40, 300), QPoint(120, 200), QPoint(220, 320), QPoint(340, 220)}) {
    pointer(QEvent::MouseMove, at);
    pointer(QEvent::MouseButtonPress, at);
    pointer(QEvent::MouseButtonRelease, at);
  }
  pointer(QEvent::MouseMove, {340, 220});
  std::vector<QPoint> wave;
  for (int x = 30; x <= 370; x += 6) wave.push_back({x, 170 + static_cast<int>(12 * std::sin(x / 15.0))});
  tool.SetLineColor(vcl::RGB(120, 0, 160));
  drag(6, wave);
  tool.SetTextColor(vcl::RGB(0, 0, 120));
  tool.SetFontSize(14);
  board.ToolButtons[7]->click();
  pointer(QEvent::MouseButtonPress, {60, 60});
  pointer(QEvent::MouseButtonRelease, {60, 60});
  board.Edit1->insert(vcl::ToQString(rtl::Gbk("黑板 Hello")));
  QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(board.Edit1, &enter);
  board.Edit1->insert(QStringLiteral("board"));
  board.ToolButtons[7]->click();
}

struct TStep {
  int waitMs;
  std::function<void()> run;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/";
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  vcl::TApplication& app = vcl::Application();
  vizu::TCompositionRoot root(app, count, args.data());
  vizu::TForm1& form = root.CreateForms();
  app.SetMainForm(&form);

  standin::TStandInServer site;
  int failures = 0;
  auto shot = [&](const char* name) {
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(folder + name)) ++failures;
  };
  // Enters the default book's lesson of that id.
  auto enterLesson = [&](int32_t id) {
    auto& lessons = *vizu::LessonState().BokInfos;
    for (int32_t k = 1; k <= lessons.Count; ++k)
      if (lessons.GetLesson(k).LessonId == id) {
        vizu::StudyState().CurLessonIndex = k;
        form.EnterMode(0);
        return;
      }
    ++failures;
  };
  const std::vector<TStep> steps = {
      {500, [&] { if (form.Panel1->isVisible()) shot("main-window-splash.png"); }},
      // The log-in panel of a machine that cannot reach the service: the learner goes on offline.
      {3500, [&] {
         if (form.Panel_LogIn->isVisible()) shot("login-panel.png");
         form.Account().Vek_OfflineClick();
       }},
      {2500, [&] { shot("main-window.png"); form.Chrome().VekButtonFull->Click(); }},
      // The staff's two test whiteboards, on the window covering the screen: a sketch
      // on the first, replayed on the second.
      {1000, [&] {
         form.Staff().Buttonde->Click();
         SketchOnBoard(*form.Staff().FFrame_BlackBoard_a);
       }},
      {300, [&] {
         // The picture once the second board has replayed all of the first: the
         // window may be busy for a while after it grew.
         auto* wait = new QTimer(&form);
         QObject::connect(wait, &QTimer::timeout, &form, [&, wait, polls = 0]() mutable {
           vizu::TFrame_BlackBoard &a = *form.Staff().FFrame_BlackBoard_a, &b = *form.Staff().FFrame_BlackBoard_b;
           const bool replayed = a.Tool->Stream().OutText().empty() && b.Tool && !b.Tool->Applying() &&
                                 b.Tool->Root->ChildCount() == a.Tool->Root->ChildCount();
           if (!replayed && ++polls < 600) return;
           if (!replayed || !form.grab(QRect(0, 0, 400, 800)).save(folder + "whiteboard.png")) ++failures;
           form.Staff().Buttonder->Click();
           wait->deleteLater();
         });
         wait->start(50);
       }},
      {3000, [] {}},
      {1000, [&] { shot("main-window-full-screen.png"); form.Chrome().VekButtonFull->Click(); }},
      {1000, [&] {
         // The recording devices, chosen from the user pop-up's row 7; the learner
         // looks and closes the list again.
         vcl::AnswerNextDialog([&](QDialog& dialog) {
           QTimer::singleShot(1000, &dialog, [&] {
             shot("device-chooser.png");
             static_cast<vizu::TFormWaveDevice&>(dialog).ButtonCancelClick();
           });
         });
         form.Account().PaintBoxUserPopMouseDown(7 * 28 - 5);
       }},
      {2000, [&] {
         shot("main-window-restored.png");
         // Continuous play from the lesson's third sentence, the sentence heard marked.
         int sentences = 0;
         int32_t last = -1;
         for (const vizu::TTextItem& it : vizu::PageViewState().TextItems[0]) {
           if (it.Text.empty() || it.Start <= 0 || it.Start == last) continue;
           last = it.Start;
           if (++sentences < 3) continue;
           form.Reading().PbEnglish_1MouseDown(Qt::LeftButton, Qt::NoModifier, (it.Left + it.Right) / 2,
                                     (it.Top + it.Bottom) / 2 - vizu::StudyState().LayerScrollY[0]);
           break;
         }
       }},
      {1500, [&] {
         shot("main-window-playing.png");
         form.Reading().ImgStop_1Click();
         // Follow-reading: the mode's tab, then Start plays the sentence's model.
         form.Lesson().VekButton_2_T->Click();
         form.Reading().Vek_Start_2->Click();
       }},
      {5000, [&] {
         shot("main-window-follow-reading.png");
         // The drills on the study lesson: listen and identify, the played sentence found.
         enterLesson(101);
         form.Lesson().VekButton_3_T->Click();
         form.Drills().ImgStart_3Click();
       }},
      {1500, [&] {
         const vizu::TSentenceEntry& entry = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(
             std::max(vizu::StudyState().CurStudyEntry, 1) - 1)];
         const int layer = vizu::StudyState().ShowLayers[1] ? 2 : 1;
         if (const vizu::TTextItem* it = vizu::TextItem(layer, layer == 1 ? entry.FirstItem1 : entry.FirstItem2))
           form.Drills().PbDisplay_3MouseDown(Qt::LeftButton, (it->Left + it->Right) / 2,
                                     (it->Top + it->Bottom) / 2 - vizu::StudyState().LayerScrollY[layer - 1]);
       }},
      {1000, [&] {
         shot("main-window-identify.png");
         // Dictation: the gap's first letter typed.
         form.Lesson().VekButton_4_T->Click();
         form.Drills().ImgStart_4Click();
         form.Drills().EditFill_4->setText(QString::fromLocal8Bit(vizu::StudyState().GapWord.substr(0, 1).c_str()));
       }},
      {1500, [&] {
         shot("main-window-dictation.png");
         form.Lesson().VekButton_5_T->Click();
         form.Drills().ImgStart_5Click();
       }},
      {1500, [&] {
         shot("main-window-ordering.png");
         // Role play on the study lesson: Tom and Mary chosen in the role window, then
         // the dialogue plays up to the first of their lines.
         form.Drills().ImgStop_5Click();
         vcl::AnswerNextDialog([&](QDialog& dialog) {
           auto& roles = static_cast<vizu::TFormActor&>(dialog);
           for (int i = 0; i < roles.CheckListBox_Act->count(); ++i) {
             QListWidgetItem* role = roles.CheckListBox_Act->item(i);
             if (role->text().endsWith("Tom") || role->text().endsWith("Mary")) role->setCheckState(Qt::Checked);
           }
           QTimer::singleShot(1000, &dialog, [&] {
             shot("role-window.png");
             roles.Vek_Act_OkClick();
           });
         });
         form.Lesson().VekButton_6_T->Click();
         if (vizu::StudyState().ShowLayers[1]) form.WholeText().ImgChinese_6Click();  // the English dialogue
         form.WholeText().Vek_Start_6->Click();
       }},
      {4000, [&] {
         shot("mode-6-role-play.png");
         form.WholeText().ImgStop_6Click();
         form.Lesson().VekButton_7_T->Click();
         form.WholeText().Vek_Start_7->Click();
       }},
      {3500, [&] {
         shot("mode-7-whole-text.png");
         form.WholeText().ImgStop_7Click();
         form.Lesson().VekButton_8_T->Click();
         form.WholeText().Vek_Start_8->Click();
       }},
      {1500, [&] {
         shot("mode-8-recitation.png");
         form.WholeText().ImgStop_8Click();
         // The study lesson's test page: mode 9 started, an answer typed.
         enterLesson(101);
         form.Lesson().VekButton_9_T->Click();
         form.PageTests().Vek_Start_9->Click();
         form.PageTests().EditFill_9->setText(QStringLiteral("A"));
         form.OpBar().VekScrollbar_Operation->SetPosition(vizu::LessonState().ExerciseItems[0]->Top() / 12 - 2);
         form.PageTests().PbDisplay_9->update();
       }},
      {4000, [&] {
         shot("mode-9-test.png");
         // Mode 10: the second question block played from its strip.
         form.Lesson().VekButton_10_T->Click();
         const uint8_t* block = vizu::LessonState().ExerciseMarks[1]->Bytes.data();
         form.PageTests().PbDisplay_10MouseDown(vizu::PeekI16(block, 0) + 5, vizu::PageToScreenY(vizu::PeekI16(block, 2), 4) + 5);
       }},
      {2000, [&] {
         shot("mode-10-practice.png");
         // The upload panel of a learner who has logged in.
         form.PageTests().Vek_Stop_10Click();
         vizu::ProgramState().LoginAccount.UserName = "u1";
         vizu::ProgramState().LoginAccount.UserID = 1;
         vizu::ProgramState().LoginAccount.CpuId = vizu::GetCpuId();
         form.Uploads().VekButton_UploadClick();
       }},
      {1000, [&] {
         shot("upload-panel.png");
         form.Uploads().VekButton_UploadexitClick();
         // The word drill of the test lesson: its words' meanings to choose from.
         enterLesson(101);
         form.WordDrill().VekButton_11_TClick();
         form.WordDrill().VekButton_ExplainClick();
       }},
      {1500, [&] {
         shot("main-window-word-drill.png");
         // The page lesson's timed script: it plays the first part, then waits for the answer.
         enterLesson(102);
         form.PageLesson().VekButton_TimeQuery->Click();
       }},
      {13000, [&] {
         shot("main-window-timed-script.png");
         // Stopping the script hands the page in; its result message is closed at once.
         vcl::AnswerNextDialog([](QDialog& dialog) { QTimer::singleShot(0, &dialog, [&dialog] { dialog.accept(); }); });
         form.PageLesson().VekButton_TimeQuery->Click();
         // The page lesson: its operation page.
         enterLesson(102);
       }},
      {3000, [&] {
         // Its "Record your answer" opens the recording panel.
         for (int y = 0; y < 4000; y += 4)
           for (int x = 0; x < form.PaintBox_Main_Op->width(); x += 4)
             if (const int32_t n = vizu::FindOperationAt(x, y); n >= 1 && vizu::OperationOf(n).Type() == 4) {
               form.PageLesson().PaintBox_Main_OpMouseDown(Qt::LeftButton, x, y);
               return;
             }
       }},
      {1500, [&] {
         shot("recording-panel.png");
         form.PageLesson().PaintBox_Record_CloseClick();
         form.OpBar().VekImageButton_PlayClick();
       }},
      {2500, [&] {
         shot("operation-page.png");
         form.OpBar().VekImageButton_StopClick();
         form.PageLesson().VekButton_Study_AllClick();
       }},
      {1500, [&] {
         shot("whole-lesson-overlay.png");
         form.PageLesson().PaintBox_OP_CloseClick();
         // The book table: a list of the default book's lessons and two that are not
         // on this machine, one of them ticked, the third row selected.
         form.Lesson().Vek_List_TClick(nullptr);
         vizu::TOpenBookList& list = vizu::BookListState().OpenBookList;
         list = vizu::TOpenBookList{};
         list.Header.FileType = "Mivo_List";
         list.Header.ListId = 12;
         list.Header.Title = rtl::Gbk("高一英语");
         list.Cover = ListCover(QStringLiteral("高一英语"));
         list.MirrorList = {rtl::Gbk("[米沃北京联通]http://media1.mivo.example/"),
                            rtl::Gbk("[米沃北京网通]http://media2.mivo.example/")};
         const int32_t count = vizu::LessonState().BokInfos ? vizu::LessonState().BokInfos->Count : 0;
         for (int32_t k = 1; k <= count + 2; ++k) {
           vizu::TBookListRecord record;
           // Rows 2 and 3 are not here yet.
           const int32_t present = k == 1 ? 1 : k - 2;
           record.BookId = k == 2 || k == 3 ? 9000 + k : vizu::LessonState().BokInfos->GetLesson(present).LessonId;
           record.Name = rtl::Gbk("第") + std::to_string(k) + rtl::Gbk("课");
           record.FileSize = 320 * k;
           record.FileName = "Unit" + std::to_string(k) + ".mivo";
           list.Records.push_back(record);
         }
         const std::string path = vizu::ProgramState().AppRootPath + "Temp/List0012.mivo";
         vizu::WriteBookListFile(path);
         vizu::BuildLessonList(2, path);
         vizu::BookListState().LessonRows[2].Selected = 1;
         form.Lists().ShowBookList();
         // As a downloaded list leaves it: the lessons panel may be shown.
         form.Chrome().LessonPanelAvailable = true;
         form.Lists().SelectBookRow(4);
         form.Hint().VekButton_Hint_CancelClick();
         form.Panel_BookList->raise();
       }},
      {1000, [&] {
         shot("book-table.png");
         // The book page: a page of ours in the place of the site's, served on this
         // machine; it asks for the list just written, as the site's page does.
         std::string bytes;
         rtl::ReadFileBytes(vizu::ProgramState().AppRootPath + "Temp/List0012.mivo", bytes);
         site.On("/list.asp", standin::TextReply(bytes));
         standin::TReply page = standin::TextReply(kBookPage);
         page.Headers.push_back({"Content-Type", "text/html; charset=utf-8"});
         site.On("/book/12/index.htm", page);
         form.Chrome().VekButton_Panel_Book->Click();
         form.Web().NavigateBrowser(form.Web().WebBrowser_Book_UI, site.Url("/book/12/index.htm"), true);
       }},
      {6000, [&] {
         shot("book-list-page.png");
         // A learner's homework on the default book's first lesson: a dictation, a
         // passage to write from memory, one to read along and one to recite; the
         // dictation is shown with what was typed so far.
         vizu::HomeworkState().HomeworkQuestions.clear();
         for (uint8_t kind : {16, 32, 4, 8}) {
           vizu::THomeworkQuestion q;
           q.ListId = 12;
           q.LessonId = vizu::LessonState().BokInfos->GetLesson(1).LessonId;
           q.ItemNumber = 1;
           q.Kind = kind;
           q.Points = 25;
           vizu::HomeworkState().HomeworkQuestions.push_back(q);
         }
         vizu::HomeworkState().HomeworkAnswers.Clear();
         vizu::HomeworkState().HomeworkAnswers.Add("Good+morning%2C+everyone.");
         form.Links().HomeworkAct = 2;
         form.Homework().DisplayHomework(1);
         // As the homework link leaves it: on the lesson panel.
         form.Chrome().VekButton_Panel_Lesson->Click();
         form.Panel_Operation->show();
         form.Panel_Operation->raise();
       }},
      {1500, [&] {
         // The web panels' pages, failing without a network, come up meanwhile; the
         // picture is of the homework panel. The window draws itself: once a browser view
         // is in it, the X server's copy of the window no longer follows the panels.
         for (QWidget* panel : {form.Panel_Home, form.Web().Panel_Book}) panel->hide();
         if (!form.grab().save(folder + "homework-question.png")) ++failures;
         // The courseware maker as an author sees it halfway through timing: a page with
         // three tagged sentences and a picture, the first two timed, their texts and
         // their stretches of speech in their colours, the audio panel with the second
         // sentence's speech selected. The button is the one "quib" shows.
         form.Chrome().VekButton_Panel_Maker->show();
         form.Chrome().VekButton_Panel_Maker->Click();
         form.Hint().VekButton_Hint_CancelClick();  // the first tutorial hint would cover the speech
         vizu::TFrame_MivoMaker& frame = *form.Maker().Frame_MivoMaker1;
         vizu::TMivoMaker& maker = frame.Maker();
         const std::string temp = vizu::ProgramState().AppRootPath + "temp/";
         audio::WriteWavFile(temp + "speech.wav", audio::MakePcmFormat(22050), Speechlike());
         maker.InsertAudio(temp + "speech.wav", 0);
         maker.Text() = "<0,44100,0,24,0,1,1>Good%20morning.%0d<55125,106722,0,16,0,0,1>The%20cat%20sat%20on%20the%20mat."
                        "%0d<0,0,0,16,0,0,1>Thank%20you%20very%20much.";
         rtl::WriteFileBytes(temp + "picture.JPG", vizu::MakeSolidJpeg(160, 110, 200));
         maker.AddPicture(temp + "picture.JPG", 140);
         maker.CurItem = 1;
         frame.ToolButton_Open_WavChatClick();
         maker.SelStart = 55125 / vizu::TMivoMaker::kPairBytes;
         maker.SelEnd = 106722 / vizu::TMivoMaker::kPairBytes;
       }},
      {1000, [&] { form.Maker().Frame_MivoMaker1->ToolButton_StopClick(); }},  // nothing plays while the picture is taken
      {1000, [&] {
         if (!form.grab().save(folder + "maker.png")) ++failures;
         // Three minutes of a CD recording imported through the button: the picture is
         // taken as the bar passes 40 per cent, the window free meanwhile.
         vizu::TFrame_MivoMaker& frame = *form.Maker().Frame_MivoMaker1;
         const std::string speech = Speechlike(), path = vizu::ProgramState().AppRootPath + "temp/recording.wav";
         std::string stereo;
         for (size_t k = 0; k + 1 < speech.size(); k += 2)
           for (int copy = 0; copy < 4; ++copy) stereo.append(speech, k, 2);  // 44.1 kHz, two channels
         std::string recording;
         while (recording.size() < 180u * 44100 * 4) recording += stereo;
         audio::WriteWavFile(path, audio::MakePcmFormat(44100, 2), recording);
         auto progress = frame.Maker().OnImportProgress;
         frame.Maker().OnImportProgress = [&, progress, shot = false](int percent) mutable {
           progress(percent);
           if (percent < 40 || shot) return;
           shot = true;
           if (!form.grab().save(folder + "maker-import.png")) ++failures;
         };
         vcl::AnswerNextDialog([path](QDialog& dialog) {
           static_cast<QFileDialog&>(dialog).selectFile(QString::fromStdString(path));
           dialog.accept();
         });
         // The steps' times are counted from the start: the end comes with the import's.
         auto ended = frame.Maker().OnImportEnd;
         frame.Maker().OnImportEnd = [&, ended](bool imported) {
           ended(imported);
           app.Terminate();
         };
         frame.ToolButton_Openwave->click();
         if (!frame.Maker().Importing()) {
           ++failures;
           app.Terminate();
         }
       }},
  };
  int at = 0;
  for (const TStep& step : steps) {
    at += step.waitMs;
    QTimer::singleShot(at, step.run);
  }
  const int code = app.Run();
  return failures ? 1 : code;
}

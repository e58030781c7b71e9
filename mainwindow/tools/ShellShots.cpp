// Pictures of the main window on a real display: the program started as the learner
// starts it, then its screen saved after the splash, on the log-in panel, in full screen,
// restored, with the hint panel up, in follow-reading, in the word drill and with a page
// lesson's timed script running. scripts/shell-shots runs it under its own X server.
//   vizu_shell_shots <folder for the pictures> [vizu's parameters...]
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "CompositionRoot.h"
#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "foundation/VekButton.h"
#include "mainwindow/Form1.h"
#include "mainwindow/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace {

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
         form.Vek_OfflineClick();
       }},
      {2500, [&] { shot("main-window.png"); form.VekButtonFull->Click(); }},
      {1000, [&] { shot("main-window-full-screen.png"); form.VekButtonFull->Click(); }},
      {1000, [&] {
         shot("main-window-restored.png");
         // Continuous play from the lesson's third sentence, the sentence heard marked.
         int sentences = 0;
         int32_t last = -1;
         for (const vizu::TTextItem& it : vizu::PageViewState().TextItems[0]) {
           if (it.Text.empty() || it.Start <= 0 || it.Start == last) continue;
           last = it.Start;
           if (++sentences < 3) continue;
           form.PbEnglish_1MouseDown(Qt::LeftButton, Qt::NoModifier, (it.Left + it.Right) / 2,
                                     (it.Top + it.Bottom) / 2 - vizu::StudyState().LayerScrollY[0]);
           break;
         }
       }},
      {1500, [&] {
         shot("main-window-playing.png");
         form.ImgStop_1Click();
         vizu::StudyState().HintKind = 13;
         form.DisplayHint();
       }},
      {2000, [&] {
         shot("main-window-hint.png");
         // Follow-reading: the mode's tab, then Start plays the sentence's model.
         form.VekButton_2_T->Click();
         form.Vek_Start_2->Click();
       }},
      {5000, [&] {
         shot("main-window-follow-reading.png");
         // The word drill of the test lesson: its words' meanings to choose from.
         form.ImgStop_2Click();
         enterLesson(101);
         form.VekButton_11_TClick();
         form.VekButton_ExplainClick();
       }},
      {1500, [&] {
         shot("main-window-word-drill.png");
         // The page lesson's timed script: it plays the first part, then waits for the answer.
         enterLesson(102);
         form.VekButton_TimeQuery->Click();
       }},
      {13000, [&] { shot("main-window-timed-script.png"); app.Terminate(); }},
  };
  int at = 0;
  for (const TStep& step : steps) {
    at += step.waitMs;
    QTimer::singleShot(at, step.run);
  }
  const int code = app.Run();
  return failures ? 1 : code;
}

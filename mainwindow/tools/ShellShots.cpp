// Pictures of the main window on a real display: the program started as the learner
// starts it, then its screen saved after the splash, on the log-in panel, in full screen,
// restored, with the hint panel up, in follow-reading, and on a page lesson's operation
// page with its recording panel and its whole-lesson overlay. scripts/shell-shots runs it under its own X server.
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
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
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
         form.ImgStop_2Click();
         // The page lesson: its operation page.
         auto& s = vizu::StudyState();
         for (int32_t i = 1; i <= vizu::LessonState().BokInfos->Count; ++i)
           if (vizu::LessonState().BokInfos->GetLesson(i).LessonId == 102) s.CurLessonIndex = i;
         form.EnterMode(0);
       }},
      {3000, [&] {
         // Its "Record your answer" opens the recording panel.
         for (int y = 0; y < 4000; y += 4)
           for (int x = 0; x < form.PaintBox_Main_Op->width(); x += 4)
             if (const int32_t n = vizu::FindOperationAt(x, y); n >= 1 && vizu::OperationOf(n).Type() == 4) {
               form.PaintBox_Main_OpMouseDown(Qt::LeftButton, x, y);
               return;
             }
       }},
      {1500, [&] {
         shot("recording-panel.png");
         form.PaintBox_Record_CloseClick();
         form.VekImageButton_PlayClick();
       }},
      {2500, [&] {
         shot("operation-page.png");
         form.VekImageButton_StopClick();
         form.VekButton_Study_AllClick();
       }},
      {1500, [&] {
         shot("whole-lesson-overlay.png");
         form.PaintBox_OP_CloseClick();
         app.Terminate();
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

// Draws the e-book pane with a homework set open on its homework panel, as a teacher
// marks it, and saves the picture:
//
//   PaneHomeworkShot <book file> <output .png>
//
// The pane works in a throw-away host folder; its pictures are those of the program
// folder that holds the book file's folder. The set has more questions than its strip
// shows, so the strip's right arrow is on.
#include <cstdio>
#include <string>

#include "Book.h"
#include "HomeworkPanel.h"
#include "PaneCommands.h"
#include "PaneShot.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: PaneHomeworkShot <book file> <output .png>\n");
    return 2;
  }
  return bookpane_tools::ShootPane(
      argc, argv, "PaneHomeworkShot",
      [](bookpane::TBook& book, const std::string& bookFile) {
        vizu::InitLessonDirectory();
        vizu::CreateStudyRecord(book.State().UserBase + ".EHR");
        if (!vizu::RegisterBookFile(bookFile)) return false;
        auto& questions = vizu::HomeworkState().HomeworkQuestions;
        for (int k = 0; k < 12; ++k) {
          vizu::THomeworkQuestion q;
          q.ListId = 1;
          q.LessonId = vizu::LessonState().BokInfos->GetLesson(1 + k % 2).LessonId;
          q.ItemNumber = 1;
          q.Kind = k % 3 == 0 ? 16 : k % 3 == 1 ? 32 : 16;
          q.Points = k < 4 ? 9 : 8;
          q.State = k % 4 == 1 ? 1 : k % 4 == 2 ? 2 : 0;
          questions.push_back(q);
        }
        vizu::HomeworkState().HomeworkAnswers.Add("It was a bright cold day in April.");
        vizu::HomeworkState().HomeworkRemarks.Add("Well written.");
        vizu::HomeworkState().HomeworkScores.Add("8");
        bookpane::THomeworkPanel& panel = book.Homework();
        book.Commands().Homework.Kind = 3;
        panel.DisplayHomework(1);
        return vizu::HomeworkState().CurrentHomeworkQuestion == 1 && panel.ValidHomeworkQuestion();
      },
      [](bookpane::TBook&) { vizu::FreeLessonData(vizu::StudyState().CurLessonIndex); });
}

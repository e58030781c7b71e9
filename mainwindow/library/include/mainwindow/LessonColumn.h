#pragma once
// The open book's lessons in the column left of the study area: the learner goes from
// lesson to lesson of the book without leaving the lesson page for a list.
//
// Owns: the column, its caption and list, and which lesson each row stands for.
// Needs: the lessons panel it lies on, the study area whose left it fills, the return
// button it carries in its corner, and the window's answer in ILessonColumnWindow to a
// lesson chosen; the open lesson and the book's directory through their owners.
#include <cstdint>
#include <vector>

class QLabel;
class QListWidget;
class QWidget;

namespace vizu {

// What the lesson column needs of the window.
class ILessonColumnWindow {
 public:
  virtual ~ILessonColumnWindow() = default;
  // The open lesson left for lesson (the directory index of another of the book's) in
  // its first mode; one that cannot be opened leaves the lesson page.
  virtual void OpenLesson(int32_t lesson) = 0;
};

class TLessonColumn {
 public:
  TLessonColumn(QWidget& lessons, QWidget& operation, QWidget& returnButton, ILessonColumnWindow& window);
  TLessonColumn(const TLessonColumn&) = delete;
  TLessonColumn& operator=(const TLessonColumn&) = delete;

  QWidget* Panel_LessonList = nullptr;
  QLabel* Label_LessonList = nullptr;
  QListWidget* ListBox_LessonList = nullptr;
  std::vector<int32_t> LessonListIndexes;  // the directory index of each row

  // The open book's lessons listed, the open one marked; no lesson open, none and hidden.
  void ShowLessonList();
  void LayoutLessonList();
  void OpenListedLesson(int Row);

 private:
  QWidget& Panel_Lessons;
  QWidget& Panel_Operation;
  ILessonColumnWindow& window_;
};

}  // namespace vizu

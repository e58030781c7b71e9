// The main window: entering a study mode and loading the lesson.
#include "mainwindow/Form1.h"

namespace vizu {

void TForm1::InitLesson() {}

void TForm1::EnterMode(int) {}

}  // namespace vizu

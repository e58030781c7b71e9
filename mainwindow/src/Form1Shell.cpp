// The main window: the title and navigation bars, the frames, the window size, the splash and the hint panel.
#include "mainwindow/Form1.h"

namespace vizu {

void TForm1::InitShell() {}

}  // namespace vizu

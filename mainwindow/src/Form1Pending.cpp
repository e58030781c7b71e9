// Stand-ins for routines of other units of the main window that are being written
// at the same time; weak, so the real ones take their place as they arrive. This
// file goes once they are all in.
#include "mainwindow/Form1.h"

namespace vizu {

__attribute__((weak)) void TForm1::DisplayHint() {}
__attribute__((weak)) void TForm1::LayoutStudyPanes() {}

}  // namespace vizu

// The main window: what a second start hands over to the running window.
#include "mainwindow/Form1.h"

namespace vizu {

void TForm1::InitHandover() {}

}  // namespace vizu

// The main window: the study panels' shared routines, the score overlay and the ring tone.
#include "mainwindow/Form1.h"

namespace vizu {

void TForm1::InitStudy() {}

}  // namespace vizu

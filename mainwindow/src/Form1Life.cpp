// The main window: creation, first activation, captions, closing and the shutdown.
#include "mainwindow/Form1.h"

namespace vizu {

void TForm1::InitLife() {}

}  // namespace vizu

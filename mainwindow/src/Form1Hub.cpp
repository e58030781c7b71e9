// The main window: the message hub: the voice engine's messages turned into each
// mode's play and record cycle.
#include "mainwindow/Form1.h"

namespace vizu {

void TForm1::InitHub() {}

void TForm1::AppMessage(rtl::TMsg&, bool&) {}

}  // namespace vizu

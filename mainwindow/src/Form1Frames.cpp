// The frames of the panes: border pictures along the panes' edges, the book list's
// header with the lesson table's columns, the scroll bars' tracks and the floating
// dictionary panel's caption.
#include "mainwindow/Form1.h"

namespace vizu {

void TForm1::InitFrames() {}

}  // namespace vizu

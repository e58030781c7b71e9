// The offline cache runs from the main window's first activation until it closes.
#include "foundation/WebCache.h"
#include "mainwindow/Form1.h"

namespace vizu {

void TForm1::StartWebCache() { vizu::StartWebCache(); }

void TForm1::StopWebCache() { vizu::StopWebCache(); }

}  // namespace vizu

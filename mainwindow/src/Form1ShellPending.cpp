// Plain forms of the routines the window layout calls, for as long as their own
// units do not define them: each is a weak definition, so the unit's own replaces it
// at link time. Remove a line here once its unit defines the routine.
#include <QWidget>

#include "mainwindow/Form1.h"

namespace vizu {

#define VIZU_SHELL_PENDING __attribute__((weak))

VIZU_SHELL_PENDING void TForm1::FitPageZoom() {}
VIZU_SHELL_PENDING void TForm1::HideScorePanel() { Panel_Score->hide(); }

}  // namespace vizu

// The entry points of the pane library.
#include "BookControl.h"
#include "PaneModule.h"
#include "bookpane/KelMivoBookLib.h"

namespace {

// Misc status 0x12000: acts like a label, simple frame.
const com::TControlClass kBook{kelmivobook::CLSID_Book, kelmivobook::LIBID_KelMivoBook, kelmivobook::kProgId, nullptr,
                               "ActiveForm_Mivo Control", "ActiveForm_MivoProj1 Library", "1", "73728", false};

using TBookModule = bookpane::TPaneModule<kBook, bookpane::CreateBookControl, bookpane::LiveBookControls>;

}  // namespace

PANE_MODULE_ENTRIES(TBookModule)

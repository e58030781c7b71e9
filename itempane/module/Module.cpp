// The entry points of the item pane library.
#include "ItemControl.h"
#include "PaneModule.h"
#include "itempane/KelMivoItemLib.h"

namespace {

// Misc status 0x12000: acts like a label, simple frame.
const com::TControlClass kItem{kelmivoitem::CLSID_Item, kelmivoitem::LIBID_KelMivoItem, kelmivoitem::kProgId, nullptr,
                               "ActiveForm_Mivo_S Control", "ActiveForm_Mivo_Small Library", "1", "73728", false};

using TItemModule = bookpane::TPaneModule<kItem, itempane::CreateItemControl, itempane::LiveItemControls>;

}  // namespace

PANE_MODULE_ENTRIES(TItemModule)

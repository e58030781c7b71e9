#pragma once
// The item pane as the page sees it: the e-book pane's surface, its msg taken by
// the item's own pump, and the item's answers.
#include <string>

#include "com/ComTypes.h"
#include "itempane/KelMivoItemLib.h"

namespace itempane {

class TItem;

// Makes a new item pane for a host program in hostFolder, whose library lies in
// libraryFolder (both ending in "/"), and asks it for iid. Aggregation is refused.
com::HRESULT CreateItemControl(com::IComHost& host, const std::string& hostFolder, const std::string& libraryFolder,
                               com::IUnknown* outer, const com::IID& iid, void** object);

// The item panes alive in this library; the library may unload when none is.
int LiveItemControls();

// The form behind a pane made by CreateItemControl, for the code of this library.
TItem& ItemOf(kelmivoitem::IActiveForm_Mivo_S& pane);

}  // namespace itempane

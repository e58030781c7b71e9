#pragma once
// The pane as the page sees it: the form's properties, msg and Version, the event
// connection point, and the view a host shows.
#include "bookpane/KelMivoBookLib.h"
#include <string>

#include "com/ComTypes.h"

namespace bookpane {

class TBook;

// Makes a new pane for a host program in hostFolder, whose library lies in
// libraryFolder (both ending in "/"), and asks it for iid. Aggregation is refused.
com::HRESULT CreateBookControl(com::IComHost& host, const std::string& hostFolder, const std::string& libraryFolder,
                               com::IUnknown* outer, const com::IID& iid, void** object);

// The panes alive in this library; the library may unload when none is.
int LiveBookControls();

// The form behind a pane made by CreateBookControl, for the code of this library.
TBook& FormOf(kelmivobook::IActiveForm_Mivo& pane);

}  // namespace bookpane

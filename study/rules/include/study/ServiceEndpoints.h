#pragma once
// The deployment's service addresses that an endpoints file may set
// (foundation/Endpoints.h), one list for vizu and the panes: a file written for the
// program serves a pane on the same machine, and a pane never refuses it for a key
// that only the program uses.
#include <vector>

#include "foundation/Endpoints.h"

namespace vizu {

// Every address the file may set, under the name of its setting, in the owners
// installed now.
std::vector<TEndpoint> ServiceEndpoints();
// Applies the file VIZU_ENDPOINTS names, when there is one, to the owners installed
// now. A file that cannot be read or holds a line it should not changes nothing:
// the built-in addresses stay, and the log says why.
void ReadServiceEndpoints();

}  // namespace vizu

#pragma once
// What the parts of the control library share: the host that loaded it and the
// count of live objects.
#include "com/ComTypes.h"

namespace qormp3 {

com::IComHost& Host();
void ObjectCreated();
void ObjectDestroyed();

// Makes a new encoder object, on its own or as a part of outer, and asks it for iid.
com::HRESULT CreateEncoderObject(com::IUnknown* outer, const com::IID& iid, void** object);

}  // namespace qormp3

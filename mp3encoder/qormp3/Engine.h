#pragma once
// The encoding engine, bound by name at run time: the library beside the control
// first, then the system's search. Bound once per process and kept.
#include <mutex>

#include "mp3encoder/LameEnc.h"

namespace qormp3 {

struct TEngine {
  std::mutex mutex;
  bool bound = false;
  lameenc::PFN_beInitStream init = nullptr;
  lameenc::PFN_beEncodeChunk encode = nullptr;
  lameenc::PFN_beDeinitStream deinit = nullptr;
  lameenc::PFN_beCloseStream close = nullptr;
  lameenc::PFN_beVersion version = nullptr;
  lameenc::PFN_beWriteVBRHeader writeVbrHeader = nullptr;
};

TEngine& Engine();

enum class TBindResult { Bound, NotLoaded, EntryMissing };
// Binds the engine unless it is bound already.
TBindResult BindEngine();

}  // namespace qormp3

#pragma once
// The message numbers the main window's hub takes besides the voice engine's own
// (voice/VoiceMessages.h).
#include <cstdint>

#include "rtl/Services.h"

namespace vizu {

constexpr uint32_t WM_KEYDOWN = 256;                     // a key in the classroom web page
constexpr uint32_t WM_LINK_HANDOVER = rtl::WM_USER + 19;  // 1043: a link from a second instance

}  // namespace vizu

/*
 * Holds the shared settings object and a block of zeros.
 */
#include "transport/AudioSettings.h"

namespace vizu {

TAudioSettings& TAudioSettings::Default() {
  static TAudioSettings settings;
  return settings;
}

const std::array<uint8_t, 4096> SilenceBlock{};

}  // namespace vizu

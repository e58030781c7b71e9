#include <fstream>
#include <stdexcept>

#include "FuzzTarget.h"

namespace vizu::fuzz {

void WriteSeed(const std::filesystem::path& dir, const std::string& name, std::string_view bytes) {
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write seed " + (dir / name).string());
}

}  // namespace vizu::fuzz

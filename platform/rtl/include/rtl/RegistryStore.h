#pragma once
// The machine-wide settings store the program keeps in place of the registry: one
// text file under the user's configuration folder, with the same key paths and
// value names. Key paths and value names are compared without regard to case.
#include <cstdint>
#include <string>

namespace rtl {

class TRegistryStore {
 public:
  // The store of HKEY_LOCAL_MACHINE values: <config folder>/vizu/machine-settings.
  static TRegistryStore& Machine();
  explicit TRegistryStore(std::string filePath);

  bool KeyExists(const std::string& key);
  bool CreateKey(const std::string& key);
  // False when the key or the value is missing or has the other type.
  bool ReadString(const std::string& key, const std::string& name, std::string& value);
  bool ReadDword(const std::string& key, const std::string& name, uint32_t& value);
  // The key is created when missing; false when the file cannot be written.
  bool WriteString(const std::string& key, const std::string& name, const std::string& value);
  bool WriteDword(const std::string& key, const std::string& name, uint32_t value);
  // Removes the key and every key below it; true when nothing of it is left.
  bool DeleteKey(const std::string& key);

  const std::string& FilePath() const { return path_; }

 private:
  std::string path_;
};

}  // namespace rtl

#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <string>

namespace standin {

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vizu-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TTempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The system's temporary folder (TMPDIR) pointed at a folder of the test's own while
// the object lives.
class TTempDirScope {
 public:
  explicit TTempDirScope(const std::string& dir) {
    if (const char* was = std::getenv("TMPDIR")) was_ = was, had_ = true;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TTempDirScope() {
    if (had_)
      ::setenv("TMPDIR", was_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  TTempDirScope(const TTempDirScope&) = delete;
  TTempDirScope& operator=(const TTempDirScope&) = delete;

 private:
  std::string was_;
  bool had_ = false;
};

}  // namespace standin

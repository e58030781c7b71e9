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

// A variable of the environment set to value while the object lives.
class TEnvScope {
 public:
  TEnvScope(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvScope() {
    if (had_)
      ::setenv(name_, was_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  TEnvScope(const TEnvScope&) = delete;
  TEnvScope& operator=(const TEnvScope&) = delete;

 private:
  const char* name_;
  std::string was_;
  bool had_ = false;
};

// The system's temporary folder (TMPDIR) pointed at dir, and the user's data folder
// (XDG_DATA_HOME) at dir's "data", while the object lives: what a test's panes and
// program keep there stays the test's own.
class TUserFoldersScope {
 public:
  explicit TUserFoldersScope(const std::string& dir) : tmp_("TMPDIR", dir), data_("XDG_DATA_HOME", dir + "/data") {}

 private:
  TEnvScope tmp_;
  TEnvScope data_;
};

}  // namespace standin

#pragma once
// The program's log lines, kept for the test while it lives instead of written out.
#include <mutex>
#include <string>
#include <vector>

#include "rtl/Log.h"

namespace standin {

class TCapturedLog : public rtl::ILogSink {
 public:
  void Write(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  rtl::TInstallScope<rtl::ILogSink> use_{*this};
};

}  // namespace standin

#pragma once
// A copy of the control in a folder of its own, registered in a registration file
// of its own, with the engine the test chooses beside it (or none).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FakeLameEnc.h"
#include "com/Com.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "testing/BuildPaths.h"

class EncoderFixture : public ::testing::Test {
 protected:
  // engine: a library to put beside the control as its engine, or nullptr.
  void Install(const char* engine) {
    namespace fs = std::filesystem;
    const std::string lib = Dir() + "/lib/libqormp3.so";
    fs::create_directories(Dir() + "/lib");
    fs::copy_file(standin::BuildPath("QORMP3_LIBRARY"), lib);
    if (engine) fs::copy_file(engine, Dir() + "/lib/liblame_enc.so");
    com::SetRegistrationFile(Dir() + "/classes");
    ASSERT_EQ(com::RegisterServer(lib), com::S_OK);
    if (engine) {
      void* h = dlopen((Dir() + "/lib/liblame_enc.so").c_str(), RTLD_NOW | RTLD_LOCAL);
      ASSERT_TRUE(h);
      if (auto fn = reinterpret_cast<PFN_FakeLameState>(dlsym(h, "FakeLameState"))) fake_ = fn();
    }
  }
  // The control as it is built, with the real engine beside it.
  void InstallBuilt() {
    com::SetRegistrationFile(Dir() + "/classes");
    ASSERT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
  }
  void TearDown() override { com::SetRegistrationFile(""); }

  const std::string& Dir() const { return dir_.Path(); }
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
  static std::string Bytes(const std::string& path) {
    std::string b;
    rtl::ReadFileBytes(path, b);
    return b;
  }

  rtl::TManualServices services_;
  standin::TTempFolder dir_;
  TFakeLameState* fake_ = nullptr;
};

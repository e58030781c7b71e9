#pragma once
// What the pane's tests share: a pane made in this process as a page makes it.
#include <gtest/gtest.h>

#include <string>

#include "Book.h"
#include "BookControl.h"
#include "bookpane/KelMivoBookLib.h"
#include "com/Com.h"
#include "com/ControlView.h"

namespace bookpane_test {

// A pane made in this process and shown (created and activated) without a window.
class TPane {
 public:
  explicit TPane(const std::string& hostFolder, const std::string& libraryFolder = "") {
    EXPECT_EQ(bookpane::CreateBookControl(com::Host(), hostFolder, libraryFolder.empty() ? hostFolder : libraryFolder,
                                          nullptr, kelmivobook::IID_IActiveForm_Mivo, reinterpret_cast<void**>(&pane_)),
              com::S_OK);
    EXPECT_EQ(pane_->QueryInterface(com::IID_IControlView, reinterpret_cast<void**>(&view_)), com::S_OK);
    view_->AttachTo(nullptr);
    view_->Activate();
  }
  ~TPane() {
    view_->Release();
    pane_->Release();
  }
  bookpane::TBook& Form() { return bookpane::FormOf(*pane_); }
  bookpane::TPaneState& State() { return Form().State(); }
  void Put(const std::u16string& msg) { EXPECT_EQ(pane_->put_msg(msg.c_str()), com::S_OK); }
  void Close() { EXPECT_EQ(view_->Close(), com::S_OK); }
  com::IControlView& View() { return *view_; }

 private:
  kelmivobook::IActiveForm_Mivo* pane_ = nullptr;
  com::IControlView* view_ = nullptr;
};

}  // namespace bookpane_test

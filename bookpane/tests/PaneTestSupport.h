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
  explicit TPane(const std::string& hostFolder) {
    EXPECT_EQ(bookpane::CreateBookControl(com::Host(), hostFolder, nullptr, kelmivobook::IID_IActiveForm_Mivo,
                                          reinterpret_cast<void**>(&pane_)),
              com::S_OK);
    com::IControlView* view = nullptr;
    EXPECT_EQ(pane_->QueryInterface(com::IID_IControlView, reinterpret_cast<void**>(&view)), com::S_OK);
    view->AttachTo(nullptr);
    view->Activate();
    view->Release();
  }
  ~TPane() { pane_->Release(); }
  bookpane::TBook& Form() { return bookpane::FormOf(*pane_); }
  void Put(const std::u16string& msg) { EXPECT_EQ(pane_->put_msg(msg.c_str()), com::S_OK); }

 private:
  kelmivobook::IActiveForm_Mivo* pane_ = nullptr;
};

}  // namespace bookpane_test

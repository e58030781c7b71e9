#pragma once
// A pane made and activated as the host makes it, on the stepped virtual card and the
// manual clock, with lesson 1 of the default book open by EnterCurBok; what the engine
// raised is counted, and blocks are played until a notification comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Book.h"
#include "PaneFixtures.h"
#include "PaneTestSupport.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "net/Cookies.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace bookpane_test {

class TPaneDrillTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    audio::VirtualAudio().SetStepped(true);
    audio::VirtualAudio().SetKeepPlayed(true);
    audio::VirtualAudio().SetInputSource(audio::MakeSilenceSource());
    net::SetCookieFilePath(host_.Path() + "/cookies.txt");
    bookpane_test::MakePaneHostFolder(host_.Path() + "/");
    if (HasFatalFailure()) return;
    // Made and activated as the host makes a pane: the engine is joined there.
    pane_ = std::make_unique<bookpane_test::TPane>(host_.Path() + "/");
    book_ = &pane_->Form();
    book_->OnAppMessage = [this](const rtl::TMsg& m) { seen_.push_back(m.message); };
    book_->Enter([&] {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book_->State().UserBase + ".EHR");
      ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
      vizu::StudyState().CurLessonIndex = 1;
      ASSERT_TRUE(book_->EnterCurBok(0));
      const int32_t count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
      for (int32_t n = 1; n <= count; ++n) vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)].FirstItem1 = 1;
    });
  }
  void TearDown() override {
    if (pane_) {
      book_->Enter([] {
        vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
        vizu::StudyState().CurLessonIndex = 0;
      });
      pane_->Close();
      pane_.reset();
    }
    net::SetCookieFilePath("");
  }
  // Each sentence's entry names its first English item, as a studied lesson's do.
  void NameFirstItems() {
    book_->Enter([&] {
      const int32_t count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
      for (int32_t n = 1; n <= count; ++n) {
        int16_t first = 0;
        for (int32_t k = 1; k <= vizu::LayerItemCount(1) && first == 0; ++k)
          if (vizu::TextItem(1, k)->Start == vizu::LessonSentence(n)->Start) first = static_cast<int16_t>(k);
        vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)].FirstItem1 = first;
      }
    });
  }
  int Seen(uint32_t message) const { return static_cast<int>(std::count(seen_.begin(), seen_.end(), message)); }
  // Plays blocks on the card until the message has come back `times` times in all (a
  // bound only a hang reaches).
  bool PlayUntil(uint32_t message, int times = 1) {
    for (int n = 0; n < 5000 && Seen(message) < times; ++n) {
      services_.Advance(10);
      // Every open device: the player's and the recorder's own output play in turn.
      for (audio::TVirtualDevice& device : audio::VirtualAudio().Devices())
        if (!device.Closed()) device.Step(1);
      services_.Drain();
    }
    return Seen(message) >= times;
  }

  standin::TTempFolder host_;
  standin::TTempFolder tmp_;
  standin::TUserFoldersScope tmpDir_{tmp_.Path()};
  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio_;
  rtl::TManualServices services_;
  std::unique_ptr<bookpane_test::TPane> pane_;
  bookpane::TBook* book_ = nullptr;
  std::vector<uint32_t> seen_;
};

}  // namespace bookpane_test

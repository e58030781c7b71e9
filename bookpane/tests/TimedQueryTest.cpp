// The timed query on the pane's operation page, run by its 200 ms timer on the
// services' clock.
#include "PaneFormFixture.h"
#include "TimedQueryPanel.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "book/BookFile.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "study/StudyState.h"

namespace {

vizu::TTmquEntry Step(uint8_t kind, int32_t duration, int16_t sentence, int32_t start = 0, int32_t length = 0) {
  vizu::TTmquEntry e;
  e.Bytes[2] = kind;
  vizu::PokeI32(e.Bytes.data(), 3, duration);
  vizu::PokeI16(e.Bytes.data(), 7, sentence);
  vizu::PokeI32(e.Bytes.data(), 9, start);
  vizu::PokeI32(e.Bytes.data(), 13, length);
  return e;
}

class PaneTimedQuery : public bookpane_test::TPaneForm {
 protected:
  bookpane::TTimedQueryPanel& Query() { return Book->TimedQuery(); }
  int32_t StepNow() {
    int32_t n = 0;
    In([&] { n = vizu::OperationPanelState().TimedStep; });
    return n;
  }
  std::string Hint() {
    std::string text;
    In([&] { text = rtl::GbkToUtf8(Query().HintText()); });
    return text;
  }
  // The first page lesson opened, with a query of a record step on sentence 0 (no
  // sentence), a wait and a last wait, each with its hint; or of the steps given.
  void OpenLessonWithQuery(std::vector<vizu::TTmquEntry> steps = {}) {
    Book->Enter([&] {
      for (int32_t i = 1; i <= vizu::LessonState().BokInfos->Count; ++i)
        if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) {
          vizu::StudyState().CurLessonIndex = i;
          break;
        }
      ASSERT_TRUE(Book->EnterCurBok_LoadFile(0));
      vizu::TTmquTable& t = vizu::LessonState().TmquTable;
      if (steps.empty()) steps = {Step(3, 400, 0), Step(2, 400, 0), Step(2, 200, 0)};
      t.Entries = steps;
      t.Header.Count = static_cast<int32_t>(steps.size());
      vizu::LessonState().TmquTexts = rtl::TStringList{"Listen.", "Think.", "Answer now."};
    });
  }
};

TEST_F(PaneTimedQuery, ARecordStepOnNoSentenceShowsRecordingAndTheLastHintShows) {
  OpenLessonWithQuery();
  std::string result;
  In([&] { vizu::ProgramState().LogServiceUrl = Server.Url(""); });
  Query().VekButton_TimeQuery()->Click();
  ASSERT_TRUE(Query().Timer15Enabled());
  EXPECT_EQ(StepNow(), 1);

  Services.Advance(200);
  EXPECT_EQ(Hint(), "正在录音");
  // Nothing is recorded, but the step lasts its 400 ms.
  Services.Advance(400);
  EXPECT_EQ(StepNow(), 2);
  EXPECT_EQ(Hint(), "Think.");
  Services.Advance(600);
  ASSERT_EQ(StepNow(), 3);
  EXPECT_EQ(Hint(), "Answer now.");

  // Cancelled: the next tick ends the query as a finished one, scored and reported
  // to the study log.
  EXPECT_TRUE(Server.Requests().empty());
  Query().VekButton_TimeQuery()->Click();
  Services.Advance(200);
  EXPECT_FALSE(Query().Timer15Enabled());
  EXPECT_EQ(StepNow(), 0);
  EXPECT_EQ(Hint(), "");
  In([&] { result = vizu::OperationPanelState().ResultString; });
  ASSERT_FALSE(result.empty());
  ASSERT_TRUE(Services.RunUntil([&] { return !Server.Requests().empty(); }));
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].Path, "/set/");
  const std::string body = Server.Requests()[0].Body;
  EXPECT_EQ(body.rfind("UserID=", 0), 0u) << body;
  EXPECT_EQ(body.substr(body.size() - result.size() - 6), "type=2" + result) << body;
  EXPECT_EQ(Boxes().size(), 1u);  // the test's summary
}

// On the stepped virtual card: the play step lasts until the player has played its
// range, and it is the pane's message hub that moves the query on then.
class PaneTimedQueryPlay : public PaneTimedQuery {
 protected:
  void SetUp() override {
    audio::VirtualAudio().SetStepped(true);
    PaneTimedQuery::SetUp();
  }
  void TearDown() override {
    PaneTimedQuery::TearDown();
    audio::VirtualAudio().SetStepped(false);
  }
};

TEST_F(PaneTimedQueryPlay, APlayStepEndsWhenItsRangeHasPlayed) {
  int32_t start = 0;
  Book->Enter([&] {
    for (int32_t i = 1; i <= vizu::LessonState().BokInfos->Count; ++i)
      if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) {
        start = vizu::LessonState().BokInfos->GetLesson(i).AudioStart;
        break;
      }
  });
  // A tenth of a second of the lesson, then a long wait.
  OpenLessonWithQuery({Step(1, 0, 0, start, 4410), Step(2, 60000, 0)});
  Query().VekButton_TimeQuery()->Click();
  Services.Advance(200);
  auto out = audio::VirtualAudio().LastOutput();
  ASSERT_TRUE(out);
  // However long the device takes, the step waits for the end of its range.
  Services.Advance(2000);
  EXPECT_EQ(StepNow(), 1);
  for (int n = 0; n < 2000 && StepNow() == 1; ++n) {
    if (!out->Closed()) out->Step(1);
    Services.Advance(10);
    Services.Drain();
  }
  EXPECT_EQ(StepNow(), 2);
  EXPECT_EQ(Hint(), "Think.");
}

}  // namespace

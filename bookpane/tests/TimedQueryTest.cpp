// The timed query on the pane's operation page, run by its 200 ms timer on the
// services' clock.
#include "PaneFormFixture.h"
#include "TimedQueryPanel.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "foundation/VekButton.h"
#include "book/BookFile.h"

namespace {

vizu::TTmquEntry Step(uint8_t kind, int32_t duration, int16_t sentence) {
  vizu::TTmquEntry e;
  e.Bytes[2] = kind;
  vizu::PokeI32(e.Bytes.data(), 3, duration);
  vizu::PokeI16(e.Bytes.data(), 7, sentence);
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
  // sentence), a wait and a last wait, each with its hint.
  void OpenLessonWithQuery() {
    Book->Enter([&] {
      for (int32_t i = 1; i <= vizu::LessonState().BokInfos->Count; ++i)
        if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) {
          vizu::StudyState().CurLessonIndex = i;
          break;
        }
      ASSERT_TRUE(Book->EnterCurBok_LoadFile(0));
      vizu::TTmquTable& t = vizu::LessonState().TmquTable;
      t.Entries = {Step(3, 400, 0), Step(2, 400, 0), Step(2, 200, 0)};
      t.Header.Count = 3;
      vizu::LessonState().TmquTexts = rtl::TStringList{"Listen.", "Think.", "Answer now."};
    });
  }
};

TEST_F(PaneTimedQuery, ARecordStepOnNoSentenceShowsRecordingAndTheLastHintShows) {
  OpenLessonWithQuery();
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

  // Cancelled: the next tick ends the query as a finished one.
  Query().VekButton_TimeQuery()->Click();
  Services.Advance(200);
  EXPECT_FALSE(Query().Timer15Enabled());
  EXPECT_EQ(StepNow(), 0);
  EXPECT_EQ(Hint(), "");
}

}  // namespace

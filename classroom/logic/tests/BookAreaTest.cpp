/*
 * Checks the pure layout and decision functions behind the book area: where tool bar buttons
 * stand, which bottom bar lights are on, who leads the class, and how links, font sizes and
 * splitter positions are judged. Nothing is drawn; each test passes plain numbers or strings and
 * compares the result. Most tests walk a table of cases in one loop and append the case to the
 * failure text, so a broken row can be found without a debugger. The expected positions depend on
 * the widths from one shared helper, so changing a width there shifts the numbers in the layout
 * test.
 */
#include "classlogic/BookArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace vizu;

namespace {

// The tools that take part in the position sums get widths of their own, so a sum that picks up
// the wrong neighbour gives a wrong number. The rest share 24, which is why the left group steps
// by 30: 75, 105, 135, 165.
std::array<int32_t, btCount> Widths() {
  std::array<int32_t, btCount> w{};
  w.fill(24);
  w[btTool2] = 30;
  w[btTool3] = 60;
  w[btTool4] = 40;
  w[btTool6] = 50;
  w[btEditShare] = 240;
  w[btBoardClear] = 20;
  w[btBoardUndo] = 22;
  return w;
}

}  // namespace

TEST(BookArea, OnlyThePodiumTeacherGetsTheToolBarAndTheBoardButtonsOnlyOnTheBoard) {
  struct Case {
    const char* what;
    bool teacher;
    int32_t web;
    std::vector<std::pair<TBookTool, int32_t>> shown;  // visible tools and their lefts
  } cases[] = {
      {"a student", false, 2, {}},
      {"the textbook", true, 0, {{btPlans, 10}, {btShareScreen, 40}, {btTool3, 600 - 30 - 25 - 60 - 25}}},
      {"the board",
       true,
       2,
       {{btPlans, 10},
        {btShareScreen, 40},
        {btBack, 75},
        {btForward, 105},
        {btText, 135},
        {btClear, 165},
        {btTool3, 460}}},
      {"a web page", true, 1, {{btPlans, 10}, {btShareScreen, 40}, {btTool3, 460}, {btWebToBoard, 525}}},
  };
  // The inner loop covers all btCount tools, so a tool absent from the row's list must be hidden,
  // and a button that shows by mistake fails too. Left is compared just for listed tools, since
  // the table holds no position for the others.
  for (const Case& c : cases) {
    const TBookToolPlaces p = LayoutBookTools(c.teacher, c.web, 600, Widths());
    for (int t = 0; t < btCount; ++t) {
      const auto want = std::find_if(c.shown.begin(), c.shown.end(), [t](const auto& s) { return s.first == t; });
      EXPECT_EQ(p[t].Visible, want != c.shown.end()) << c.what << " tool " << t;
      if (want != c.shown.end()) {
        EXPECT_EQ(p[t].Left, want->second) << c.what << " tool " << t;
      }
    }
  }
  // The hidden ones stand where a later show expects them.
  const TBookToolPlaces p = LayoutBookTools(true, 0, 600, Widths());
  // The right group is chained from the right edge, each tool a 25 pixel gap before its neighbour:
  // 600 - 30 - 25 = 545, then 545 - 60 - 25 = 460 for btTool3, then 395 and 320. Widening one tool
  // therefore moves those further left.
  EXPECT_EQ(p[btTool2].Left, 545);
  EXPECT_EQ(p[btTool4].Left, 460 - 40 - 25);
  EXPECT_EQ(p[btTool6].Left, 395 - 50 - 25);
  EXPECT_EQ(p[btTool3A].Left, 525);
  EXPECT_EQ(p[btTool3A].Top, 13);
  EXPECT_EQ(p[btShare].Left, 270);
  EXPECT_EQ(p[btBoardUndo].Left, 45 + 20 + 15);
  EXPECT_EQ(p[btBoardRedo].Left, 80 + 22 + 15);
}

// In these rows the bar is 40 high and the language button shown just for a teacher with web 0;
// otherwise the height is 1, not 0. Hint 51 goes with the pressed button and 50 with the raised
// one. A student with language 1 still has the button down although it is not shown, while web 1
// raises it for the teacher.
TEST(BookArea, TheBottomBarFollowsTheTeachersModes) {
  struct Case {
    bool teacher;
    int32_t web, language;
    int32_t height;
    bool shown, down;
    int32_t hint;
    bool webLit, exLit, hideLit;
  } cases[] = {
      {true, 0, 1, 40, true, true, 51, false, false, false},
      {true, 0, 2, 40, true, false, 50, false, false, false},
      {true, 0, 3, 40, true, false, 50, false, true, false},
      {true, 0, 5, 40, true, false, 50, false, false, true},
      {true, 1, 1, 1, false, false, 50, true, false, false},
      {true, 2, 4, 1, false, false, 50, false, false, true},
      {false, 0, 1, 1, false, true, 51, false, false, false},
  };
  for (const Case& c : cases) {
    const TBookBottomBar b = BookBottomBar(c.teacher, c.web, c.language);
    const std::string what = std::to_string(c.teacher) + "/" + std::to_string(c.web) + "/" + std::to_string(c.language);
    EXPECT_EQ(b.Height, c.height) << what;
    EXPECT_EQ(b.LangShown, c.shown) << what;
    EXPECT_EQ(b.LangDown, c.down) << what;
    EXPECT_EQ(b.LangHintText, c.hint) << what;
    EXPECT_EQ(b.WebLit, c.webLit) << what;
    EXPECT_EQ(b.ExLit, c.exLit) << what;
    EXPECT_EQ(b.HideLit, c.hideLit) << what;
  }
  // The places run leftwards from the width of 500: 500 - 40 - 15 = 445, then 445 - 20 - 30 = 395,
  // then 395 - 20 - 10 = 365.
  const TBottomPlaces p = PlaceBottomButtons(500, 40, 20, 20);
  EXPECT_EQ(p.Lang, 445);
  EXPECT_EQ(p.Stop, 395);
  EXPECT_EQ(p.Play, 365);
}

TEST(BookArea, TheBoardPenIsTheOwnPodium) {
  struct Case {
    TBookSeat seat;
    bool teacher;
    int32_t slot;
  } cases[] = {
      {{true, true, 8, 1}, true, 1},
      {{true, true, 7, 1}, false, 0},   // a student on podium 1 draws with no pen
      {{true, false, 8, 2}, false, 2},  // a teacher on a student podium
      {{true, false, 3, 3}, false, 3},
      {{true, false, 3, 0}, false, 0},
      {{false, true, 9, 1}, false, 0},  // out of a room
  };
  // Leading the class and having a pen slot are separate answers: level 8 on slot 2 does not lead
  // but draws with pen 2. Slot 1 gives its pen just where the seat also leads, so level 7 there
  // gets 0, the value for no pen.
  for (const Case& c : cases) {
    EXPECT_EQ(SeatLeadsClass(c.seat), c.teacher) << c.seat.Level << "/" << c.seat.OwnSlot;
    EXPECT_EQ(SeatBoardSlot(c.seat), c.slot) << c.seat.Level << "/" << c.seat.OwnSlot;
  }
}

TEST(BookArea, TheTeachersDocumentLinksAndClassPages) {
  const std::string home = "http://www.mivo.example/";
  struct Doc {
    const char* target;
    int32_t document;
  } docs[] = {
      {"http://www.mivo.example/12", 12},
      {"http://www.mivo.example/0", 0},
      {"http://www.mivo.example/12a", 0},
      {"http://www.mivo.example/-3", 0},
      {"http://www.mivo.example/", 0},
      {"http://other.example/12", 0},
      {"http://www.mivo.example/99999999999", 0},
  };
  // The rest of the link after the home address must be a whole positive number that fits 32 bits.
  // 99999999999 is above 2147483647 and gives 0, as do trailing letters and a minus sign, so 0
  // means no document.
  for (const Doc& d : docs) EXPECT_EQ(BoardDocumentOfLink(d.target, home), d.document) << d.target;

  const std::string vc = "http://class.mivo.example/vc/";
  struct Same {
    const char *a, *b;
    bool same;
  } pairs[] = {
      {"http://site/Page", "HTTP://SITE/page/", true},
      {"site/page", "http://site/page", true},
      {"http://site/page", "http://site/other", false},
      {"http://class.mivo.example/vc/?RoomID=3", "http://class.mivo.example/VC/?RoomID=4&UserID=9", true},
      {"http://class.mivo.example/vc/?RoomID=3", "http://site/page", false},
  };
  for (const Same& p : pairs) EXPECT_EQ(SameClassUrl(p.a, p.b, vc), p.same) << p.a << " " << p.b;
}

TEST(BookArea, TheChatSizeBoxAndTheSplitterKeepTheirBounds) {
  struct Size {
    const char* text;
    int32_t size;
  } sizes[] = {{"0", 10}, {"abc", 10}, {"", 10}, {"3", 5}, {"45", 30}, {"12", 12}, {"-4", 5}};
  // Zero and text that is no number fall back to 10, while other numbers are held between 5 and
  // 30. That is why "0" gives 10 but "-4" gives 5.
  for (const Size& s : sizes) EXPECT_EQ(ChatFontSize(s.text), s.size) << s.text;
  // Both bounds are inclusive: with a total of 800 the splitter may stand from 170 through 600,
  // and one pixel beyond either end is refused.
  EXPECT_FALSE(BookSplitterAllows(169, 800));
  EXPECT_TRUE(BookSplitterAllows(170, 800));
  EXPECT_TRUE(BookSplitterAllows(600, 800));
  EXPECT_FALSE(BookSplitterAllows(601, 800));
}

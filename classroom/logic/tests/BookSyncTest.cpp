/*
 * Checks how a client follows the book state a teacher sends: whether the sender counts, how the
 * message becomes a view, and whether that view names something to show. Further tests cover what
 * comes after, namely loading a board page with its retries, fitting the page into the pane, and
 * reading page lists for teaching plans and course files. The last two guard what a peer or a page
 * may name, a book file or a navigation target. The functions take their state as arguments and
 * hand the new state back, so the retry count has to be passed on by the caller.
 */
#include "classlogic/BookSync.h"

#include <gtest/gtest.h>

using namespace vizu;

namespace {

// A teacher (id 7, level 8) on podium 1; the own student is 20.
TBookSender FromTeacher() {
  // The sender built here passes every check and gives Apply. Each case below alters it from that
  // state, so a Drop can be put down to the change made.
  TBookSender s;
  s.Uid = 7;
  s.Known = true;
  s.Level = 8;
  s.PodiumOneId = 7;
  s.OwnId = 20;
  return s;
}

TEST(BookSync, OnlyThePodiumTeacherIsFollowed) {
  struct Case {
    const char* what;
    void (*change)(TBookSender&);
    TBookVerdict verdict;
  } cases[] = {
      {"the podium teacher", [](TBookSender&) {}, TBookVerdict::Apply},
      {"no sender", [](TBookSender& s) { s.Uid = 0; }, TBookVerdict::Drop},
      {"an unknown sender", [](TBookSender& s) { s.Known = false; }, TBookVerdict::Drop},
      {"a sender of level 7", [](TBookSender& s) { s.Level = 7; }, TBookVerdict::Drop},
      {"a teacher off podium 1", [](TBookSender& s) { s.PodiumOneId = 8; }, TBookVerdict::Drop},
      {"the teacher's own echo", [](TBookSender& s) { s.OwnId = 7; }, TBookVerdict::Drop},
      {"the echo while the teacher plays a recording into the room",
       [](TBookSender& s) { s.OwnId = 7, s.RoomRecordPlaying = true; }, TBookVerdict::Apply},
      {"the echo while the room plays a recording",
       [](TBookSender& s) { s.OwnId = 7, s.RoomPlayback = 3; }, TBookVerdict::Apply},
      {"anyone in a local replay",
       [](TBookSender& s) { s.Known = false, s.Level = 0, s.PodiumOneId = 0, s.ReplayingLocally = true; },
       TBookVerdict::Replay},
      {"no sender in a local replay", [](TBookSender& s) { s.Uid = 0, s.ReplayingLocally = true; },
       TBookVerdict::Drop},
  };
  for (const Case& c : cases) {
    // A fresh sender is made for each case, otherwise the changes of one row would leak into the
    // next.
    TBookSender s = FromTeacher();
    c.change(s);
    // A sender id of 0 is dropped even in a local replay, so that check outranks the replay. With
    // an id present, the replay answers Replay without asking for a known sender, level 8 or
    // podium 1. The own echo is normally dropped, but it is applied while a recording plays,
    // because the state then comes from the recording.
    EXPECT_EQ(JudgeBookState(s), c.verdict) << c.what;
  }
}

TEST(BookSync, AStateIsFollowedOnlyWhenItNamesSomething) {
  // The table below keeps a pointer into this string through c_str(), so it has to be declared
  // before the table and stay unchanged until the loop is done.
  const std::string home = "http://class.mivo.example/vc/";
  struct Case {
    int32_t book, list, web;
    const char* link;
    const char* page;
    bool usable;
  } cases[] = {
      {12, 3, 0, "", "", true},           // a lesson
      {12, 0, 0, "", "", false},          // a lesson without its list
      {0, 0, 0, "", "", false},           // all closed: the student's book is cleared
      {0, 0, 1, "http://a/", "", true},   // a web page
      {0, 0, 1, home.c_str(), "", false}, // the class home page is nothing to follow
      {0, 0, 2, "", "", false},           // a board without its page
      {0, 0, 2, "", "http://p/1.jpg", true},
      {0, 0, 3, "", "", true},            // the shared screen
  };
  for (const Case& c : cases) {
    TBookView v;
    v.Book.BookID = c.book;
    v.Book.ListFileID = c.list;
    v.WebVisible = c.web;
    v.LinkUrl = c.link;
    v.PageUrl = c.page;
    // What a view must name depends on WebVisible: a book with its list for 0, a link other than
    // the class home for 1, a page for 2, nothing for 3. Everything empty with 0 is still usable,
    // because that is how a closed book reaches the student.
    EXPECT_EQ(IsUsableBookView(v, home), c.usable) << c.book << "/" << c.list << "/" << c.web << " " << c.link;
  }
}

TEST(BookSync, AMessageIsReadWithTheDefaultsOfAbsentKeys) {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "ConBook");
  m.AddValue("UID", "7");
  m.AddValue("BookID", "41");
  m.AddValue("BookFileName", "b.bok");
  m.AddValue("ListFileID", "x");  // not a number
  m.AddValue("Page_Url", "http://p/2.jpg");
  m.AddValue("WebVisible", "2");
  const TBookView v = ReadBookView(m);
  EXPECT_EQ(v.Book.BookID, 41);
  EXPECT_EQ(v.Book.BookFileName, "b.bok");
  // A number that cannot be read gives 0, while the absent LanguageID gives 1. The two must stay
  // apart: 1 is a real language mode, and a list id of 0 marks a lesson that cannot be followed.
  EXPECT_EQ(v.Book.ListFileID, 0);
  EXPECT_EQ(v.Book.LanguageID, 1);
  EXPECT_EQ(v.WebVisible, 2);
  EXPECT_EQ(v.PageUrl, "http://p/2.jpg");
  EXPECT_EQ(v.LinkUrl, "");
}

TEST(BookSync, LanguageButtonCyclesAndTheHiddenModesGoOutAsZero) {
  // The button always lands on 1 or 2, also from the other modes: 3 goes to 2, 4 and 0 go to 1. On
  // sending, 1 and 2 pass unchanged and the higher modes become 0.
  const int32_t next[][2] = {{1, 2}, {2, 1}, {3, 2}, {4, 1}, {0, 1}};
  for (auto [from, to] : next) EXPECT_EQ(NextLanguageId(from), to) << from;
  const int32_t sent[][2] = {{1, 1}, {2, 2}, {3, 0}, {4, 0}, {7, 0}};
  for (auto [from, to] : sent) EXPECT_EQ(SentLanguageId(from), to) << from;
}

TEST(BookSync, APageLoadsOnceAndAShortPageIsRetriedThreeTimes) {
  // The second argument is the page already loaded. An equal address is not fetched again, an
  // empty one never starts a load, and addresses that are not plain web addresses are refused even
  // when nothing is loaded yet.
  EXPECT_TRUE(NeedsBoardPageLoad("http://p/1.jpg", ""));
  EXPECT_FALSE(NeedsBoardPageLoad("http://p/1.jpg", "http://p/1.jpg"));
  EXPECT_FALSE(NeedsBoardPageLoad("", "http://p/1.jpg"));
  EXPECT_TRUE(NeedsBoardPageLoad("http://p/2.jpg", "http://p/1.jpg"));
  for (const char* local : {"file:///etc/passwd", "/etc/passwd", "ftp://p/1.jpg", "mhtml:file://c/1.mht"})
    EXPECT_FALSE(NeedsBoardPageLoad(local, "")) << local;

  // A page of 99 bytes or fewer is a failure: white page, then retries while fewer
  // than three went before.
  int32_t tries = 0, loads = 1;
  // Each round feeds the returned RetryCount back in, as a caller has to. The counts run 0, 1, 2,
  // 3, and the call with 3 no longer asks for a retry, which ends the loop. loads starts at 1 for
  // the first attempt, so three retries make four loads.
  for (TBoardPageOutcome o = BoardPageLoaded(99, 0); o.Retry; o = BoardPageLoaded(0, o.RetryCount)) {
    EXPECT_TRUE(o.WhitePage);
    tries = o.RetryCount;
    ++loads;
  }
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(loads, 4);
  // 100 bytes is the smallest size taken as a real page. Success sets the count back to 0 although
  // two tries went before, so the next page starts with its full number of retries.
  const TBoardPageOutcome good = BoardPageLoaded(100, 2);
  EXPECT_FALSE(good.WhitePage);
  EXPECT_FALSE(good.Retry);
  EXPECT_EQ(good.RetryCount, 0);
}

TEST(BookSync, BoardMarginsKeepTheFourByThreePage) {
  struct Case {
    int32_t w, h, margin, width;
  } cases[] = {
      {802, 600, 1, 800},    // no room for a margin of 2
      {800, 600, 1, 798},
      {1100, 600, 100, 900},
      {806, 600, 2, 802},
  };
  for (const Case& c : cases) {
    // PageWidth is the pane's width less the margin on both sides: 1100 - 2 * 100 = 900. At
    // 800x600 a 4:3 page already fills the pane, yet the margin stays 1 and the page shrinks to
    // 798.
    const TBoardMargins m = BoardMargins(c.w, c.h);
    EXPECT_EQ(m.Margin, c.margin) << c.w << "x" << c.h;
    EXPECT_EQ(m.PageWidth, c.width) << c.w << "x" << c.h;
  }
}

TEST(BookSync, TeachplanPagesStartWhereThePlanSaysWithinItsPages) {
  struct Case {
    std::vector<std::string> lines;
    int32_t count, current;
    const char* url;
  } cases[] = {
      {{"2", "a", "b", "c"}, 3, 3, "c"},
      {{"0", "", "a", "b"}, 2, 1, "a"},    // empty lines are dropped
      {{"x", "a"}, 1, 1, "a"},             // no number: the first page
      {{"9", "a", "b"}, 2, 2, "b"},        // past the pages: the last
      {{"-4", "a", "b"}, 2, 1, "a"},
  };
  for (const Case& c : cases) {
    // The first line is a start index counted from 0, while CurrentPage counts from 1: "2" means
    // page 3. The result is held within the pages left after empty lines are dropped, so "9" with
    // two pages gives 2 and "-4" gives 1.
    const auto p = ReadTeachplanPages(c.lines);
    // ASSERT and not EXPECT, because the lines after it read through p, which is empty when no
    // page was found.
    ASSERT_TRUE(p) << c.lines[0];
    EXPECT_EQ(p->PageCount, c.count) << c.lines[0];
    EXPECT_EQ(p->CurrentPage, c.current) << c.lines[0];
    EXPECT_EQ(p->PageUrl(), c.url) << c.lines[0];
  }
  EXPECT_FALSE(ReadTeachplanPages({"1", ""}));
}

TEST(BookSync, CourseFilePagesAreBoundToTheAddressesGiven) {
  // Here the first line is the current page counted from 1 and the second the number of pages,
  // followed by the addresses. A count of 5 with two addresses is cut to 2. Unlike a teaching
  // plan, a page or count of 0 is refused and not corrected, and so is a list without addresses.
  const auto p = ReadCourseFilePages({"1", "5", "u1", "u2"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->PageCount, 2);
  EXPECT_EQ(p->PageUrl(), "u1");
  EXPECT_FALSE(ReadCourseFilePages({"0", "2", "u1", "u2"}));
  EXPECT_FALSE(ReadCourseFilePages({"1", "0", "u1"}));
  EXPECT_FALSE(ReadCourseFilePages({"1", "1"}));
}

}  // namespace

// A peer's book file name is a bare name: no folder, no drive, no dots.
TEST(BookSync, ABookFileNameFromAPeerIsBare) {
  const char* cases[][2] = {{"b.bok", "b.bok"},         {"../../etc/b.bok", "b.bok"}, {"C:\\x\\b.bok", "b.bok"},
                            {"Lessons/unit4.bok", "unit4.bok"}, {"..", ""},              {"d:b.bok", "b.bok"}};
  // What follows the last slash, backslash or colon is kept, so "C:\\x\\b.bok" and "d:b.bok" both
  // give "b.bok". A name that is just ".." has nothing left to keep and becomes empty.
  for (auto [sent, kept] : cases) {
    IM_Mivo_Message_Class m;
    m.AddValue("UID", "1");
    m.AddValue("BookFileName", sent);
    EXPECT_EQ(ReadBookView(m).Book.BookFileName, kept) << sent;
  }
}

// The book web pane goes to web addresses only; saved course pages stay in the course
// folder; program links go to the host.
TEST(BookSync, TheBookPaneNavigatesOnlyWhereItMay) {
  using K = TBookNavigation;
  const std::string folder = "/course/";
  struct TCase {
    std::string Url, Folder;
    K::TKind Kind;
    std::string Target;
  };
  // A course page with a # part becomes an mhtml address inside the folder; without one, as
  // rec1.dat, the link is followed as a program link. Escapes are undone once for the check:
  // %2e%2e counts as .. and is cancelled, while %252e%252e yields just the text %2e%2e and stays
  // in the folder. A doubled slash is joined below the folder, and with no folder set there is
  // nothing to resolve against, so the link is cancelled.
  for (const TCase& c : {
           TCase{"http://site/a.htm", folder, K::Proceed, "http://site/a.htm"},
           TCase{"https://site/a.htm", folder, K::Proceed, "https://site/a.htm"},
           TCase{"mivo://<UrlWorkDir>/p1.mht#2", folder, K::Local, "mhtml:file:///course/p1.mht#2"},
           TCase{"mivo://<UrlWorkDir>/../../etc/x.mht#1", folder, K::Cancel, ""},
           TCase{"mivo://<UrlWorkDir>//etc/x.mht#1", folder, K::Local, "mhtml:file:///course/etc/x.mht#1"},
           TCase{"mivo://<UrlWorkDir>/%2e%2e/%2e%2e/etc/passwd#x", folder, K::Cancel, ""},
           TCase{"mivo://<UrlWorkDir>/%2E%2e/%2e%2E/etc/passwd#x", folder, K::Cancel, ""},
           TCase{"mivo://<UrlWorkDir>/..%2f..%2fetc/passwd#x", folder, K::Cancel, ""},
           TCase{"mivo://<UrlWorkDir>/..\\..\\etc\\passwd#x", folder, K::Cancel, ""},
           TCase{"mivo://<UrlWorkDir>/../COURSE/p1.mht#x", folder, K::Cancel, ""},
           TCase{"mivo://<UrlWorkDir>/%252e%252e/p1.mht#3", folder, K::Local, "mhtml:file:///course/%252e%252e/p1.mht#3"},
           TCase{"mivo://<UrlWorkDir>/sub/p%201.mht#2", folder, K::Local, "mhtml:file:///course/sub/p%201.mht#2"},
           TCase{"mivo://<UrlWorkDir>/p1.mht#2", "", K::Cancel, ""},
           TCase{"mivo://<UrlWorkDir>/rec1.dat", folder, K::Follow, "mivo://<UrlWorkDir>/rec1.dat"},
           TCase{"MiVo://open?BookID=3", folder, K::Follow, "MiVo://open?BookID=3"},
           TCase{"file:///etc/passwd", folder, K::Cancel, ""},
           TCase{"javascript:alert(1)", folder, K::Cancel, ""},
       }) {
    const TBookNavigation n = DecideBookNavigation(c.Url, c.Folder);
    EXPECT_EQ(n.Kind, c.Kind) << c.Url;
    // Target is compared for cancelled links too: it has to be empty, so that a caller overlooking
    // Kind has no address to open.
    EXPECT_EQ(n.Target, c.Target) << c.Url;
  }
}

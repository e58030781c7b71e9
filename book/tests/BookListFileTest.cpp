/*
 * Tests that book lists survive writing, reading, damage and replacement, and that lesson rows are
 * built from them correctly. The calls under test exchange data through shared state rather than
 * return values: a test fills or resets the open list in BookListState(), writes or reads a file
 * below the fixture's root folder, then checks that same state. Lists come in two forms, a binary
 * one with a header of offsets and a text one of tagged lines, and ReadBookListFile accepts both.
 * Because the state is shared, tests clear or overwrite it between steps, so that a value left
 * from an earlier step can't pass for one just read.
 */
#include "ListsTestFolder.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"

using namespace vizu;

namespace {

using BookLists = ListsFolderTest;

// Version and Added are fractions a double holds exactly, so the round-trip test can compare them
// with plain equality.
TBookListRecord Record(int32_t id, const std::string& name, const std::string& file) {
  TBookListRecord r;
  r.BookId = id;
  r.Name = name;
  r.Version = 45000.25;
  r.FileSize = 123456;
  r.FileName = file;
  r.Added = 45001.5;
  r.Mode = 3;
  return r;
}

// Sets the open list in memory only; nothing reaches a file until WriteBookListFile is called. The
// service addresses are left alone, which lets the round-trip test check that they come back as
// the defaults.
void FillOpenList() {
  BookListState().OpenBookList.Header.FileType = "Mivo_List";
  BookListState().OpenBookList.Header.ListId = 12;
  BookListState().OpenBookList.Header.Title = rtl::Gbk("高一英语");
  BookListState().OpenBookList.Header.HasWordBook = 1;
  BookListState().OpenBookList.Header.HomeworkCapable = 1;
  // The explicit length makes the cover exactly 14 bytes, and the offsets expected in the
  // round-trip test depend on it.
  BookListState().OpenBookList.Cover = std::string("\xFF\xD8\xFF\xE0 a cover \xFF\xD9", 14);
  BookListState().OpenBookList.MirrorList = {"[M1]http://m1/media/", "[M2]http://m2/media/"};
  BookListState().OpenBookList.Records = {Record(0x454E000C, rtl::Gbk("第一课"), "EN0012a.mivo"),
                                          Record(77, "Lesson 2", "b.mivo")};
}

// A tag counts wherever it stands in the line and in any letter case, but it needs its closing
// bracket. The value is everything after that bracket, so later angle brackets, as in the Url
// case, stay part of it.
TEST_F(BookLists, TagsAreFoundWhereverTheLineHasThem) {
  struct Case {
    std::string line;
    int code;
    std::string value;
  } cases[] = {
      {"  <BookID>12", 4, "12"},
      {"<BookID>", 4, ""},
      {"<bookid>5", 4, "5"},
      {"<BOOKID>5", 4, "5"},
      {"no tag at all", 0, ""},
      {"<Unknown>v", 0, ""},
      {"<BookID 12", 0, ""},
      {"text<", 0, ""},
      {"<File_LessonID>55", 10, "55"},
      {"<File_FileName>a.mivo", 14, "a.mivo"},
      {"<Url>http://h/p?a=<b>", 34, "http://h/p?a=<b>"},
      {"x<error>bad", 29, "bad"},
      {"<Interval>30", 33, "30"},
  };
  for (const auto& c : cases) {
    // Starting from a stale value shows that a line without a known tag clears the output instead
    // of leaving it untouched.
    std::string value = "stale";
    EXPECT_EQ(ParseBookListTag(value, c.line), c.code) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
  // The pane knows the catalogue tags only: the system-message tags read as unknown.
  ProgramState().Rules = TContentRules::BookPane;
  for (const auto& c : cases) {
    std::string value = "stale";
    // Of the codes in the table only 33 and 34 lie above 30, so Interval and Url turn into 0 with
    // an empty value here, while error, code 29, is still recognised.
    const int code = c.code > 30 ? 0 : c.code;
    EXPECT_EQ(ParseBookListTag(value, c.line), code) << "pane: " << c.line;
    EXPECT_EQ(value, code ? c.value : "") << "pane: " << c.line;
  }
  std::string value;
  EXPECT_EQ(ParseBookListTag(value, "<BookName>Grammar"), 5);
  EXPECT_EQ(value, "Grammar");
  // The rules are shared program state, so they are put back once the pane checks are done.
  ProgramState().Rules = TContentRules::Program;
}

// An entry is a label in square brackets followed by an address. Both getters yield an empty
// string when the label is missing, and the label getter also does when its bracket is never
// closed.
TEST_F(BookLists, MirrorEntriesAndTheChosenMirror) {
  std::string s;
  GetMirrorLabel("[M1]http://m1/", s);
  EXPECT_EQ(s, "M1");
  GetMirrorLabel("http://m1/", s);
  EXPECT_EQ(s, "");
  GetMirrorLabel("[M1 http://m1/", s);
  EXPECT_EQ(s, "");
  GetMirrorUrl("[M1]http://m1/", s);
  EXPECT_EQ(s, "http://m1/");
  GetMirrorUrl("http://m1/", s);
  EXPECT_EQ(s, "");
  GetLastPathPart("http://h/a/b.mivo", s);
  EXPECT_EQ(s, "b.mivo");
  GetLastPathPart("plain", s);
  EXPECT_EQ(s, "plain");

  // The order of choice is the fastest mirror if the list has it, then the saved one if listed,
  // then the first entry, then the built-in default. In the second case M3 is not listed, so the
  // saved entry wins: it matches regardless of letter case and is returned in its saved spelling.
  // In the fourth the first entry has no label, so the default is used even though a labelled one
  // follows.
  struct Case {
    std::vector<std::string> mirrors;
    std::string fastest, saved, chosen;
  } cases[] = {
      {{"[M1]http://m1/", "[M2]http://m2/"}, "[M2]http://m2/", "[M1]http://m1/", "[M2]http://m2/"},
      {{"[M1]http://m1/", "[M2]http://m2/"}, "[M3]http://m3/", "[m1]HTTP://M1/", "[m1]HTTP://M1/"},
      {{"[M1]http://m1/", "[M2]http://m2/"}, "", "http://m2/", "[M1]http://m1/"},
      {{"http://nolabel/", "[M2]http://m2/"}, "", "", DefaultMirrorEntry()},
      {{}, "[M2]http://m2/", "[M2]http://m2/", DefaultMirrorEntry()},
  };
  for (const auto& c : cases) {
    BookListState().OpenBookList.MirrorList.Clear();
    for (const auto& m : c.mirrors) BookListState().OpenBookList.MirrorList.Add(m);
    SetFastestMirror(c.fastest);
    UserSettings().DownloadMirror = c.saved;
    ChooseMediaMirror(s);
    EXPECT_EQ(s, c.chosen) << c.fastest << " / " << c.saved;
  }
  // Six GBK characters of two bytes each plus the two brackets make the 14 bytes compared.
  EXPECT_EQ(DefaultMirrorEntry().substr(0, 14), "[" + rtl::Gbk("米沃北京联通") + "]");
}

TEST_F(BookLists, BinaryListRoundTrips) {
  FillOpenList();
  ASSERT_TRUE(WriteBookListFile(root + "lib/a.mivo"));
  const std::string bytes = Get("lib/a.mivo");
  const TBookListHeader& h = BookListState().OpenBookList.Header;
  // The cover starts at 390, so with its 14 bytes the mirror list starts at 404. The service
  // addresses follow the mirrors, and the records come last at 259 bytes each, which is why two of
  // them must end exactly at the end of the file.
  EXPECT_EQ(h.CoverOffset, 390);
  EXPECT_EQ(h.CoverSize, 14);
  EXPECT_EQ(h.MirrorsOffset, 404);
  EXPECT_EQ(h.ServiceUrlsOffset, h.MirrorsOffset + h.MirrorsSize);
  EXPECT_EQ(h.RecordsOffset + 2 * 259, static_cast<int32_t>(bytes.size()));
  // Text is stored with its length in front: the byte 9, then the nine letters of the file type.
  EXPECT_EQ(bytes.substr(0, 10), "\x09Mivo_List");

  // Emptying the list first ensures that the values checked below come from the file.
  BookListState().OpenBookList = {};
  ASSERT_TRUE(ReadBookListFile(root + "lib/a.mivo"));
  EXPECT_EQ(BookListState().OpenBookList.Header.ListId, 12);
  EXPECT_EQ(BookListState().OpenBookList.Header.Title, rtl::Gbk("高一英语"));
  EXPECT_EQ(BookListState().OpenBookList.Cover.size(), 14u);
  EXPECT_EQ(BookListState().OpenBookList.MirrorList[1], "[M2]http://m2/media/");
  EXPECT_EQ(BookListState().OpenBookList.ServiceUrls, DefaultServiceUrls());
  ASSERT_EQ(BookListState().OpenBookList.Records.size(), 2u);
  const TBookListRecord& r = BookListState().OpenBookList.Records[0];
  EXPECT_EQ(r.BookId, 0x454E000C);
  EXPECT_EQ(r.Name, rtl::Gbk("第一课"));
  EXPECT_EQ(r.Version, 45000.25);
  EXPECT_EQ(r.FileSize, 123456);
  EXPECT_EQ(r.FileName, "EN0012a.mivo");
  EXPECT_EQ(r.Added, 45001.5);
  EXPECT_EQ(r.Mode, 3);
  // Reading a list also records it as the last one opened: its path is kept, its id joins the
  // recent books, and the recent list is saved to disk.
  EXPECT_EQ(BookListState().OpenBookList.CurrentListPath, root + "lib/a.mivo");
  EXPECT_EQ(BookListState().LastOpenedListPath, root + "lib/a.mivo");
  EXPECT_TRUE(BookListState().LastOpenedBooks.HasBook(12));
  EXPECT_TRUE(rtl::FileExists(root + "Mybook/MyLatestBook.mivo"));

  // Writing what was just read must give identical bytes, so a field that the reader dropped or
  // changed would show here even without a check of its own.
  ASSERT_TRUE(WriteBookListFile(root + "lib/b.mivo"));
  EXPECT_EQ(Get("lib/b.mivo"), bytes);

  // A shorter list written over a longer one leaves nothing of the old behind.
  BookListState().OpenBookList.Records.resize(1);
  BookListState().OpenBookList.Cover.clear();
  ASSERT_TRUE(WriteBookListFile(root + "lib/b.mivo"));
  EXPECT_EQ(static_cast<int32_t>(Get("lib/b.mivo").size()), BookListState().OpenBookList.Header.RecordsOffset + 259);
  EXPECT_EQ(BookListState().OpenBookList.Header.CoverSize, 0);
  EXPECT_FALSE(rtl::FileExists(root + "lib/b.mivo.part"));
}

TEST_F(BookLists, SavesNeverWriteIntoTheOldFile) {
  // A second name keeps the old file in sight: a save that wrote into it would
  // change that name's bytes too. A save that writes a new file and renames it over
  // the old one leaves them whole, so a crash during a save never leaves half a list.
  FillOpenList();
  ASSERT_TRUE(WriteBookListFile(root + "lib/a.mivo"));
  TBookListClass recent;
  recent.AddBook("one", "/one", 1);
  recent.SaveToFile(root + "MyBook/recent.mivo");
  const std::string listBefore = Get("lib/a.mivo"), recentBefore = Get("MyBook/recent.mivo");
  ASSERT_EQ(::link((root + "lib/a.mivo").c_str(), (root + "lib/a.old").c_str()), 0);
  ASSERT_EQ(::link((root + "MyBook/recent.mivo").c_str(), (root + "MyBook/recent.old").c_str()), 0);

  BookListState().OpenBookList.Records.resize(1);
  ASSERT_TRUE(WriteBookListFile(root + "lib/a.mivo"));
  recent.AddBook("two", "/two", 2);
  recent.SaveToFile(root + "MyBook/recent.mivo");
  EXPECT_EQ(Get("lib/a.old"), listBefore);
  EXPECT_EQ(Get("MyBook/recent.old"), recentBefore);
  // The content must really differ, since a save that did nothing would also leave the second
  // names unchanged.
  EXPECT_NE(Get("lib/a.mivo"), listBefore);
  EXPECT_NE(Get("MyBook/recent.mivo"), recentBefore);
}

TEST_F(BookLists, TitleIsCutToWholeCharacters) {
  FillOpenList();
  // The title is 150 bytes long and ends in a GBK lead byte without its second byte. That half
  // character must be dropped, leaving 149.
  BookListState().OpenBookList.Header.Title = std::string(149, 'a') + "\xB0";
  ASSERT_TRUE(WriteBookListFile(root + "lib/a.mivo"));
  ASSERT_TRUE(ReadBookListFile(root + "lib/a.mivo"));
  EXPECT_EQ(BookListState().OpenBookList.Header.Title, std::string(149, 'a'));
}

TEST_F(BookLists, DamagedBinaryListsAreRefused) {
  FillOpenList();
  ASSERT_TRUE(WriteBookListFile(root + "lib/a.mivo"));
  const std::string good = Get("lib/a.mivo");
  // Each case is the good file with a single 32-bit header value replaced, so the refusal can only
  // stem from that value.
  auto patched = [&](size_t at, int32_t v) { return WithI32(good, at, v); };
  const int32_t coverAt = rtl::GetI32(good.data() + 314), recordsAt = rtl::GetI32(good.data() + 334),
                mirrorsAt = rtl::GetI32(good.data() + 338);
  using F = rtl::TReadFailure;
  // An offset outside the file is a bad value, an impossible count is a bad count, and a part that
  // starts inside the file but runs past its end is truncated. Three records, for example, need
  // 777 bytes where only 518 remain.
  struct Damage {
    std::string bytes;
    F failure;
    const char* part;  // the part the refusal names, at the offset the header gives it
    int64_t offset;
  };
  const Damage damaged[] = {
      {patched(330, 0x7FFFFFFF), F::BadCount, "book records", recordsAt},  // record count
      {patched(330, -1), F::BadCount, "book records", recordsAt},
      {patched(330, 3), F::Truncated, "book records", recordsAt},  // one record more than the file holds
      {patched(334, 1 << 30), F::BadValue, "book records", 1 << 30},  // records offset
      {patched(314, -4), F::BadValue, "cover", -4},                   // cover offset
      {patched(318, 1 << 30), F::Truncated, "cover", coverAt},        // cover size
      {patched(342, 100000), F::Truncated, "mirror list", mirrorsAt}, // mirror list size
      {patched(322, 1 << 30), F::BadValue, "service addresses", 1 << 30},
  };
  for (const Damage& d : damaged) {
    SCOPED_TRACE(d.part);
    // A non-zero id beforehand proves that a refused binary list leaves the open list empty, not
    // half filled or still holding the previous one.
    BookListState().OpenBookList.Header.ListId = 5;
    Put("lib/bad.mivo", d.bytes);
    const rtl::TReadResult read = ReadBookListFile(root + "lib/bad.mivo");
    EXPECT_EQ(read.What, d.failure);
    EXPECT_EQ(read.Structure, d.part);
    EXPECT_EQ(read.Offset, d.offset);
    EXPECT_EQ(BookListState().OpenBookList.Header.ListId, 0);
    EXPECT_EQ(BookListState().OpenBookList.Header.RecordCount, 0);
    EXPECT_TRUE(BookListState().OpenBookList.Records.empty());
  }
  EXPECT_FALSE(ReadBookListFile(root + "lib/missing.mivo"));
  // 200 bytes end inside the header, before the offset 390 where the cover would begin.
  Put("lib/short.mivo", good.substr(0, 200));
  EXPECT_FALSE(ReadBookListFile(root + "lib/short.mivo"));
}

// Every type line starts the list afresh, so lessons 1 and 2 are gone and only the two after the
// second type line remain. Each lesson id line opens a new record, and the lines after it fill
// that record.
TEST_F(BookLists, TextListsKeepWhatFollowsTheLastTypeLine) {
  Put("lib/t.mivo",
      "<File_LessonID>1\r\n"  // before any type line: ignored
      "<FileType>Mivo_List\r\n"
      "<File_LessonID>2\r\n"
      "<FILETYPE>MIVO_LIST\r\n"
      "junk line\r\n"
      "<File_LessonID>31\r\n"
      "<File_LessonName>" + std::string(210, 'n') + "\r\n"
      "<File_FileName>" + std::string(25, 'f') + "\r\n"
      "<File_LessonID>x\r\n"
      "<File_LessonName>second\r\n");
  ASSERT_TRUE(ReadBookListFile(root + "lib/t.mivo"));
  EXPECT_EQ(BookListState().OpenBookList.Header.FileType, "Mivo_List");
  // The text has no title line, so the title falls back to a fixed one.
  EXPECT_EQ(BookListState().OpenBookList.Header.Title, "My Book");
  EXPECT_EQ(BookListState().OpenBookList.Header.RecordCount, 2);
  ASSERT_EQ(BookListState().OpenBookList.Records.size(), 2u);
  EXPECT_EQ(BookListState().OpenBookList.Records[0].BookId, 31);
  // Overlong text is cut rather than refused: 210 letters become 200 here, and the 25 of the file
  // name become 20.
  EXPECT_EQ(BookListState().OpenBookList.Records[0].Name, std::string(200, 'n'));
  EXPECT_EQ(BookListState().OpenBookList.Records[0].FileName, std::string(20, 'f'));
  // An id that isn't a number becomes 0, and the record is kept.
  EXPECT_EQ(BookListState().OpenBookList.Records[1].BookId, 0);
  EXPECT_EQ(BookListState().OpenBookList.Records[1].Name, "second");
  EXPECT_EQ(BookListState().OpenBookList.ServiceUrls, DefaultServiceUrls());

  // Without a type line the open list stays as it was.
  Put("lib/u.mivo", "<File_LessonID>9\r\n");
  EXPECT_FALSE(ReadBookListText(root + "lib/u.mivo"));
  EXPECT_EQ(BookListState().OpenBookList.Records.size(), 2u);
}

TEST_F(BookLists, LessonRowsAndTheirJson) {
  Put("Lib/DefaultList.mivo",
      "<FileType>Mivo_List\r\n<File_LessonID>5\r\n<File_LessonName>" + rtl::Gbk("第一课") +
          "\r\n<File_FileName>a.mivo\r\n<File_LessonID>6\r\n<File_LessonName>Two\r\n");
  LessonState().BokInfos = std::make_unique<TBokInfosClass>();
  // Only lesson 6 is in the lesson store, while the list names 5 and 6, so one row stays without
  // study data and the other gets it.
  const int32_t index = LessonState().BokInfos->AddLesson(0);
  TLessonRecord& lesson = LessonState().BokInfos->GetLesson(index);
  lesson.LessonId = 6;
  lesson.Study.Points = 17;
  lesson.Study.AverageScore = 88;
  lesson.Study.LastStudied = DateTimeToTimeStamp(45000.5);
  lesson.BookVersion = 44000.0;

  // The pane marks a listed lesson it has with 0, the program with 1.
  ProgramState().Rules = TContentRules::BookPane;
  BuildLessonList(1, "");
  ProgramState().Rules = TContentRules::Program;
  ASSERT_EQ(BookListState().LessonRowCount, 2);
  EXPECT_EQ(BookListState().LessonRows[0].State, 255);
  EXPECT_EQ(BookListState().LessonRows[1].State, 0);

  BuildLessonList(1, "");
  // The rows hold their own copies of the study data, so they can be checked after the store is
  // gone. The lesson reference above is dangling from here on.
  LessonState().BokInfos.reset();
  ASSERT_EQ(BookListState().LessonRowCount, 2);
  EXPECT_EQ(BookListState().LessonRows[0].State, 255);
  EXPECT_EQ(BookListState().LessonRows[0].DirIndex, 0);
  EXPECT_EQ(BookListState().LessonRows[1].State, 1);
  EXPECT_EQ(BookListState().LessonRows[1].DirIndex, index);
  EXPECT_EQ(BookListState().LessonRows[1].Points, 17);
  EXPECT_EQ(BookListState().LessonRows[1].AverageScore, 88);
  // The date went through a time stamp and back, hence the comparison with a small tolerance.
  EXPECT_DOUBLE_EQ(BookListState().LessonRows[1].LastStudied, 45000.5);
  EXPECT_EQ(BookListState().LessonRows[1].BookVersion, 44000.0);
  EXPECT_EQ(UserSettings().DownloadMirror, DefaultMirrorEntry());

  std::string json;
  // Row numbers count from 1 here, while LessonRows is indexed from 0. State 255 is written as -1,
  // its value as a signed byte, and the GBK name comes out as Unicode escapes.
  LessonRowToJson(1, json);
  EXPECT_EQ(json,
            "{\"LessonID\":5,\"ListID\":0,\"LessonName\":\"\\u7b2c\\u4e00\\u8bfe\",\"FileName\":\"a.mivo\","
            "\"FileSize\":0,\"State\":-1,\"Free\":true}");
  LessonRowToJson(2, json);
  EXPECT_NE(json.find("\"State\":1,\"Free\":false"), std::string::npos);
  // With two rows, 0, 3 and -1 are all out of range and must empty the string left by the previous
  // call.
  for (int32_t row : {0, 3, -1}) {
    LessonRowToJson(row, json);
    EXPECT_EQ(json, "") << row;
  }
}

TEST_F(BookLists, CurrentListFallsBackToMyListThenTheDefault) {
  Put("Lib/DefaultList.mivo", "<FileType>Mivo_List\r\n<File_LessonID>1\r\n");
  Put("Lib/MyList.mivo", "<FileType>Mivo_List\r\n<File_LessonID>2\r\n");
  Put("Lib/CurrentList.mivo", "not a list");
  // Source 0 tries the current list, which is unreadable here, and so falls to MyList with lesson
  // 2. Source 2 reads the named file and goes to the default list if it is missing. An unknown
  // source such as 7 ignores the file name and uses the default.
  struct Case {
    int source;
    std::string fileName;
    int32_t firstId;
  } cases[] = {
      {0, "", 2},
      {2, root + "Lib/missing.mivo", 1},
      {2, root + "Lib/MyList.mivo", 2},
      {7, root + "Lib/MyList.mivo", 1},
  };
  for (const auto& c : cases) {
    BuildLessonList(c.source, c.fileName);
    ASSERT_EQ(BookListState().LessonRowCount, 1);
    EXPECT_EQ(BookListState().LessonRows[0].LessonId, c.firstId) << c.source << " " << c.fileName;
  }
  rtl::DeleteFile(root + "Lib/MyList.mivo");
  BuildLessonList(0, "");
  EXPECT_EQ(BookListState().LessonRows[0].LessonId, 1);
}

TEST_F(BookLists, TheFirstLessonListReadsTheDefaultListAnewWhenItWasReplacedAfterTheStart) {
  const std::string defaultList = root + "lib/DefaultList.mivo";
  FillOpenList();
  ASSERT_TRUE(WriteBookListFile(defaultList));
  // Written well before the start, as the installed list is.
  std::filesystem::last_write_time(defaultList, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  InitBookLists();
  ASSERT_EQ(BookListState().DefaultListId, 12);

  // An update replaces the list before the window's first lesson list.
  BookListState().OpenBookList.Records = {Record(5, "Five", "f.mivo")};
  ASSERT_TRUE(WriteBookListFile(defaultList));
  // With the records in memory cleared, lesson 5 can only come from the replaced file. A build
  // that relied on what was loaded at the start would not show it.
  BookListState().OpenBookList.Records.clear();
  BuildLessonList(0, "");
  ASSERT_EQ(BookListState().LessonRowCount, 1);
  EXPECT_EQ(BookListState().LessonRows[0].LessonId, 5);
}

TEST_F(BookLists, WordBookOfTheWrongSizeIsDeletedBeforeImport) {
  ASSERT_TRUE(LoadWordRecords());
  rtl::TByteWriter book;  // one word with its sound
  // Ten 32-bit numbers take 40 bytes, so the text starts at 40 and is 9 bytes long, and the sound
  // starts at 49 with 2 bytes. These are the values 40, 9, 49 and 2 in the header, and the whole
  // file is 51 bytes.
  book.I32(1).I32(40).I32(9).I32(0).I32(1).I32(0).I32(1).I32(2).I32(49).I32(2).Bytes("w\r\nm\r\nc\r\n").Bytes("SS");
  Put("Temp/Word0007.mivo", book.Data());
  // The list id selects the file: 7 leads to Word0007.mivo.
  BookListState().OpenBookList.Header.ListId = 7;
  BookListState().OpenBookList.Header.WordBookSize = static_cast<int32_t>(book.Size());
  CheckWordBookFile();
  EXPECT_TRUE(BookListState().OpenBookList.WordBookActive);
  EXPECT_EQ(WordState().WordRecords.size(), 1u);

  // The file is the same as before; only the size the list expects changes, from 51 to 5. The
  // mismatch alone must switch the word book off and delete the file.
  BookListState().OpenBookList.Header.WordBookSize = 5;
  CheckWordBookFile();
  EXPECT_FALSE(BookListState().OpenBookList.WordBookActive);
  EXPECT_FALSE(rtl::FileExists(root + "Temp/Word0007.mivo"));
}

}  // namespace

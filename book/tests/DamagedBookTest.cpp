// Damaged book files: cut short at every structure, or with counts and offsets
// that point beyond the file. Each is refused with a reason, the structure and its
// offset, and the caller's message; none crashes or reads outside the file.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "BookTestFolder.h"
#include "book/BookFile.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "rtl/Streams.h"
#include "study/StudyState.h"
#include "testing/CapturedLog.h"

using namespace vizu;

namespace {

void PutI32At(std::string& bytes, int64_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
void PutI16At(std::string& bytes, int64_t at, int16_t v) { std::memcpy(bytes.data() + at, &v, 2); }

class DamagedBookTest : public BookFolderTest {
 protected:
  void SetUp() override {
    BookFolderTest::SetUp();
    folder.AddBook("sample.mivo", fixtures::SampleBook());
    ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("sample.mivo"), good));
    ASSERT_TRUE(book.Open(folder.Path("sample.mivo")));
    directoryEnd = book.SpeedMarksOffset + 4 * book.SpeedMarkCount + 20 + 200 + 324 * 3;
  }

  // Where lesson j's data ends: where the next lesson's begins, or the file's end.
  int64_t LessonEnd(size_t j) const {
    return j + 1 < book.Entries.size() ? book.Entries[j + 1].SentencesOffset : static_cast<int64_t>(good.size());
  }
  int64_t ExtrasStart() const {
    const TLessonEntry& e = book.Entries[0];
    rtl::TStringList list;
    const_cast<TBookFileReader&>(book).ReadStringList(e.StringsOffset, list);
    return e.StringsOffset + static_cast<int64_t>(list.Text().size()) + 4;
  }
  int64_t Chunk(const char* tag) const { return static_cast<int64_t>(good.find(tag, static_cast<size_t>(ExtrasStart()))); }

  // The book's directory (false when refused) and then each lesson's load.
  int Register(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(rtl::WriteFileBytes(folder.Path(name), bytes));
    const int index = folder.AddFile(folder.Path(name));
    registered[index] = folder.Path(name);
    return index;
  }
  // Loads lesson j of the book whose lessons start at first, as the program does:
  // the loader itself shows nothing, its caller the one box.
  TBookReadResult LoadLesson(int first, int j) {
    StudyState().CurLessonIndex = first + j;
    size_t boxes = services.Boxes.size();
    TBookReadResult result = LoadLessonData(StudyState().CurLessonIndex);
    EXPECT_EQ(services.Boxes.size(), boxes);
    EXPECT_EQ(ReportLessonLoad(result, StudyState().CurLessonIndex), result.Ok());
    if (!result) {
      // One notice: the load failed, in which file, and what is wrong with it.
      EXPECT_EQ(services.Boxes.size(), boxes + 1);
      EXPECT_EQ(LastBox(), rtl::Gbk("无法打开数据文件") + "\r\n" + registered[LessonState().BokInfos->GetBookFileIndex(first)] +
                               "\r\n" + BookFileErrorText(result.What));
    } else {
      FreeLessonData(StudyState().CurLessonIndex);
    }
    return result;
  }

  std::string good;
  std::map<int, std::string> registered;  // the files Register listed, by book index
  TBookFileReader book;
  int64_t directoryEnd = 0;
};

}  // namespace

TEST_F(DamagedBookTest, CutAtEveryBoundary) {
  std::set<int64_t> cuts = {0, 3, 4, 8, 43, 44, book.BookDataOffset - 1, book.BookDataOffset,
                            book.BookDataOffset + 511, book.BookDataOffset + 512, book.SpeedMarksOffset,
                            book.SpeedMarksOffset + 600, directoryEnd - 324 * 3 - 220, directoryEnd - 324 * 3 - 200,
                            directoryEnd - 324 * 3 - 100, directoryEnd - 324 * 3, directoryEnd - 324, directoryEnd - 1};
  for (const TLessonEntry& e : book.Entries) {
    int64_t sentencesEnd = e.SentencesOffset + int64_t{e.SentenceCount} * 148;
    for (int64_t at : {int64_t{e.SentencesOffset}, int64_t{e.SentencesOffset} + 148, sentencesEnd, sentencesEnd + 14,
                       sentencesEnd + 14 + 74, sentencesEnd + 14 + 3 * 74 + 60, int64_t{e.StringsOffset},
                       int64_t{e.StringsOffset} + 5, int64_t{e.RoleNamesOffset}, int64_t{e.RoleNamesOffset} + 4,
                       int64_t{e.PictureTableOffset}, int64_t{e.PictureTableOffset} + 12})
      cuts.insert(at);
  }
  for (const char* tag : {"SEEX", "SEEN", "SEPA", "NPWD", "TMQU", "PNMA"}) {
    cuts.insert(Chunk(tag));
    cuts.insert(Chunk(tag) + 12);
    cuts.insert(Chunk(tag) + 20);
  }
  for (int k = 0; k < 2; ++k) {
    TPictureTableEntry p;
    std::memcpy(&p, good.data() + book.Entries[0].PictureTableOffset + 12 * k, 12);
    cuts.insert(p.Offset);
    cuts.insert(p.Offset + p.Size / 2);
    cuts.insert(p.Offset + p.Size - 1);
  }

  cuts.erase(cuts.lower_bound(static_cast<int64_t>(good.size())), cuts.end());
  // Why the reader refused, per structure: the directory and the lessons' data.
  std::map<TBookFileError, int> directoryRefused, lessonRefused;
  int files = 0;
  for (int64_t cut : cuts) {
    ASSERT_GE(cut, 0);
    SCOPED_TRACE("cut at " + std::to_string(cut));
    int index = Register("cut" + std::to_string(++files) + ".mivo", good.substr(0, static_cast<size_t>(cut)));
    int first = LessonState().BokInfos->Count + 1;
    const TBookReadResult directory = ReadBookDirectory(index);
    EXPECT_EQ(directory.Ok(), cut >= directoryEnd);
    EXPECT_EQ(LessonState().BokInfos->Count >= first, cut >= directoryEnd);
    if (!directory) {
      // Without its book data the file is no book file; with it, the rest is cut short.
      EXPECT_EQ(directory.What, cut < book.BookDataOffset ? TBookFileError::NotBookFile : TBookFileError::Truncated);
      ++directoryRefused[directory.What];
      continue;
    }
    for (size_t j = 0; j < book.Entries.size(); ++j) {
      const TBookReadResult loaded = LoadLesson(first, static_cast<int>(j));
      if (!loaded) {
        // The directory is whole, so every refusal is the file's end: a structure cut
        // short starts inside what is left, one the cut removed whole is named at the
        // offset the lesson entry gives, beyond the end.
        SCOPED_TRACE("lesson " + std::to_string(j + 1) + ": " + Describe(loaded));
        EXPECT_EQ(loaded.What, TBookFileError::Truncated);
        ++lessonRefused[loaded.What];
      }
      if (cut >= LessonEnd(j)) {
        EXPECT_TRUE(loaded.Ok()) << "lesson " << j + 1;
      } else if (cut <= LessonEnd(j) - 4) {
        EXPECT_FALSE(loaded.Ok()) << "lesson " << j + 1;
      }
    }
  }
  // Both kinds of refusal happened, each for the reason the cut gives.
  EXPECT_GT(directoryRefused[TBookFileError::NotBookFile], 0);
  EXPECT_GT(directoryRefused[TBookFileError::Truncated], 0);
  EXPECT_GT(lessonRefused[TBookFileError::Truncated], 0);
}

TEST_F(DamagedBookTest, ACutInsideALessonIsReportedAsCutShort) {
  const TLessonEntry& e = book.Entries[0];
  // The file ends where a structure before the named one ends whole: behind the
  // extras' last chunk, behind the role names' first zero byte, inside the first
  // lesson's pictures (for the second lesson).
  struct Cut {
    const char* structure;
    size_t lesson;
    int64_t at, offset;
  };
  const Cut cuts[] = {{"role names", 0, e.RoleNamesOffset - 4, e.RoleNamesOffset},
                      {"picture table", 0, e.PictureTableOffset - 3, e.PictureTableOffset},
                      {"sentence records", 1, book.Entries[1].SentencesOffset - 1, book.Entries[1].SentencesOffset}};
  int n = 0;
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.structure);
    int first = LessonState().BokInfos->Count + 1;
    ASSERT_TRUE(ReadBookDirectory(Register("short" + std::to_string(++n) + ".mivo", good.substr(0, c.at))));
    const TBookReadResult loaded = LoadLesson(first, static_cast<int>(c.lesson));
    EXPECT_EQ(loaded.What, TBookFileError::Truncated);
    EXPECT_EQ(loaded.Structure, c.structure);
    EXPECT_EQ(loaded.Offset, c.offset);
  }
}

TEST_F(DamagedBookTest, CountsAndOffsetsBeyondTheFile) {
  const int64_t b = book.BookDataOffset;
  const int64_t entry = directoryEnd - 324 * 3;
  const int64_t sentencesEnd = book.Entries[0].SentencesOffset + 5 * 148;
  const int64_t table = book.Entries[0].PictureTableOffset;
  const int64_t size = static_cast<int64_t>(good.size());
  const int64_t sentences = book.Entries[0].SentencesOffset;
  int16_t items = 0, groups = 0;
  std::memcpy(&items, good.data() + sentencesEnd, 2);
  std::memcpy(&groups, good.data() + sentencesEnd + 2, 2);
  const int64_t marks = sentencesEnd + 14 + items * 74 + groups * 60;
  TPictureTableEntry picture;
  std::memcpy(&picture, good.data() + table, 12);
  struct Damage {
    const char* what;
    std::function<void(std::string&)> apply;
    bool directory;  // refused already when the directory is read
    TBookFileError error;
    const char* structure;  // the structure the refusal names, and where it lies
    int64_t offset;
  };
  const Damage damages[] = {
      {"RIFF length huge", [&](std::string& s) { PutI32At(s, 4, 0x7FFFFFF0); }, true, TBookFileError::NotBookFile, "book data", int64_t{0x7FFFFFF0} + 8},
      {"RIFF length negative", [&](std::string& s) { PutI32At(s, 4, -100); }, true, TBookFileError::NotBookFile, "RIFF header", 0},
      {"speed marks huge", [&](std::string& s) { PutI32At(s, b + 512, 0x7FFFFFFF); }, true, TBookFileError::Truncated, "speed marks", b + 516},
      {"speed marks negative", [&](std::string& s) { PutI32At(s, b + 512, -1); }, true, TBookFileError::BadCount, "speed-mark count", b + 512},
      {"lesson count huge", [&](std::string& s) { PutI32At(s, entry - 200, 0x7FFFFFFF); }, true, TBookFileError::Truncated, "lesson entries", entry},
      {"sentence count 65535", [&](std::string& s) { PutI16At(s, entry + 4, -1); }, false, TBookFileError::BadCount, "sentence records", sentences},
      {"sentences offset huge", [&](std::string& s) { PutI32At(s, entry + 8, 0x7FFFFFFF); }, false, TBookFileError::BadOffset, "sentence records", 0x7FFFFFFF},
      {"sentences offset negative", [&](std::string& s) { PutI32At(s, entry + 8, -8); }, false, TBookFileError::BadOffset, "sentence records", -8},
      {"exercise items 32767", [&](std::string& s) { PutI16At(s, sentencesEnd, 32767); }, false, TBookFileError::BadCount, "exercise header", sentencesEnd},
      {"exercise groups negative", [&](std::string& s) { PutI16At(s, sentencesEnd + 2, -3); }, false, TBookFileError::BadCount, "exercise header", sentencesEnd},
      {"exercise marks 2000 past the end", [&](std::string& s) { PutI16At(s, sentencesEnd + 4, 2000); }, false, TBookFileError::Truncated, "exercise marks", marks},
      {"strings offset past the end", [&](std::string& s) { PutI32At(s, entry + 12, static_cast<int32_t>(size + 10)); }, false, TBookFileError::BadOffset, "lesson strings", size + 10},
      {"SEEX count 100000", [&](std::string& s) { PutI32At(s, Chunk("SEEX") + 4, 100000); }, false, TBookFileError::BadCount, "SEEX chunk", Chunk("SEEX")},
      {"SEPA count 2001", [&](std::string& s) { PutI32At(s, Chunk("SEPA") + 4, 2001); }, false, TBookFileError::BadCount, "SEPA chunk", Chunk("SEPA")},
      {"TMQU count huge", [&](std::string& s) { PutI32At(s, Chunk("TMQU") + 4, 0x7FFFFFFF); }, false, TBookFileError::Truncated, "TMQU chunk", Chunk("TMQU")},
      {"TMQU text huge", [&](std::string& s) { PutI32At(s, Chunk("TMQU") + 8, 0x7FFFFFFF); }, false, TBookFileError::Truncated, "TMQU chunk", Chunk("TMQU")},
      {"PNMA count huge", [&](std::string& s) { PutI32At(s, Chunk("PNMA") + 4, 0x7FFFFFFF); }, false, TBookFileError::Truncated, "PNMA chunk", Chunk("PNMA")},
      {"PNMA links huge", [&](std::string& s) { PutI32At(s, Chunk("PNMA") + 8, 0x7FFFFFFF); }, false, TBookFileError::Truncated, "PNMA chunk", Chunk("PNMA")},
      {"PNMA payload huge", [&](std::string& s) { PutI32At(s, Chunk("PNMA") + 12 + 20, 0x7FFFFFFF); }, false, TBookFileError::Truncated, "PNMA chunk", Chunk("PNMA")},
      {"PNMA payload negative", [&](std::string& s) { PutI32At(s, Chunk("PNMA") + 12 + 20, -5); }, false, TBookFileError::BadCount, "PNMA chunk", Chunk("PNMA")},
      {"role names offset negative", [&](std::string& s) { PutI32At(s, entry + 16, -1); }, false, TBookFileError::BadOffset, "role names", -1},
      {"picture count 255", [&](std::string& s) { s[static_cast<size_t>(entry + 6)] = '\xFF'; }, false, TBookFileError::Truncated, "picture table", table},
      {"picture table offset huge", [&](std::string& s) { PutI32At(s, entry + 20, 0x7FFFFFFF); }, false, TBookFileError::BadOffset, "picture table", 0x7FFFFFFF},
      {"picture offset huge", [&](std::string& s) { PutI32At(s, table + 4, 0x7FFFFFFF); }, false, TBookFileError::BadOffset, "picture 1", 0x7FFFFFFF},
      {"picture size huge", [&](std::string& s) { PutI32At(s, table + 8, 0x7FFFFFFF); }, false, TBookFileError::Truncated, "picture 1", picture.Offset},
      {"picture size negative", [&](std::string& s) { PutI32At(s, table + 8, -1); }, false, TBookFileError::BadOffset, "picture 1", picture.Offset},
      {"picture not a JPEG", [&](std::string& s) { PutI32At(s, table + 4, 0); }, false, TBookFileError::BadPicture, "picture 1", 0},
  };
  int n = 0;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = good;
    d.apply(bytes);
    int index = Register("damaged" + std::to_string(++n) + ".mivo", bytes);
    int first = LessonState().BokInfos->Count + 1;
    const TBookReadResult directory = ReadBookDirectory(index);
    const TBookReadResult result = d.directory ? directory : LoadLesson(first, 0);
    EXPECT_EQ(directory.Ok(), !d.directory);
    EXPECT_EQ(result.What, d.error);
    EXPECT_EQ(result.Structure, d.structure);
    EXPECT_EQ(result.Offset, d.offset);
  }
}

TEST_F(DamagedBookTest, ContentPackageIsRecognised) {
  std::string package = "MIVOPKG1" + std::string(100, 'x') + std::string(10, '*') + std::string(4000, '\x01');
  int index = Register("package.mivo", package);
  const TBookReadResult directory = ReadBookDirectory(index);
  EXPECT_EQ(directory.What, TBookFileError::ContentPackage);
  EXPECT_FALSE(BookFileErrorText(directory.What).empty());
  EXPECT_TRUE(IsContentPackage(folder.Path("package.mivo")));
  EXPECT_FALSE(IsContentPackage(folder.Path("sample.mivo")));

  // A listed lesson whose file was replaced by a package is refused with that text.
  int good = folder.AddBook("later.mivo", fixtures::SampleBook());
  int first = LessonState().BokInfos->Count + 1;
  ASSERT_TRUE(ReadBookDirectory(good));
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("later.mivo"), package));
  StudyState().CurLessonIndex = first;
  const size_t boxes = services.Boxes.size();
  const TBookReadResult load = LoadLessonData(first);
  EXPECT_EQ(load.What, TBookFileError::ContentPackage);
  EXPECT_EQ(services.Boxes.size(), boxes);
  EXPECT_FALSE(ReportLessonLoad(load, first));
  EXPECT_EQ(services.Boxes.size(), boxes + 1);
  EXPECT_EQ(LastBox(), BookFileErrorText(TBookFileError::ContentPackage) + "\r\n" + folder.Path("later.mivo"));
}

// Staff in debug mode follow a load's stages in the log: a box for each would stop the
// program four times over.
TEST_F(DamagedBookTest, ALoadInDebugModeWritesItsStagesToTheLogWithoutABox) {
  int first = LessonState().BokInfos->Count + 1;
  ASSERT_TRUE(ReadBookDirectory(folder.AddFile(folder.Path("sample.mivo"))));
  StudyState().CurLessonIndex = first;
  StudyState().DebugMode = true;
  standin::TCapturedLog log;
  const size_t boxes = services.Boxes.size();
  EXPECT_TRUE(ReportLessonLoad(LoadLessonData(first), first));
  StudyState().DebugMode = false;
  EXPECT_EQ(services.Boxes.size(), boxes);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"sentences ok", "Exercise ok", "strings ok", "En ok"}));
  FreeLessonData(first);
}

TEST_F(DamagedBookTest, ARefusedLessonLeavesTheOpenOneAsItWas) {
  int first = LessonState().BokInfos->Count + 1;
  ASSERT_TRUE(ReadBookDirectory(folder.AddFile(folder.Path("sample.mivo"))));
  StudyState().CurLessonIndex = first;
  ASSERT_TRUE(LoadLessonData(first));
  const auto open = [] {
    return std::tuple{LessonState().SentenceExercises().Header.Count,
                      LessonState().SentenceExtras.Header.Count,
                      LessonState().LessonSections.Header.Count,
                      LessonState().PageWidth.Size,
                      LessonState().TmquTexts.Lines(),
                      LessonState().PictureItems.Items.size(),
                      LessonState().LessonStrings.Lines(),
                      LessonState().RoleNames.Lines(),
                      int{LessonState().ExerciseCounts.ItemCount()}};
  };
  const auto before = open();
  ASSERT_EQ(std::get<3>(before), 600);  // the extras of the sample's first lesson are in

  // The lesson again, with another page width in its extras, which read well, and a
  // picture that lies outside the file.
  std::string bytes = good;
  PutI32At(bytes, Chunk("NPWD") + 8, 700);
  PutI32At(bytes, book.Entries[0].PictureTableOffset + 4, 0x7FFFFFFF);
  int damaged = LessonState().BokInfos->Count + 1;
  ASSERT_TRUE(ReadBookDirectory(Register("late.mivo", bytes)));
  EXPECT_EQ(LoadLessonData(damaged).What, TBookFileError::BadOffset);
  EXPECT_EQ(open(), before);
  FreeLessonData(first);
}

// The extras lie where the lesson's texts end as a list loading them counts them, each
// line with CR LF. A last line stored with a lone LF, or with no end at all (zeros in
// place of its CR LF), still finds them where its CR LF would have put them.
TEST_F(DamagedBookTest, ExtrasLieWhereTheTextsEndAsTheirLinesAreCounted) {
  const int64_t end = ExtrasStart() - 4;  // behind the last line's CR LF
  ASSERT_EQ(good.substr(static_cast<size_t>(end) - 2, 3), std::string("\r\n\0", 3));
  for (const char* last : {"\n", ""}) {
    std::string bytes = good;
    bytes.replace(static_cast<size_t>(end) - 2, 2, last + std::string(2 - std::strlen(last), '\0'));
    const int first = LessonState().BokInfos->Count + 1;
    ASSERT_TRUE(ReadBookDirectory(Register("ends" + std::to_string(first) + ".mivo", bytes)));
    StudyState().CurLessonIndex = first;
    ASSERT_TRUE(LoadLessonData(first));
    EXPECT_EQ(LessonState().PageWidth.Size, 600) << std::strlen(last);  // the extras are in
    EXPECT_EQ(LessonState().LessonStrings.Lines(), fixtures::SampleBook().Lessons[0].Strings.Lines());
    FreeLessonData(first);
  }
}

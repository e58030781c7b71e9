// The learner's files shared by the program and an e-book pane working in one folder:
// each save holds the lock, reads the file again and puts in only what its writer
// changed, so lessons, areas, the recent-lesson list and word records of the other
// stay; each writer keeps the word record size the file has.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "BookFixtures.h"
#include "book/BokInfos.h"
#include "book/BookStartup.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/Immutable.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

uint16_t U16At(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// One program of the learner with owners of its own over the shared folder.
struct TLearnerProgram {
  TProgramState program;
  TUserSettings settings;
  TBookWavState books;
  std::unique_ptr<TLessonState> lesson = std::make_unique<TLessonState>();
  TStudyState study;
  std::unique_ptr<TStudyRecordState> record = std::make_unique<TStudyRecordState>();
  TWordState words;
  TClientSettings client;
  TBookListState lists;

  struct TActing {
    explicit TActing(TLearnerProgram& w)
        : p(w.program), s(w.settings), b(w.books), l(*w.lesson), st(w.study), r(*w.record), wo(w.words),
          c(w.client), li(w.lists) {}
    rtl::TInstallScope<TProgramState> p;
    rtl::TInstallScope<TUserSettings> s;
    rtl::TInstallScope<TBookWavState> b;
    rtl::TInstallScope<TLessonState> l;
    rtl::TInstallScope<TStudyState> st;
    rtl::TInstallScope<TStudyRecordState> r;
    rtl::TInstallScope<TWordState> wo;
    rtl::TInstallScope<TClientSettings> c;
    rtl::TInstallScope<TBookListState> li;
  };

  // Starts over the folder with these book files: directory, study record, word records.
  void Start(const std::string& root, TContentRules rules, const std::vector<std::string>& bookFiles) {
    TActing acting(*this);
    ProgramState().Rules = rules;
    InitProgramFolders(root);
    LoadUserSettings();
    BookWavState().WavFileNames.Clear();
    for (const auto& f : bookFiles) BookWavState().WavFileNames.Add(f);
    InitLessonDirectory();
    for (int i = 0; i < static_cast<int>(bookFiles.size()); ++i) ASSERT_TRUE(ReadBookDirectory(i));
    ReadStudyRecord(ProgramState().UserFilePrefix + ".EHR");
    ASSERT_TRUE(LoadWordRecords());
  }
  // Opens the lesson of the id, studies it (score and points) and saves.
  void StudyAndSave(int32_t lessonId, uint8_t score) {
    TActing acting(*this);
    const int32_t k = LessonState().BokInfos->FindLesson(lessonId);
    ASSERT_GT(k, 0) << lessonId;
    StudyState().CurLessonIndex = k;
    ASSERT_TRUE(LoadLessonData(k));
    ASSERT_TRUE(LoadLessonStudy());
    StudyRecordState().SentenceEntries[0].Score = score;
    LessonState().BokInfos->GetStudyBlock(k).Points = score;
    SaveStudyRecord();
  }
};

// What the record file holds: each lesson's first block, its area's first score, and
// the recent list as lesson ids.
struct TRecordFile {
  explicit TRecordFile(const std::string& path) { rtl::ReadFileBytes(path, bytes); }
  const TStudyBlock* Block(int32_t id) const {
    for (int p = 0; p < kStudySlots; ++p) {
      const auto* b = reinterpret_cast<const TStudyBlock*>(bytes.data() + kStudySlotsOffset + p * 52);
      if (b->LessonId == id && b->AreaOffset != 0) return b;
    }
    return nullptr;
  }
  int FirstScore(int32_t id) const {
    const TStudyBlock* b = Block(id);
    return b ? static_cast<uint8_t>(bytes[static_cast<size_t>(b->AreaOffset) + 28]) : -1;
  }
  std::vector<int32_t> Recent() const {
    std::vector<int32_t> ids;
    for (int i = 0; i < kStudySlots; ++i) {
      const uint16_t n = U16At(bytes, static_cast<size_t>(kStudyHeaderSize + 2 * i));
      if (n == 0) break;
      ids.push_back(rtl::GetI32(bytes.data() + kStudySlotsOffset + (n - 1) * 52));
    }
    return ids;
  }
  std::string bytes;
};

class SharedLearnerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = folder.Path() + "/";
    rtl::ForceDirectories(root + "User");
    TBookContent a = fixtures::SampleBook();
    a.Lessons[0].Entry.LessonId = 100;
    a.Lessons[1].Entry.LessonId = 101;
    TBookContent b = fixtures::SampleBook();
    b.Lessons[0].Entry.LessonId = 300;
    b.Lessons[1].Entry.LessonId = 301;
    b.Lessons[2].Entry.LessonId = 302;
    std::string error;
    ASSERT_TRUE(WriteBookFile(root + "a.mivo", a, &error)) << error;
    ASSERT_TRUE(WriteBookFile(root + "b.mivo", b, &error)) << error;
  }
  rtl::TManualServices services;
  standin::TTempFolder folder;
  std::string root;
};

}  // namespace

// The program studies lesson 100; the pane studies 101 and lesson 300 of a book the
// program does not have. Whichever saves first, every lesson's block and area and the
// recent list of all three stay.
TEST_F(SharedLearnerFilesTest, InterleavedSavesKeepBothWritersLessons) {
  for (bool programFirst : {true, false}) {
    SCOPED_TRACE(programFirst ? "the program saves first" : "the pane saves first");
    rtl::DeleteFile(root + "User/user.EHR");
    TLearnerProgram program, pane;
    program.Start(root, TContentRules::Program, {root + "a.mivo"});
    pane.Start(root, TContentRules::BookPane, {root + "a.mivo", root + "b.mivo"});
    if (programFirst) {
      program.StudyAndSave(100, 11);
      pane.StudyAndSave(101, 22);
      pane.StudyAndSave(300, 33);
      program.StudyAndSave(100, 12);
    } else {
      pane.StudyAndSave(101, 22);
      program.StudyAndSave(100, 11);
      pane.StudyAndSave(300, 33);
      program.StudyAndSave(100, 12);
    }
    TRecordFile file(root + "User/user.EHR");
    for (auto [id, score] : {std::pair{100, 12}, std::pair{101, 22}, std::pair{300, 33}}) {
      ASSERT_NE(file.Block(id), nullptr) << id;
      EXPECT_EQ(int{file.Block(id)->Points}, score) << id;
      EXPECT_EQ(file.FirstScore(id), score) << id;
    }
    EXPECT_EQ(file.Recent(), (std::vector<int32_t>{101, 300, 100}));
    EXPECT_EQ(ModeOf(root + "User/user.EHR"), 0600u) << "the learner's alone";

    // Each program reads its own lessons back from the file the other wrote last.
    TLearnerProgram again;
    again.Start(root, TContentRules::BookPane, {root + "a.mivo", root + "b.mivo"});
    TLearnerProgram::TActing acting(again);
    for (int32_t id : {100, 101, 300})
      EXPECT_NE(int32_t{LessonState().BokInfos->GetStudyBlock(LessonState().BokInfos->FindLesson(id)).AreaOffset}, 0)
          << id;
  }
}

// Studying the lesson of block 3 when the recent list is 5, 3, 7 moves it to the end.
TEST_F(SharedLearnerFilesTest, TheStudiedLessonGoesToTheEndOfTheRecentList) {
  TLearnerProgram program;
  program.Start(root, TContentRules::Program, {root + "a.mivo"});
  {
    auto f = rtl::TFileStream::TryOpen(root + "User/user.EHR", rtl::TFileMode::OpenReadWrite);
    ASSERT_TRUE(f);
    const std::string recent("\x05\0\x03\0\x07\0\0\0", 8);
    f->SetPosition(kStudyHeaderSize);
    f->Write(recent);
    std::string block(52, '\0');
    rtl::PutI32(block.data(), 101);  // lesson 101's block is block 3
    block[9] = static_cast<char>(3000 & 0xFF);
    block[10] = static_cast<char>(3000 >> 8);
    rtl::PutI32(block.data() + 11, static_cast<int32_t>(kStudyRecordNewSize));
    f->SetPosition(kStudySlotsOffset + 2 * 52);
    f->Write(block);
  }
  program.Start(root, TContentRules::Program, {root + "a.mivo"});
  program.StudyAndSave(101, 9);
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(root + "User/user.EHR", bytes));
  std::vector<int> recent;
  for (int i = 0; i < 4; ++i) recent.push_back(U16At(bytes, static_cast<size_t>(kStudyHeaderSize + 2 * i)));
  EXPECT_EQ(recent, (std::vector<int>{5, 7, 3, 0}));
}

// The word records keep the size the file has; a file a writer starts has the
// writer's own: the pane's 27 bytes only in its temporary work folder.
TEST_F(SharedLearnerFilesTest, WordRecordsKeepTheFilesRecordSize) {
  struct Case {
    const char* what;
    TContentRules rules;
    bool tempFolder;
    size_t existing;  // 0: no file
    size_t written;
  } cases[] = {
      {"the program's new file", TContentRules::Program, false, 0, 23},
      {"the pane's new file in the shared folder", TContentRules::BookPane, false, 0, 23},
      {"the pane's new file in its own folder", TContentRules::BookPane, true, 0, 27},
      {"the pane keeps a 23-byte file", TContentRules::BookPane, true, 23, 23},
      {"the program keeps a 27-byte file", TContentRules::Program, false, 27, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rtl::DeleteFile(root + "User/user.whr");
    if (c.existing) {
      TWordRecord other{5, 1, 4, 1, 30, 0, "zebra"};
      rtl::TByteWriter w;
      w.I32(1).Bytes(other.Pack(c.existing));
      ASSERT_TRUE(rtl::WriteFileBytes(root + "User/user.whr", w.Data()));
    }
    TLearnerProgram writer;
    writer.program.TempWorkFolder = c.tempFolder;
    writer.Start(root, c.rules, {root + "a.mivo"});
    TLearnerProgram::TActing acting(writer);
    WordState().WordRecords.push_back(TWordRecord{7, 2, 1, 1, 0, 0, "international"});
    SaveWordRecords();
    const int64_t count = c.existing ? 2 : 1;
    EXPECT_EQ(rtl::FileSize(root + "User/user.whr"), 4 + count * static_cast<int64_t>(c.written));
    EXPECT_EQ(ModeOf(root + "User/user.whr"), 0600u) << "the learner's alone";
    ASSERT_TRUE(LoadWordRecords());
    ASSERT_EQ(WordState().WordRecords.size(), static_cast<size_t>(count));
    EXPECT_EQ(WordState().WordRecords[0].Word, "internation");  // the first 11 characters
    if (c.existing) {
      EXPECT_EQ(WordState().WordRecords[1].Counter1, 30);
    }
  }
}

// A pane in the host's folder probes it first: one it cannot write gets no content
// set up (no study record made); one it can gets the record and its directory.
TEST_F(SharedLearnerFilesTest, APaneSetsUpItsContentOnlyWhereItCanWrite) {
  ASSERT_TRUE(rtl::ForceDirectories(root + "lib"));
  ASSERT_TRUE(rtl::ForceDirectories(root + "temp"));
  ASSERT_TRUE(rtl::WriteFileBytes(root + "lib/DefaultTitle.mivo", "title"));
  ASSERT_TRUE(rtl::CopyFile(root + "a.mivo", root + "lib/Default.mivo", false));
  {
    standin::TImmutable locked(root + "temp");
    if (!locked.Ok()) GTEST_SKIP() << "the file system cannot lock a folder";
    TLearnerProgram pane;
    TLearnerProgram::TActing acting(pane);
    EXPECT_FALSE(InitPaneState(root, root));
    EXPECT_TRUE(ProgramState().WorkFolderReadOnly);
    InitBookContent();
    EXPECT_FALSE(rtl::FileExists(root + "User/user.EHR"));
  }
  TLearnerProgram pane;
  TLearnerProgram::TActing acting(pane);
  ASSERT_TRUE(InitPaneState(root, root));
  InitBookContent();
  EXPECT_TRUE(rtl::FileExists(root + "User/user.EHR"));
  EXPECT_EQ(BookWavState().WavFileNames.Names(), (rtl::TStringList{root + "lib/Default.mivo"}));
  EXPECT_GT(LessonState().BokInfos->FindLesson(100), 0);
}

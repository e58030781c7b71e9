/*
 * Tests the conversion of downloaded packages into book files, and the encoding of takes, lessons
 * and wave files to MP3. ConvertPackage only starts the work, so a test waits in WaitConverted
 * until ConvertBusy is 0 and then looks at the files on disk, the message boxes collected in
 * services and the shared state objects. That state outlives a single test, which is why the
 * fixture prepares and resets it around each one. The update tests also run a probe program as a
 * child process, because a kill at a chosen system call would otherwise end the test program
 * itself.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BookFixtures.h"
#include "PackageFixtures.h"
#include "ScoreTestSupport.h"
#include "audio/Mp3Decoder.h"
#include "authoring/BookWriter.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/ContentPackage.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "foundation/BookWavList.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "testing/HangBound.h"
#include "voice/XaudioPlayerThread.h"
#include "testing/BuildPaths.h"

using namespace vizu;

namespace {

// Gives each test its own program folder under dir, a fresh lesson directory and book list, and
// one converter, conv.
class Conversion : public vizu::testing::ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
        InitProgramFolders(dir);
    BookWavState().Reset();
    BookWavState().WavFileNames.SetRootFolder(dir);
    InitLessonDirectory();
    BookListState().Reset();
    // Some tests set the account or KeepPackages and do not put them back, so both are cleared
    // here before each test.
    UserSettings().SavedAccount = TLoginAccountRecord{};
    ConversionState().KeepPackages = 0;
    conv = std::make_unique<TXaudioPlayerThread>();
  }
  void TearDown() override {
    // The converter goes first: its destructor can still delete a package file, so it must run
    // before the state and the base fixture are torn down.
    conv.reset();
    LessonState().Reset();
    BookWavState().Reset();
    BookListState().Reset();
    ScoreTest::TearDown();
  }

  // Takes a name relative to dir, creates the folders on the way and returns the full path.
  std::string Put(const std::string& name, const std::string& bytes) {
    rtl::ForceDirectories(rtl::ExtractFilePath(dir + name));
    EXPECT_TRUE(rtl::WriteFileBytes(dir + name, bytes));
    return dir + name;
  }
  static std::string Bytes(const std::string& path) {
    std::string b;
    rtl::ReadFileBytes(path, b);
    return b;
  }
  // One wait covers queued packages as well: ConvertBusy is back at 0 only when the packages that
  // arrived during a conversion are done too.
  bool WaitConverted() { return services.RunUntil([&] { return conv->ConvertBusy == 0; }); }
  // Counts 16-bit values over all channels, so it equals the length in samples only for mono. A
  // file that does not decode gives -1, which keeps it apart from a decoded file with no audio.
  static int64_t Samples(const std::string& mp3) {
    audio::TWaveFormatEx format;
    std::string pcm;
    return audio::DecodeMp3File(mp3, format, pcm) ? static_cast<int64_t>(pcm.size() / 2) : -1;
  }

  std::unique_ptr<TXaudioPlayerThread> conv;
};

TEST_F(Conversion, APackageBecomesABookFileThatTheDirectoryAndTheLoaderRead) {
  const TBookContent book = fixtures::SampleBook();
  const fixtures::TPackageParts parts = fixtures::MakeContentPackage(book);
  const std::string package = Put("Download/book.mivoa", parts.Bytes());
  const std::string bookFile = dir + "Download/book.mivo";
  // A list row for lesson 102 is there before the conversion, so that the test can see the
  // conversion fill in its directory index, state and version.
  BookListState().LessonRows.assign(1, TLessonListRow{});
  BookListState().LessonRows[0].LessonId = 102;
  BookListState().LessonRowCount = 1;
  UserSettings().SavedAccount.UserID = 5;

  EXPECT_TRUE(conv->ConvertPackage(package, 0, 0));
  EXPECT_EQ(conv->ConvertBusy, 1);
  ASSERT_TRUE(WaitConverted());
  EXPECT_TRUE(services.Boxes.empty());

  // The decoded audio, exactly the announced size, then the book data unchanged.
  const std::string written = Bytes(bookFile);
  ASSERT_EQ(written.size(), 44 + parts.Size + parts.BookData.size());
  // The size field at byte 4 leaves out the first 8 bytes of the file, hence 44 + Size - 8 = Size
  // + 36. The book data behind the audio is counted in neither size field.
  EXPECT_EQ(rtl::GetI32(written.data() + 4), parts.Size + 36);
  EXPECT_EQ(rtl::GetI32(written.data() + 40), parts.Size);
  EXPECT_EQ(written.substr(44 + static_cast<size_t>(parts.Size)), parts.BookData);
  const auto decoded = audio::BytesToSamples(written.substr(44, static_cast<size_t>(parts.Size)));
  const auto model = audio::BytesToSamples(book.Samples);
  // MP3 is lossy, so the samples cannot be compared for equality. The squared error is divided by
  // the model's energy, which makes the limit independent of loudness: an error of a tenth of the
  // signal's amplitude gives 0.01. A shift in time would raise it as well.
  double error = 0, energy = 0;
  for (size_t i = 0; i < model.size(); ++i) {
    error += std::pow(decoded[i] - model[i], 2);
    energy += std::pow(model[i], 2);
  }
  EXPECT_LT(error / energy, 0.01);  // the same tone, in step
  EXPECT_FALSE(rtl::FileExists(package));
  EXPECT_FALSE(rtl::FileExists(package + ".mp3"));

  // The lessons are in the directory, the file in the book file list, the row
  // points at its lesson, and the loader reads them.
  ASSERT_EQ(LessonState().BokInfos->Count, 3);
  ASSERT_EQ(BookWavState().WavFileNames.Count, 1);
  std::string listed;
  ASSERT_TRUE(BookWavState().WavFileNames.GetName(0, listed));
  EXPECT_EQ(listed, bookFile);
  const int32_t ids[] = {101, 102, -5};
  const uint8_t kinds[] = {16, 16, 32};
  // Lessons are numbered from 1, the arrays here and the book file list from 0, so BookFileIndex 0
  // means the first listed file.
  for (int32_t k = 1; k <= 3; ++k) {
    const TLessonRecord& r = LessonState().BokInfos->GetLesson(k);
    EXPECT_EQ(r.LessonId, ids[k - 1]);
    EXPECT_EQ(r.Study.LessonId, ids[k - 1]);
    EXPECT_EQ(r.Study.Kind, kinds[k - 1]);
    EXPECT_EQ(r.Study.NewFlag, 1);
    EXPECT_EQ(r.BookFileIndex, 0);
    EXPECT_EQ(r.BookVersion, 46000.5);
  }
  EXPECT_EQ(LessonState().LessonTitles.Count(), 3);
  // Lesson 102 is the second lesson in the directory, and DirIndex counts from 1.
  EXPECT_EQ(BookListState().LessonRows[0].DirIndex, 2);
  EXPECT_EQ(BookListState().LessonRows[0].State, 1);
  EXPECT_EQ(BookListState().LessonRows[0].BookVersion, 46000.5);
  EXPECT_EQ(LessonState().LessonRecordCopy.LessonId, -5);  // the saved account's last lesson is opened

  ASSERT_TRUE(LoadLessonData(1));
  const TBookLesson& one = book.Lessons[0];
  ASSERT_EQ(LessonState().BokInfos->GetLesson(1).SentenceCount, one.Sentences.size());
  for (size_t k = 0; k < one.Sentences.size(); ++k)
    EXPECT_EQ(std::memcmp(LessonSentence(static_cast<int>(k + 1)), &one.Sentences[k], sizeof(TSentenceRecord)), 0);
  EXPECT_EQ(LessonState().LessonStrings, one.Strings);

  // Nothing is left for the form to delete, and a book file of that name is there:
  // a later package of it replaces it.
  conv.reset();
  EXPECT_TRUE(rtl::FileExists(bookFile));
}

// Each case spoils one thing in an otherwise whole package. All must end alike: one message, the
// package unchanged byte for byte, no book file or temporary MP3 left, and nothing entered in the
// lesson directory or the book file list.
TEST_F(Conversion, ADamagedPackageIsRefusedWithAMessageAndStays) {
  const TBookContent book = fixtures::SampleBook();
  const fixtures::TPackageParts parts = fixtures::MakeContentPackage(book);
  // This comes to 1736 bytes past parts.Offset. The signature case finds its byte from the same
  // position, 19 bytes earlier.
  const int32_t infoAt = parts.Offset + 512 + 4 + 300 * 4 + 20;  // the info record's lesson count
  // Works on a new copy each time, so the damage of one case does not carry over into the next.
  auto with = [&](auto change) {
    std::string b = parts.Bytes();
    change(b);
    return b;
  };
  // Rewrites only the offset and size fields kept at the marker; the audio and the book data stay
  // as they were.
  auto fields = [&](int32_t offset, int32_t size) {
    return with([&](std::string& b) { fixtures::SetPackageFields(b, parts.MarkerAt, offset, size); });
  };
  const int64_t fileSize = static_cast<int64_t>(parts.Bytes().size());
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"offset past the end", fields(static_cast<int32_t>(fileSize) + 10, parts.Size)},
      {"offset negative", fields(-4, parts.Size)},
      {"offset on its own fields", fields(parts.MarkerAt + 12, parts.Size)},
      {"size negative", fields(parts.Offset, -2)},
      {"size past 2 GB", fields(parts.Offset, 0x7FFFFF00)},
      {"size far from the audio", fields(parts.Offset, 2 * parts.Size)},
      {"lesson count past the end", with([&](std::string& b) { rtl::PutI32(b.data() + infoAt, 100000); })},
      {"no signature", with([&](std::string& b) { b[static_cast<size_t>(infoAt) - 19] = 'x'; })},
      {"no marker", with([&](std::string& b) { b[static_cast<size_t>(parts.MarkerAt) + 4] = '-'; })},
      // Fields where a package without its marker was once read from: still no package.
      {"no marker, fields at the start", with([&](std::string& b) {
         rtl::PutI32(b.data(), parts.Offset);
         rtl::PutI32(b.data() + 4, parts.Size);
         b[static_cast<size_t>(parts.MarkerAt) + 4] = '-';
       })},
      {"audio that does not decode",
       with([&](std::string& b) { std::fill(b.begin() + 1024, b.begin() + parts.Offset, '\0'); })},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string package = Put("Download/bad.mivoa", c.Bytes);
    // Cleared for each case, so that the single box expected below belongs to this package.
    services.Boxes.clear();
    conv->ConvertPackage(package, 0, 0);
    ASSERT_TRUE(WaitConverted());
    ASSERT_EQ(services.Boxes.size(), 1u);
    EXPECT_EQ(services.Boxes[0].Text, BadPackageText());
    EXPECT_EQ(Bytes(package), c.Bytes);
    EXPECT_FALSE(rtl::FileExists(dir + "Download/bad.mivo"));
    EXPECT_FALSE(rtl::FileExists(package + ".mp3"));
    EXPECT_EQ(LessonState().BokInfos->Count, 0);
    EXPECT_EQ(BookWavState().WavFileNames.Count, 0);
  }
  // A package is no book file whose lessons could be read.
  EXPECT_FALSE(LoadBookFileLessons(dir + "Download/bad.mivoa"));
  EXPECT_EQ(LessonState().BokInfos->Count, 0);
  // The converter's destructor deletes the package of its last conversion in some cases, so the
  // refused one is checked once more after it.
  conv.reset();  // the form's end does not take the refused package either
  EXPECT_TRUE(rtl::FileExists(dir + "Download/bad.mivoa"));
}

TEST_F(Conversion, ADownloadedPackageIsCopiedConvertedAndListed) {
  TBookContent book = fixtures::SampleBook();
  // The id packs two letters and a number, 0x454E000C here. The file name is built from them, with
  // the number padded to four digits: EN0012a.
  book.Lessons[0].Entry.LessonId = 'E' << 24 | 'N' << 16 | 12;
  const std::string incoming = Put("incoming.mivo", fixtures::MakeContentPackage(book).Bytes());
  int refreshed = 0;
  // A window that counts only message 15, so the test can tell that its owner was told to refresh
  // exactly once.
  const rtl::HWND owner = rtl::AllocateHWnd([&](rtl::TMessage& m) { refreshed += m.Msg == 15; });

  ASSERT_TRUE(OpenDownloadedFile(owner, 0, incoming));
  EXPECT_EQ(ClientSettings().OpenedListPath, dir + "Lib/MyList.mivo");
  ASSERT_TRUE(WaitConverted());
  // Lets messages still waiting reach the owner before its handle is given up; otherwise the count
  // could be short.
  services.Drain();
  rtl::DeallocateHWnd(owner);

  EXPECT_TRUE(rtl::FileExists(incoming));
  EXPECT_FALSE(rtl::FileExists(dir + "Download/EN0012a.mivoa"));
  ASSERT_TRUE(rtl::FileExists(dir + "Download/EN0012a.mivo"));
  EXPECT_EQ(LessonState().BokInfos->FindLesson(book.Lessons[0].Entry.LessonId), 1);
  EXPECT_EQ(refreshed, 1);

  // Already converted in that version: nothing is copied or converted again.
  ASSERT_TRUE(OpenDownloadedFile(owner, 0, incoming));
  EXPECT_EQ(conv->ConvertBusy, 0);
  EXPECT_FALSE(rtl::FileExists(dir + "Download/EN0012a.mivoa"));
  EXPECT_EQ(LessonState().BokInfos->Count, 3);
}

TEST_F(Conversion, TheDefaultBookComesBackFromItsPackageOnlyWhenMissing) {
  const TBookContent book = fixtures::SampleBook();
  const std::string packageBytes = fixtures::MakeContentPackage(book).Bytes();
  Put("lib/Default.mivom", packageBytes);
  Put("lib/Default.mivos", "marks");
  Put("lib/Default.mivo", "present");
  // The result is 0 whether nothing was done or a conversion was started, so ConvertBusy and the
  // marks file have to tell the two cases apart.
  EXPECT_EQ(RestoreDefaultBook(), 0);
  EXPECT_EQ(conv->ConvertBusy, 0);
  EXPECT_TRUE(rtl::FileExists(dir + "lib/Default.mivos"));

  rtl::DeleteFile(dir + "lib/Default.mivo");
  EXPECT_EQ(RestoreDefaultBook(), 0);
  // Looked at before the wait on purpose: the marks belong to the lost book's audio and go as soon
  // as the restore begins, not when it ends.
  EXPECT_FALSE(rtl::FileExists(dir + "lib/Default.mivos"));
  ASSERT_TRUE(WaitConverted());
  TBookFileReader reader;
  EXPECT_TRUE(reader.Open(dir + "lib/Default.mivo"));
  EXPECT_EQ(LessonState().BokInfos->Count, 3);
}

TEST_F(Conversion, PackagesThatArriveDuringAConversionFollowItAndKeptPackagesStay) {
  const fixtures::TPackageParts parts = fixtures::MakeContentPackage(fixtures::SampleBook());
  const std::string a = Put("Download/a.mivoa", parts.Bytes());
  const std::string b = Put("Download/b.mivoa", parts.Bytes());
  // With this set, the package stays where it is and a copy of it is kept under the extension
  // .mivm.
  ConversionState().KeepPackages = 1;
  conv->ConvertPackage(a, 0, 0);
  // Arrives while the first conversion is running and has to wait its turn instead of being
  // dropped or disturbing it.
  conv->ConvertPackage(b, 0, 0);
  ASSERT_TRUE(WaitConverted());
  EXPECT_EQ(Bytes(dir + "Download/a.mivo"), Bytes(dir + "Download/b.mivo"));
  // Three lessons from each book file. Equal lesson ids do not merge, because the lessons come
  // from two different files.
  EXPECT_EQ(LessonState().BokInfos->Count, 6);
  EXPECT_EQ(Bytes(dir + "Download/a.mivm"), parts.Bytes());
  EXPECT_TRUE(rtl::FileExists(a));
  // The form's end takes the package of its last conversion.
  conv.reset();
  EXPECT_TRUE(rtl::FileExists(a));
  // Only b was converted last, so only b is deleted here, even though KeepPackages is set.
  EXPECT_FALSE(rtl::FileExists(b));
}

// ---- updates of a lesson ----

namespace {

// The book a download folder holds before an update: the sample book in an older
// version and with other titles, its speed marks beside it.
struct TUpdateFolder {
  // Book, Marks and Package share one base name: book.mivo, book.mivos and book.miva. The package
  // therefore converts onto the existing book, which makes it an update.
  std::string Dir, Book, Marks, Package, OldBook, PackageBytes;

  explicit TUpdateFolder(const std::string& dir) : Dir(dir) {
    Book = dir + "Download/book.mivo";
    Marks = Book + "s";
    Package = dir + "Download/book.miva";
    TBookContent old = fixtures::SampleBook();
    // Older than the 46000.5 of the sample book in the package, so the package counts as newer.
    // The changed title below makes the two books differ in content as well.
    old.Info.SetVersionTime(45000.25);
    old.Lessons[0].Entry.Title1 = "Lesson One Before";
    rtl::ForceDirectories(dir + "Download");
    EXPECT_TRUE(WriteBookFile(Book, old));
    // Read back from disk, so that later comparisons are against the exact bytes of the file.
    rtl::ReadFileBytes(Book, OldBook);
    PackageBytes = fixtures::MakeContentPackage(fixtures::SampleBook()).Bytes();
  }
  // As before the update, with the package arrived.
  void Lay() const {
    // Empties the whole folder first, so that a partial file left by an interrupted run cannot
    // influence the next one.
    for (const std::string& name : rtl::ListFolder(Dir + "Download")) rtl::DeleteFile(Dir + "Download/" + name);
    EXPECT_TRUE(rtl::WriteFileBytes(Book, OldBook));
    EXPECT_TRUE(rtl::WriteFileBytes(Marks, "marks"));
    EXPECT_TRUE(rtl::WriteFileBytes(Package, PackageBytes));
  }
};

// What a child process left behind. Status stays -1 if the child was never started.
struct TProbeRun {
  int Status = -1;
  std::string Output;
  // The probe prints this line at its end, so a run that was killed on the way does not count as
  // done. A message box shows up in the output as "box: ".
  bool Done() const { return Output.find("done\n") != std::string::npos; }
  bool Said() const { return Output.find("box: ") != std::string::npos; }
};

// Runs argv with its output read until it ends; a run that outlives the hang bound
// is ended and reported.
TProbeRun RunProbe(std::vector<std::string> argv) {
  TProbeRun run;
  int out[2];
  // Without a pipe nothing is run; the empty output makes Done() false, and the caller's check
  // fails.
  if (::pipe(out) != 0) return run;
  // execvp wants an array of char pointers ending in null. The pointers lead into argv's own
  // strings, which is why argv is taken by value and must outlive the call. Building the array
  // before the fork leaves the child with nothing to allocate.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // The child sends its standard output into the pipe and becomes the probe. If that fails it
  // leaves with 127 through _exit, which skips the exit handlers and buffers inherited from the
  // test program.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its own write end by now; as long as that were open, read would never
  // report the end of the output.
  pollfd p{out[0], POLLIN, 0};
  char buf[4096];
  for (;;) {
    // The time limit starts anew with each piece of output, so it bounds a silence, not the whole
    // run.
    if (::poll(&p, 1, standin::kHangBoundMs) <= 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the update did not end";
      break;
    }
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // Zero is the end of the output and a negative count an error. Both end the loop, and the
    // child is then waited for so that it does not remain as a zombie.
    if (n <= 0) break;
    run.Output.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  ::waitpid(pid, &run.Status, 0);
  return run;
}

}  // namespace

// The same converter handles a bad package first and a whole one after it, so the failure must not
// leave anything behind that hinders the next update.
TEST_F(Conversion, AnUpdateWhosePackageFailsLeavesTheOldLessonAndSaysWhy) {
  const TUpdateFolder folder(dir);
  folder.Lay();
  std::string bad = folder.PackageBytes;
  const fixtures::TPackageParts parts = fixtures::MakeContentPackage(fixtures::SampleBook());
  std::fill(bad.begin() + 1024, bad.begin() + parts.Offset, '\0');  // audio that does not decode
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Package, bad));
  conv->ConvertPackage(folder.Package, 0, 0);
  ASSERT_TRUE(WaitConverted());
  ASSERT_EQ(services.Boxes.size(), 1u);
  EXPECT_EQ(services.Boxes[0].Text, BadPackageText());
  EXPECT_EQ(Bytes(folder.Book), folder.OldBook);
  EXPECT_EQ(Bytes(folder.Marks), "marks");
  EXPECT_FALSE(rtl::FileExists(folder.Book + ".part"));

  // A whole package takes the old book's place, and the old audio's marks go.
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Package, folder.PackageBytes));
  conv->ConvertPackage(folder.Package, 0, 0);
  ASSERT_TRUE(WaitConverted());
  // The list was not cleared in between: the one box is still that of the bad package, and the
  // good one added none.
  EXPECT_EQ(services.Boxes.size(), 1u);
  TBookFileReader book;
  ASSERT_TRUE(book.Open(folder.Book));
  EXPECT_EQ(book.Info.VersionTime(), 46000.5);
  EXPECT_FALSE(rtl::FileExists(folder.Marks));
  EXPECT_FALSE(rtl::FileExists(folder.Package));
}

// The update is ended (SIGKILL) or refused (a failed call) at each of its writes,
// resizes, flushes, renames and unlinks in turn. Afterwards the book is the old one
// or the new one, byte for byte; a refused update that kept the old one said so; and
// the next start finishes the update.
TEST_F(Conversion, AnUpdateEndedAtAnyCallLeavesOneWholeBookAndTheNextStartFinishesIt) {
  // Without strace the test fails instead of passing unseen, since none of the faults could be
  // made.
  ASSERT_EQ(std::system("command -v strace >/dev/null"), 0) << "strace is needed: scripts/install-deps";
  const TUpdateFolder folder(dir);
  const std::string probe = standin::BuildPath("LESSON_UPDATE_PROBE");
  folder.Lay();
  // A run without any fault supplies the bytes of the finished new book, against which each
  // interrupted run is compared.
  const TProbeRun reference = RunProbe({probe, "update", dir, folder.Package});
  ASSERT_TRUE(reference.Done()) << reference.Output;
  ASSERT_FALSE(reference.Said()) << reference.Output;
  const std::string newBook = Bytes(folder.Book);
  // If old and new were equal, the check for one or the other further down would prove nothing.
  ASSERT_NE(newBook, folder.OldBook);

  // Calls lists the variants under which the C library may issue one operation, in strace's own
  // notation. Error is the error code that a refused call returns.
  struct TCallKind {
    const char* Calls;
    const char* Error;
  } kinds[] = {{"write,pwrite64", "ENOSPC"},
               {"ftruncate", "ENOSPC"},
               {"fsync,fdatasync", "EIO"},
               {"rename,renameat,renameat2", "EACCES"},
               {"unlink,unlinkat", "EACCES"}};
  const std::string trace = dir + "trace.txt";
  // Options already in the environment are kept and the new one is appended after a colon. If the
  // variable is unset or empty, the result is just "ASAN_OPTIONS=detect_leaks=0".
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string leakCheckOff =
      std::string("ASAN_OPTIONS=") + (sanitizer && *sanitizer ? std::string(sanitizer) + ":" : "") + "detect_leaks=0";
  int points = 0;
  for (const TCallKind& kind : kinds) {
    for (const std::string& fault : {std::string("signal=SIGKILL"), std::string("error=") + kind.Error}) {
      // Run n strikes the nth matching call. The number of calls is not known beforehand, so the
      // loop goes on until a run ends without being struck; the limit of 2000 catches an update
      // that never gets there.
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(kind.Calls) + " " + fault + " at " + std::to_string(n));
        ASSERT_LT(n, 2000) << "the update never ends";
        folder.Lay();
        // The leak check cannot run under a tracer.
        std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", trace, "-E", leakCheckOff,
                                         "-e", std::string("trace=") + kind.Calls,
                                         "-e", std::string("inject=") + kind.Calls + ":" + fault + ":when=" + std::to_string(n)};
        // Limits strace to these four paths. Calls on other files, such as the probe's own output,
        // are neither counted nor struck.
        for (const std::string& path : {folder.Book, folder.Book + ".part", folder.Marks, folder.Package})
          argv.insert(argv.end(), {"-P", path});
        argv.insert(argv.end(), {probe, "update", dir, folder.Package});
        const TProbeRun run = RunProbe(argv);
        // Both conditions are needed: a killed run is not done, and a refused call can still let
        // the probe finish, but then the trace carries strace's INJECTED mark.
        if (run.Done() && Bytes(trace).find("INJECTED") == std::string::npos) {
          // Past the update's last call of this kind: it ran whole.
          EXPECT_EQ(Bytes(folder.Book), newBook);
          break;
        }
        ++points;
        const std::string after = Bytes(folder.Book);
        EXPECT_TRUE(after == folder.OldBook || after == newBook) << after.size() << " bytes";
        // A killed run cannot report anything, so only a run that came to its end with the old
        // book is required to have shown a message.
        if (run.Done() && after == folder.OldBook) {
          EXPECT_TRUE(run.Said()) << run.Output;
        }

        // Runs without strace, as an ordinary next start. It must end with the new book whether
        // the fault struck before or after the book was replaced, and clear away the package and
        // the partial file.
        const TProbeRun start = RunProbe({probe, "start", dir});
        ASSERT_TRUE(start.Done()) << start.Output;
        EXPECT_EQ(Bytes(folder.Book), newBook);
        EXPECT_FALSE(rtl::FileExists(folder.Package));
        EXPECT_FALSE(rtl::FileExists(folder.Book + ".part"));
      }
    }
  }
  // Guards against a test that strikes nothing: if the path filter matched no call, each loop
  // would stop at its first run and everything would pass.
  EXPECT_GT(points, 10);
}

// ---- the MP3 encoders ----

TEST_F(Conversion, TakesOfAListGoIntoOneFileOnlyWhenOneOfThemIsThere) {
  StartVoiceForm();
  const int32_t empty = AddRecordSegment();
  const int32_t take = RecordTake(6);
  // SegStart and SegEnd speak of the current segment, so the take has to be selected first. They
  // are byte positions, and halving gives 16-bit samples.
  ASSERT_TRUE(form->Recorder->SetCurSegNo(take));
  const int64_t takeSamples = (form->Recorder->SegEnd() - form->Recorder->SegStart()) / 2;

  const std::string file = dir + "temp/takes.mp3";
  // The list names an empty segment, an entry that is no number and a real take. The first two are
  // passed over, and the one take is enough for a file.
  EXPECT_EQ(conv->EncodeRecordingsToMp3(file, std::to_string(empty) + ";x;" + std::to_string(take)), 1);
  // An MP3 frame holds 1152 samples and the encoder pads to whole frames, so two frames, 2304
  // samples, are allowed either way.
  EXPECT_NEAR(Samples(file), takeSamples, 2 * 1152);
  rtl::DeleteFile(file);
  EXPECT_EQ(conv->EncodeRecordingsToMp3(file, std::to_string(empty) + ";x"), 0);
  EXPECT_FALSE(rtl::FileExists(file));

  // Without the encoder control nothing is offered for upload.
  com::SetRegistrationFile(dir + "no-classes");
  EXPECT_EQ(conv->EncodeRecordingsToMp3(file, std::to_string(take)), 0);
  EXPECT_FALSE(rtl::FileExists(file));
  com::SetRegistrationFile(dir + "classes");

  // A take at half the book audio's rate is doubled to it.
  std::vector<int16_t> silence(44100);
  // Book audio at 44100 makes the take one of half the rate, so the encoded file must have twice
  // as many samples as the take.
  SetPlayFile(WriteBookAudio("book44.wav", silence, 44100));
  ASSERT_TRUE(conv->EncodeRecordingToMp3(file, take));
  EXPECT_NEAR(Samples(file), 2 * takeSamples, 2 * 1152);
}

TEST_F(Conversion, ALessonInModeThreeRunsFromTheFirstToTheLastTakeWithTheGapsAndModelsBetween) {
  StartVoiceForm();
  const int32_t take2 = RecordTake(5);
  const int32_t take4 = RecordTake(8);
  // Also moves the recorder's current segment to n.
  auto length = [&](int32_t n) {
    EXPECT_TRUE(form->Recorder->SetCurSegNo(n));
    return form->Recorder->SegEnd() - form->Recorder->SegStart();
  };
  const int32_t take2Bytes = length(take2), take4Bytes = length(take4);

  // Five sentences of 20000 bytes with 4000-byte gaps; takes only for 2 and 4.
  LessonState().BokInfos->AddLesson(0);
  TLessonRecord& lesson = LessonState().BokInfos->GetLesson(1);
  lesson.SentenceCount = 5;
  lesson.AudioStart = 0;
  lesson.Flags = -1;
  lesson.PageFlags = 0;
  StudyState().CurLessonIndex = 1;
  LessonState().LessonStrings = rtl::TStringList{"one", "two & <2>;", "three", "four", "five"};
  StudyRecordState().SentenceEntries = {};
  for (int k = 1; k <= 5; ++k) {
    LessonState().LessonSentences[static_cast<size_t>(k - 1)] = std::make_unique<TSentenceRecord>();
    TSentenceRecord& s = *LessonState().LessonSentences[static_cast<size_t>(k - 1)];
    // Sentence 1 covers bytes 0 to 20000 and sentence 2 starts at 24000, which leaves the
    // 4000-byte gap.
    s.Start = (k - 1) * 24000;
    s.Length = 20000;
    s.EnglishTextIndex = static_cast<int16_t>(k - 1);
    // -1 stands for a sentence without a take; the two entries that have one are set after the
    // loop. The index counts from 0, so entry 1 is sentence 2.
    StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)].ReadSlot = -1;
  }
  StudyRecordState().SentenceEntries[1].ReadSlot = take2;
  StudyRecordState().SentenceEntries[3].ReadSlot = take4;

  const std::string file = dir + "temp/lesson.mp3";
  ASSERT_TRUE(conv->EncodeLessonToMp3(file, 3));
  // Sentences one and five lie outside the first and last take and are missing. The text is
  // escaped first and then each semicolon becomes "<>", so "two & <2>;" goes through "two &amp;
  // &lt;2&gt;;", where the last semicolon is the text's own.
  EXPECT_EQ(ConversionState().LessonHtmlText, "two &amp<> &lt<>2&gt<><><br/>three<br/>four<br/>");
  // Sentence 3 has no take, so the model's 20000 bytes stand in its place with a gap on each side.
  // Dividing by 2 turns bytes into samples.
  const int64_t expected = (take2Bytes + 4000 + 20000 + 4000 + take4Bytes) / 2;
  EXPECT_NEAR(Samples(file), expected, 2 * 1152);

  // Without the flag words' leave the gaps go.
  lesson.Flags = lesson.PageFlags = 1;
  ASSERT_TRUE(conv->EncodeLessonToMp3(file, 3));
  EXPECT_NEAR(Samples(file), (take2Bytes + 20000 + take4Bytes) / 2, 2 * 1152);
  // The fixture's TearDown does not touch StudyState, so the lesson index is put back here.
  StudyState().CurLessonIndex = 0;
  for (auto& s : LessonState().LessonSentences) s.reset();
}

TEST_F(Conversion, AWaveFileIsEncodedInItsOwnFormatUnderAFreeNameWhenItsOwnIsTaken) {
  // One second of stereo, 88200 values or 176400 bytes. With the 4000 repeated bytes the decoded
  // audio should come to about 180400.
  std::vector<int16_t> stereo(2 * 44100);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(4000 * std::sin(i * 0.05));
  const std::string wav = Put("lesson.wav", audio::MakeWavBytes(audio::MakePcmFormat(44100, 2), audio::SamplesToBytes(stereo)));
  // A folder with something in it occupies the wanted name, so the encoder has to choose another
  // name and report it in used.
  rtl::ForceDirectories(dir + "out.mp3/held");  // cannot be replaced

  std::string used;
  ASSERT_TRUE(ConvertWavToMp3(dir + "out.mp3", wav, used));
  ASSERT_NE(used, dir + "out.mp3");
  // rfind with position 0 matches only at the start, so this tests for a common prefix.
  EXPECT_EQ(used.rfind(dir + "out", 0), 0u);
  EXPECT_EQ(rtl::ExtractFileExt(used), ".mp3");
  audio::TWaveFormatEx format;
  std::string pcm;
  ASSERT_TRUE(audio::DecodeMp3File(used, format, pcm));
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nChannels, 2);
  // The first 4000 bytes once more in front.
  EXPECT_NEAR(static_cast<double>(pcm.size()), 2.0 * stereo.size() + 4000, 2 * 1152 * 4);

  ASSERT_TRUE(ConvertWavToMp3(dir + "free.mp3", wav, used));
  EXPECT_EQ(used, dir + "free.mp3");
}

}  // namespace

TEST_F(Conversion, RecordingFieldsGoIntoOneFileEachAloneOrAll) {
  StartVoiceForm();
  const int32_t take1 = RecordTake(5);
  const int32_t take3 = RecordTake(8);
  auto bytesOf = [&](int32_t n) {
    EXPECT_TRUE(form->Recorder->SetCurSegNo(n));
    return form->Recorder->SegEnd() - form->Recorder->SegStart();
  };
  // Fields 1 and 3 are answered by takes, field 2 is a choice that holds a number too.
  const int8_t kinds[] = {-7, 2, -7};
  // Field 2 holds the number of a real take although its kind is not a recording. Exporting it
  // must therefore give no audio, which shows that the kind decides and not the text.
  const std::string answers[] = {std::to_string(take1), std::to_string(take3), std::to_string(take3)};
  LessonState().ExerciseCounts.SetCounts(0, 3, 0);
  for (size_t k = 0; k < 3; ++k) {
    LessonState().ExerciseGroups[k] = std::make_unique<TExerciseGroup>();
    LessonState().ExerciseGroups[k]->Bytes[TExerciseGroup::kKind] = static_cast<uint8_t>(kinds[k]);
    StudyRecordState().ExerciseResults[k] = std::make_unique<TExerciseResult>();
    StudyRecordState().ExerciseResults[k]->SetAnswerText(answers[k]);
  }

  const std::string file = dir + "temp/temp.mp3";
  // Field 0 asks for all fields in one file, so its length is the sum of both takes; 1 to 3 ask
  // for a single field.
  struct Case {
    int32_t field;
    int64_t samples;
  } cases[] = {{0, (bytesOf(take1) + bytesOf(take3)) / 2}, {1, bytesOf(take1) / 2}, {3, bytesOf(take3) / 2},
               {2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(conv->ExportRecordingFields(file, c.field));
    EXPECT_NEAR(Samples(file), c.samples, 2 * 1152);
  }

  // A take the recording file cannot give whole is no file to upload: the bytes the
  // buffer held before would stand in for the missing ones.
  ASSERT_TRUE(form->Recorder->SetCurSegNo(take3));
  const int32_t fileEnd = form->Recorder->SegEnd();  // the last take ends the file
  // The segment now claims 10000 bytes, of which only the first 1000 are in the file.
  form->Recorder->SetSegment(take1, fileEnd - 1000, fileEnd + 9000);
  EXPECT_FALSE(conv->ExportRecordingFields(file, 1));

  // Takes the made-up exercises out of the shared state: the counts first, then the groups and
  // results they covered.
  LessonState().ExerciseCounts.SetCounts(0, 0, 0);
  for (auto& g : LessonState().ExerciseGroups) g.reset();
  FreeExerciseResults();
}

// The ID3v1 record, the ID3v2 tag, and where Close puts them.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "AudioTags.h"
#include "EncoderFixture.h"
#include "mp3encoder/QorMP3Encoder.h"
#include "testing/BuildPaths.h"

using namespace qormp3;

namespace {

// Builds a fixed-width field as the record holds it: cut when too long, filled with zero bytes
// when short.
std::string Field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

TEST(AudioTags, TitleOnlyGivesTheTwoTagsOfTheLesson) {
  TTagTexts t;
  t.Title = "Lesson 1";
  const std::string v1 = BuildId3v1(t);
  // 3 + 30 + 94 + 1 = 128 bytes. The 94 zeros are the empty artist, album, year and comment (30 +
  // 30 + 4 + 30); 0xFF stands for no genre.
  EXPECT_EQ(v1, "TAG" + Field("Lesson 1", 30) + std::string(94, '\0') + "\xFF");

  const std::string v2 = BuildId3v2(t);
  ASSERT_EQ(v2.size(), 1024u);
  // The size holds 7 bits per byte and leaves out the 10-byte header: 0x07 * 128 + 0x76 = 1014,
  // and 1014 + 10 = 1024.
  EXPECT_EQ(v2.substr(0, 10), std::string("ID3\x03\x00\x00\x00\x00\x07\x76", 10));
  // The frame size 9 is one encoding byte and eight letters; with the 10-byte frame header that
  // makes 19.
  EXPECT_EQ(v2.substr(10, 19), std::string("TIT2\0\0\0\x09\0\0\0Lesson 1", 19));
  EXPECT_EQ(v2.substr(29), std::string(1024 - 29, '\0'));
}

TEST(AudioTags, FieldsAreCutInVersionOneAndKeptWholeInVersionTwo) {
  TTagTexts t;
  // The lengths sit past the version one limits: 40 against 30 for the artist, and 29 against the
  // 28 left to a comment beside a track number.
  t.Artist = std::string(40, 'a');
  t.TrackNo = "7";
  t.Comment = std::string(29, 'c');
  t.Genre = "Rock";
  t.Year = "2026";
  const std::string v1 = BuildId3v1(t);
  EXPECT_EQ(v1.substr(33, 30), std::string(30, 'a'));
  EXPECT_EQ(v1.substr(93, 4), "2026");
  EXPECT_EQ(v1.substr(97, 28), std::string(28, 'c'));
  // A zero at 125 marks the next byte as a track number, which is why the comment ends at 124.
  EXPECT_EQ(v1[125], 0);
  EXPECT_EQ(v1[126], 7);
  EXPECT_EQ(v1[127], 17);

  // Frames in their order, each only for a text that is there.
  const std::string v2 = BuildId3v2(t);
  std::string frames = v2.substr(10);
  std::string order;
  // Walks the frames by their own sizes and stops at the zero padding or when no whole frame
  // header is left.
  for (size_t at = 0; at + 10 <= frames.size() && frames[at]; ) {
    std::string id = frames.substr(at, 4);
    // Frame sizes are plain big-endian, unlike the 7-bit size in the tag header. The casts keep
    // bytes above 0x7F from turning negative.
    uint32_t size = static_cast<uint8_t>(frames[at + 4]) << 24 | static_cast<uint8_t>(frames[at + 5]) << 16 |
                    static_cast<uint8_t>(frames[at + 6]) << 8 | static_cast<uint8_t>(frames[at + 7]);
    std::string body = frames.substr(at + 10, size);
    order += id + " ";
    if (id == "TPE1") {
      EXPECT_EQ(body, std::string(1, '\0') + std::string(40, 'a'));
    } else if (id == "TCON") {
      EXPECT_EQ(body, std::string(1, '\0') + "Rock");
    } else if (id == "COMM") {
      // An encoding byte, the language and an empty, terminated description come before the
      // comment, here with all 29 letters.
      EXPECT_EQ(body, std::string("\0eng\0", 5) + std::string(29, 'c'));
    }
    at += 10 + size;
  }
  EXPECT_EQ(order, "TCON TRCK COMM TYER TPE1 ");

  // A text too large for the version two tag gives no tag at all rather than a cut one; version
  // one is still built.
  t.Comment = std::string(17000, 'c');
  EXPECT_EQ(BuildId3v2(t), "");
  EXPECT_EQ(BuildId3v1(t).substr(0, 3), "TAG");
}

TEST(AudioTags, GenreTextToIndex) {
  // Names must match exactly, case included. Numbers count up to 147, and 255 means no genre; "
  // 5x" is read as 5, yet "00" is refused.
  struct {
    const char* text;
    int index;
  } cases[] = {{"Rock", 17}, {"17", 17}, {"0", 0},     {"200", 255},       {"rock", 255},       {"00", 255},
               {"", 255},    {" 5x", 5}, {"-3", 255}, {"Blues", 0},       {"Other", 12},       {"AlternRock", 40},
               {"Psychadelic", 67},      {"Bebob", 85}, {"Synthpop", 147}, {"147", 147},        {"148", 255}};
  for (auto& c : cases) EXPECT_EQ(GenreIndex(c.text), c.index) << '"' << c.text << '"';
  // An array longer than its initializers would end in null pointers; this catches a name missing
  // from the table.
  for (const char* name : kGenreNames) ASSERT_NE(name, nullptr);
}

class Tagging : public EncoderFixture {
 protected:
  void SetUp() override { Install(standin::BuildPath("FAKE_ENGINE").c_str()); }
  bool Encode(TQorMP3Encoder& e, const std::string& path, bool addExtension = true) {
    e.SetOverwritePrompt(false);
    e.SetAddExtension(addExtension);
    // Stops at the first failing step, so LastError still belongs to that step.
    return e.Open(path) && e.Write("\0\0\0\0", 4) && e.Close();
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (auto& f : std::filesystem::directory_iterator(Dir()))
      if (f.is_regular_file()) names.push_back(f.path().filename().string());
    // Directory order is unspecified; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Tagging, CloseWritesVersionOneThenTheHeaderThenVersionTwoInFront) {
  TQorMP3Encoder e;
  ASSERT_TRUE(Encode(e, Path("plain.mp3")));
  EXPECT_EQ(Bytes(Path("plain.mp3")), "EEEEDONE");

  // The tag object belongs to the encoder and keeps its texts from one file to the next, so the
  // title is set once here.
  e.TagData()->put_Title(u"Lesson 1");
  ASSERT_TRUE(Encode(e, Path("tagged.mp3")));
  TTagTexts t;
  t.Title = "Lesson 1";
  EXPECT_EQ(Bytes(Path("tagged.mp3")), BuildId3v2(t) + "EEEEDONE" + BuildId3v1(t));
  // The VBR header went into the closed file before the ID3v2 tag.
  EXPECT_EQ(fake_->VbrHeaderFileSizes.back(), 8 + 128);

  // Texts in the system code page.
  e.TagData()->put_Title(u"\u7b2c\u4e00\u8bfe");
  ASSERT_TRUE(Encode(e, Path("chinese.mp3")));
  // Skips the 1024-byte tag, 8 audio bytes and "TAG" to reach the title: three characters of two
  // bytes each, then a zero.
  EXPECT_EQ(Bytes(Path("chinese.mp3")).substr(1024 + 8 + 3, 7), std::string("\xB5\xDA\xD2\xBB\xBF\xCE\0", 7));
  // A letter the code page lacks is one mark, however many bytes it takes in UTF-8.
  e.TagData()->put_Title(u"x\u0e01y");
  ASSERT_TRUE(Encode(e, Path("thai.mp3")));
  EXPECT_EQ(Bytes(Path("thai.mp3")).substr(1024 + 8 + 3, 4), std::string("x?y\0", 4));
}

TEST_F(Tagging, AnOutputNameEndingInTildeKeepsItsAudio) {
  TQorMP3Encoder e;
  e.TagData()->put_Title(u"Lesson 1");
  ASSERT_TRUE(Encode(e, Path("take~"), false));
  TTagTexts t;
  t.Title = "Lesson 1";
  EXPECT_EQ(Bytes(Path("take~")), BuildId3v2(t) + "EEEEDONE" + BuildId3v1(t));
  // Checks that nothing extra is left in the directory; the name must stay without an extension
  // for this case.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"classes", "take~"}));
}

// Files of this process cannot grow past `bytes` while it lives (0: no limit).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) : on_(bytes != 0) {
    if (!on_) return;
    getrlimit(RLIMIT_FSIZE, &old_);
    // Ignoring the signal lets a write past the limit fail with an error instead of ending the
    // process.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    // Only the soft limit drops; the hard one stays, so the destructor can raise it again.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~TFileSizeLimit() {
    if (!on_) return;
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  bool on_;
  rlimit old_{};
  void (*handler_)(int) = nullptr;
};

// Each case breaks a different step of putting the version two tag in front, after the audio was
// written. Close must report that step by its number, and any file left must hold the audio and
// the version one tag intact.
TEST_F(Tagging, VersionTwoFailuresLeaveTheFileWithVersionOne) {
  namespace fs = std::filesystem;
  TQorMP3Encoder e;
  e.TagData()->put_Title(u"Lesson 1");
  e.SetOverwritePrompt(false);
  TTagTexts t;
  t.Title = "Lesson 1";
  const std::string withVersionOne = "EEEEDONE" + BuildId3v1(t);
  fs::create_directory(Path("sub"));
  struct Case {
    const char* name;
    // Runs between Write and Close, while the output is still open.
    std::function<void()> beforeClose;
    // 1000 ends inside the 1024-byte tag. 1100 takes the tag and 76 of the 136 bytes that follow
    // (8 audio, 128 version one). The output itself, at 136, stays under both.
    rlim_t fileSizeLimit;
    const char* text;
    const char* audioLeftIn;  // "" when the file is gone
  } cases[] = {
      {"sub/a.mp3", [&] { fs::rename(Path("sub"), Path("moved")); }, 0,
       "Internal error #12. Cannot write id3v2 tag. System error message: No such file or directory.", "moved/a.mp3"},
      // The temporary file takes only part of the tag, then only part of the audio.
      {"b.mp3", [] {}, 1000, "Internal error #13. Cannot write id3v2 tag. System error message: File too large.",
       "b.mp3"},
      {"c.mp3", [] {}, 1100, "Internal error #16. Cannot write id3v2 tag. System error message: File too large.",
       "c.mp3"},
      {"d.mp3", [&] { fs::remove(Path("d.mp3")); }, 0,
       "Internal error #14. Cannot write id3v2 tag. System error message: No such file or directory.", ""},
      {"e.mp3", [&] { fs::remove(Path("e.mp3")), fs::create_directory(Path("e.mp3")); }, 0,
       "Internal error #15. Cannot write id3v2 tag. System error message: Is a directory.", ""},
  };
  for (auto& c : cases) {
    // One encoder serves all cases, so this also shows that a failed Close does not block the next
    // Open.
    ASSERT_TRUE(e.Open(Path(c.name)));
    ASSERT_TRUE(e.Write("\0\0\0\0", 4));
    c.beforeClose();
    {
      // The limit covers Close alone and is lifted before the results are read.
      TFileSizeLimit limit(c.fileSizeLimit);
      EXPECT_FALSE(e.Close()) << c.name;
    }
    EXPECT_EQ(e.LastError(), c.text);
    if (*c.audioLeftIn) {
      EXPECT_EQ(Bytes(Path(c.audioLeftIn)), withVersionOne) << c.name;
    }
  }
  // No temporary file stays behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"b.mp3", "c.mp3", "classes"}));
}

}  // namespace

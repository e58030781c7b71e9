#pragma once
// The courseware maker's document and its operations, apart from any widget: one
// lesson page of text boxes and pictures over a working PCM file, the sentence
// timing against playback, and the book file it saves and opens. The frame that
// shows it draws through the same canvas interface the page view uses and plays
// through the player interface below; tests give both stand-ins.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "authoring/AudioImport.h"
#include "authoring/BookWriter.h"
#include "authoring/StyleTags.h"
#include "book/BookFile.h"
#include "book/PageSurface.h"
#include "rtl/Installed.h"

namespace vizu {

struct TLessonState;

// Playback of the working file for the maker: ranges are offsets into its audio data.
class IMakerPlayer {
 public:
  virtual ~IMakerPlayer() = default;
  virtual bool Running() const = 0;  // playing or paused
  virtual bool Paused() const = 0;
  virtual int32_t Position() = 0;    // bytes played since the range's start
  virtual void Play(const std::string& file, int32_t from, int32_t to) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;  // stops all playback and lets go of the file
};

// A player that never sounds: for tools that draw or time the maker without playback.
class TSilentMakerPlayer : public IMakerPlayer {
 public:
  bool Running() const override { return false; }
  bool Paused() const override { return false; }
  int32_t Position() override { return 0; }
  void Play(const std::string&, int32_t, int32_t) override {}
  void Pause() override {}
  void Resume() override {}
  void Stop() override {}
};

// Pictures of the page: the program installs one that decodes and scales images;
// the default takes JPEG files as they are and cannot scale.
class IMakerPictures {
 public:
  virtual ~IMakerPictures() = default;
  // A JPEG stream of the picture file and its size; false for a file it cannot read.
  virtual bool Load(const std::string& path, std::string& jpeg, int32_t& width, int32_t& height);
  // The JPEG drawn at width x height.
  virtual std::string Stretched(const std::string& jpeg, int32_t width, int32_t height);
  static IMakerPictures& Default();
};

// Holds a name of the working file against other instances while the maker uses it:
// a lock on a file beside it, which a delete on this system would not give.
class TWorkFileLock {
 public:
  TWorkFileLock() = default;
  ~TWorkFileLock();
  TWorkFileLock(const TWorkFileLock&) = delete;
  TWorkFileLock& operator=(const TWorkFileLock&) = delete;
  // False when another holder has it.
  bool TryLock(const std::string& path);
  void Release();
  bool Held() const { return fd_ >= 0; }
  // Gives the name up for good: the lock's own file goes too, while it is still held,
  // so no other holder's lock is ever taken away.
  void Remove();
  void Swap(TWorkFileLock& other) {
    std::swap(fd_, other.fd_);
    std::swap(file_, other.file_);
  }

 private:
  int fd_ = -1;
  std::string file_;
};

class TMivoMaker {
 public:
  static constexpr int32_t kPairBytes = 42;  // one envelope pair: 21 samples
  static constexpr int32_t kPageWidth = 550;

  TMivoMaker(TPageCanvas& canvas, IMakerPlayer& player);
  ~TMivoMaker();

  // Kind 1: open the produced book Text; 13 to 20: tutorial hints.
  std::function<void(int kind, const std::string& text)> OnMakerNotify;

  // ---- the document ----
  std::string WorkFile;           // the working PCM file
  std::string FileName;           // the book file last opened or saved
  TLessonEntry Header;            // the lesson header
  TBookInfoRecord Info;           // the info record last read
  std::vector<TPageItem> Items;   // item 1 first
  TLessonState& Lesson() { return *lesson_; }  // string lists, extras, pictures as read
  bool Saved = false;

  // ---- the editor ----
  int CurItem = 1;
  size_t Caret = 0;
  size_t LastTagPos = 0;
  TTextStyle CurStyle;
  int SplitMode = 0;  // 0 off, 2 on
  int TutorialStage = 0;
  int32_t PlayStart = 0;
  int32_t TimingMark = -1;  // -1: plain playback

  // ---- the audio view, in envelope pairs ----
  std::vector<std::pair<int8_t, int8_t>> Envelope;  // pair 0 is a placeholder
  int32_t SelStart = 0, SelEnd = 0;
  int32_t ViewFirst = 0, ViewLast = 0;
  int32_t PairCount() const { return Envelope.empty() ? 0 : static_cast<int32_t>(Envelope.size()) - 1; }
  int32_t AudioSize() const { return audioSize_; }

  // One pixel column of the audio view.
  struct TWaveColumn {
    int8_t Max = 0, Min = 0;
    int32_t First = -1, Last = -1;  // pairs; -1 beyond the audio
  };
  std::vector<TWaveColumn> BuildWaveColumns(int32_t width) const;
  // A press on the audio view at a pair: the left button starts a new selection
  // there, the right one takes the nearer end (the end right of the middle); a drag
  // then moves that end, across the other one as well.
  void SelectionPress(int32_t pair, bool rightButton);
  void SelectionDrag(int32_t pair);
  void ZoomIn(int32_t width);
  void ZoomOut(int32_t width);
  // The overview bar's press and drag: the window, as wide as it is, centred on the
  // pair, kept inside the audio.
  void CentreView(int32_t pair);
  // The audio of the current text box's tags in envelope pairs, tag by tag in text
  // order; a tag without audio has an empty range (Last < First).
  struct TTagRange {
    int32_t First = 0, Last = -1;
  };
  std::vector<TTagRange> TagRanges();

  bool NewCourseware();
  void InitEditor();
  void ResetMakerExtras();
  // Takes a working file name no other instance holds: "temp/maker/Maker_Temp.mivo",
  // then the ten with a digit, each tried once. False (reported) when all are held.
  bool MakeWorkFileName();
  void LoadWaveEnvelope();

  // Inserts the audio of a WAVE or MP3 file at offset (bytes into the audio) and
  // waits for it. A file that cannot be imported is reported and changes nothing.
  bool InsertAudio(const std::string& path, int32_t offset);
  // The same on a worker thread, the window free meanwhile: OnImportProgress gets the
  // per cent done; at the end the document takes the audio and OnImportEnd tells
  // whether it did (both on the main thread). False when an import runs already.
  bool StartInsertAudio(const std::string& path, int32_t offset);
  bool Importing() const { return import_ != nullptr; }
  // Drops a running import: the working file stays as it was.
  void StopImport();
  std::function<void(int percent)> OnImportProgress;
  std::function<void(bool imported)> OnImportEnd;
  void DeleteAudioRange(int32_t from, int32_t to);

  // ---- text editing on the current item ----
  std::string& Text() { return Items[static_cast<size_t>(CurItem - 1)].Payload; }
  // Every edit of the current box's payload: bytes [from, to) become `bytes`, and
  // the caret and the last tag's position follow the text they stood in.
  void ReplaceText(size_t from, size_t to, const std::string& bytes);
  void WriteTagAtCaret(const TTextStyle& style, bool atLastTag);
  void KeyBackspace();
  void KeyDelete();
  void KeyEnter();
  void KeyLeft();
  void KeyRight();
  void TypeText(const std::string& typed);
  // A press on the page at page point (x, y): selects the item under it and places
  // the caret; in split mode a default tag goes in at the caret.
  void PagePress(int32_t x, int32_t y);
  // A drag from the press: a picture's right 6 pixels or a text box's right border
  // widen it (never below 20 and 30), any other part of a picture or border moves
  // it. Item 1 stays where it is.
  void PageMove(int32_t x, int32_t y);
  void PageRelease();
  // After a press that placed the caret in a text: the sentence there, when it has
  // audio, becomes the selection and plays from its start. False when it has none.
  bool ReplaySentence();
  // What the pointer over page point (x, y) would grab.
  enum class TPagePointer { Default, Text, Move, Width };
  TPagePointer PointerAt(int32_t x, int32_t y) const;
  void AddTextBox(int32_t top);
  // A picture the installed pictures cannot read is refused with a message.
  bool AddPicture(const std::string& path, int32_t top);

  // ---- playback and timing ----
  void PlayClick();
  void StopClick();
  void WavSepClick();

  // ---- the book file ----
  void BuildLessonFromItems(TBookLesson& lesson);
  // Reported failures: "文件被占用，无法保存", more sentences than a reader takes,
  // "保存失败" with the reason; the book saved before stays whole.
  bool SaveBookFile(const std::string& path);
  bool ReadBookHeader(const std::string& path);
  // Takes the first lesson of a book file into the document. A file refused (no
  // book, a rate other than the working one, no lesson, counts beyond the tables)
  // is reported and changes nothing: page, audio and working file stay as they were.
  bool OpenBookFile(const std::string& path, bool startNewOnFailure);

 private:
  void Notify(int kind, const std::string& text = std::string());
  int ItemAt(int32_t x, int32_t y) const;  // from the last item back; 1 when none
  enum class TDrag { None, Move, Width };
  TDrag DragAt(int item, int32_t x, int32_t y) const;
  void KeepViewInside();
  TTextStyle TagAt(size_t pos);
  // The first working file name no lock holds (this instance's own included), into
  // lock and workFile.
  static bool TakeWorkFileName(TWorkFileLock& lock, std::string& workFile);
  // The working file and what was made beside it go, and its name is free again.
  void GiveUpWorkFile();
  bool ReadAudio(std::string& audio, int32_t& dataStart);
  bool WriteWorkFile(const std::string& audio);
  class TImportThread;
  bool TakeImport(TAudioImportResult& result);
  void ImportEnded();

  TPageCanvas& canvas_;
  IMakerPlayer& player_;
  std::unique_ptr<TLessonState> lesson_;
  TWorkFileLock workLock_;
  TDrag drag_ = TDrag::None;
  int32_t selAnchor_ = 0;  // the selection end a drag does not move
  int32_t dragX_ = 0, dragY_ = 0;
  int32_t audioSize_ = 0;
  std::unique_ptr<TImportThread> import_;
  std::shared_ptr<const int> importToken_;  // progress of a dropped import finds it gone
};

}  // namespace vizu

#pragma once
// The conversion form: created at start-up and never shown itself, it gathers the
// file-type conversions of the program: the title splash with its sound, a
// downloaded content package turned into a book file (the package's MP3 audio is
// decoded by the MP3 player engine into the book file's WAVE audio, the book data
// copied behind it), the default book restored from its package, the lessons of a
// book file read into the lesson directory, and the MP3 encoding of takes, of whole
// lessons with the learner's takes, and of WAVE files.
//
// Everything runs on the main thread; the player decodes on a thread of its own and
// reports its states on the main thread. The title splash draws: it is a class of
// the voice engine's Qt library (voice/TitleSplash.h); the form needs no toolkit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/Mp3Decoder.h"
#include "book/BookFile.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "rtl/Timer.h"

namespace vizu {

using TXaudioPlayer = audio::TMp3Player;

class TXaudioPlayerThread;
using TTitleDoneEvent = std::function<void(TXaudioPlayerThread* Sender)>;

// The content conversion's state. The program has one (ConversionState()); Reset
// gives the values at start.
struct TConversionState {
  static TConversionState& Default();
  void Reset() { *this = TConversionState{}; }

  // Set by the main window's batch content tools, never cleared while the program
  // runs: a package is copied to its ".mivm" name before conversion and not deleted
  // afterwards.
  uint8_t KeepPackages = 0;
  // The English texts of the lesson last encoded by EncodeLessonToMp3.
  std::string LessonHtmlText{};
  // The info record of the book file read last by LoadBookFileLessons.
  TBookInfoRecord OpenBookInfo{};
};

inline TConversionState& ConversionState() { return rtl::TInstalled<TConversionState>::Get(); }

class TXaudioPlayerThread {
 public:
  // Hands the book library's downloaded packages to ConvertPackage from now on.
  TXaudioPlayerThread();
  // Deletes the package of the last conversion when it is still there.
  ~TXaudioPlayerThread();
  TXaudioPlayerThread(const TXaudioPlayerThread&) = delete;
  TXaudioPlayerThread& operator=(const TXaudioPlayerThread&) = delete;

  void FormCreate();  // clears the busy bytes

  std::unique_ptr<TXaudioPlayer> XaudioPlayer1;  // the main window stops it when it closes
  // The bell a drill rings before the learner's turn: XaudioPlayer1 stops and plays
  // Folder + "lib/Ringing.mivo" when that file is there.
  void PlayRinging(const std::string& Folder);

  // ---- content packages ----
  // Set from the start of a conversion until its end, an error, or the decision
  // not to convert.
  uint8_t ConvertBusy = 0;
  uint8_t ConvertBusy2 = 0;
  uint8_t ConvertBusy3 = 0;
  std::string PackageFile;  // the package of the running or last conversion

  // Starts turning Package into the book file of the same name with the extension
  // ".mivo" and returns at once; Control1 and Control2 (0: none) are told to repaint
  // when it ends. A package that arrives during a conversion is converted after it.
  // A package that does not read as one (no marker, numbers that do not fit the
  // file, no book signature, audio that does not decode to its size) is refused
  // with a message and left as it is. False only when the player could not be
  // started.
  bool ConvertPackage(const std::string& Package, rtl::HWND Control1, rtl::HWND Control2);
  // The same, then waits with the message loop running until the conversion ends.
  void ConvertPackageWait(const std::string& Package, rtl::HWND Control1, rtl::HWND Control2);
  // Where the end of a conversion (the book file finished, its lessons read into the
  // directory) runs: in the owners of whoever the form reports to, as a step handed
  // to this; false when nobody is there to take the book. Unset: right here.
  std::function<bool(const std::function<void()>& step)> RunInOwner;

  void ConversionPlayerState(int State);
  void ConversionAck(int Ack);
  void ConversionError(const std::string& Message);

  // ---- MP3 encoding (the book audio's rate, mono, 16 bits; false when the file
  // could not be written whole) ----
  bool EncodeRecordingToMp3(const std::string& FileName, int32_t N);
  // List: segment numbers separated by ";". 0 (and no file) when none of them
  // holds a take; else every listed take in list order in one file, and 1.
  int32_t EncodeRecordingsToMp3(const std::string& FileName, const std::string& List);
  // The open lesson, with the learner's takes of Mode (1..4: the recording slot of
  // the sentence entries) in place of the model sentences.
  bool EncodeLessonToMp3(const std::string& FileName, int32_t Mode);

  // The takes of the open lesson's recording fields, in field order: every one, or
  // only field Field (from 1) when Field > 0. A field that is none, or holds no take,
  // adds nothing, so the file may hold no audio at all.
  bool ExportRecordingFields(const std::string& FileName, int32_t Field);

  // Frees a player once its event handler has returned.
  static void FreePlayerLater(std::unique_ptr<TXaudioPlayer> player);

 private:
  void EndConversion();

  std::unique_ptr<TXaudioPlayer> conversionPlayer_;
  std::string streamFile_;  // the package's MP3 stream, decoded from here
  rtl::HWND control1_ = 0;
  rtl::HWND control2_ = 0;
};

// The one conversion form, while it exists.
extern TXaudioPlayerThread* XaudioPlayerThread;

// Start-up: when lib/Default.mivo is missing, its speed-mark file goes and its
// package lib/Default.mivom, when there, is converted. Returns 0.
int32_t RestoreDefaultBook();
// Start-up: a lesson package in the download folder that an update left behind (the
// program ended before its book took the old one's place) is converted again; one
// whose book is there in its version, or that does not read, goes. Returns how many
// conversions it started.
int32_t FinishInterruptedUpdates();
// Reads the lessons of a book file into the lesson directory, registers the file
// in the book file list and refreshes the shown lesson rows. False (nothing added)
// when the file is no readable book file.
bool LoadBookFileLessons(const std::string& BookFile);
// The second half of a conversion: the book data goes behind the decoded audio of
// the book file, the lessons are read, and the package is deleted (kept with
// KeepPackages). A package whose audio size does not fit what was decoded is
// refused with a message; the package stays and the unfinished book file goes.
bool FinishPackageConversion(const std::string& Package);
// Encodes a WAVE file with its own format. The MP3 starts with the first 4000
// bytes of the audio once, then the whole audio. When Mp3File cannot be replaced,
// another name is taken; UsedName is the file written.
bool ConvertWavToMp3(const std::string& Mp3File, const std::string& WavFile, std::string& UsedName);

}  // namespace vizu

// The conversion form without its title splash: content packages to book files,
// the lessons of a book file into the lesson directory, and the MP3 encoders of
// takes, lessons and WAVE files.
#include "voice/XaudioPlayerThread.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>

#include "voice/Mp3Out.h"
#include "voice/TakeRate.h"
#include "audio/WavFile.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/ContentPackage.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/UiText.h"
#include "foundation/UnsavedFiles.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

TConversionState& TConversionState::Default() {
  static TConversionState state;
  return state;
}

TXaudioPlayerThread* XaudioPlayerThread = nullptr;

namespace {

// What a control does when it is told to repaint itself.
constexpr uint32_t kRefreshMessage = 15;
constexpr int kPieceBytes = 4096;

struct TPendingPackage {
  std::string Package;
  rtl::HWND Control1, Control2;
};
// Packages that arrived while another was being converted, converted in turn.
std::deque<TPendingPackage> gPendingPackages;

std::string BookFileOf(const std::string& package) { return rtl::ChangeFileExt(package, ".mivo"); }
// The new book is made under this name beside the one it replaces, which stays the
// lesson until the new one is whole and checked.
std::string WorkingBookOf(const std::string& package) { return BookFileOf(package) + ".part"; }

// A name that cannot be deleted (a file held open elsewhere, a folder) counts as
// there.
bool NamePresent(const std::string& path) { return rtl::FileExists(path) || rtl::DirectoryExists(path); }

uint32_t BookAudioRate() {
  if (Form3 && Form3->Player && Form3->Player->Format().nSamplesPerSec > 0)
    return Form3->Player->Format().nSamplesPerSec;
  return 22050;
}

TAdvancedwavRec* FormRecorder() { return Form3 ? Form3->Recorder.get() : nullptr; }

// Book audio from..to (offsets into the sample data) through the player's reader,
// in pieces of at most maxPiece bytes.
bool WriteBookAudio(TMp3Out& out, int32_t from, int32_t to, int32_t maxPiece) {
  TAdvancedwavPlayer* p = Form3 ? Form3->Player.get() : nullptr;
  if (!p) return false;
  std::string buffer;
  for (int32_t at = from; at < to;) {
    const int32_t piece = std::min(maxPiece, to - at);
    buffer.resize(static_cast<size_t>(piece));
    const int got = p->ReadAudio(at, buffer.data(), piece);
    if (got <= 0) return false;
    if (!out.Write(buffer.data(), got)) return false;
    at += got;
  }
  return true;
}

// An exercise field answered by a take; its answer is the take's segment number.
constexpr int8_t kRecordingFieldKind = -7;

// The recording segment of sentence k's study entry in the slot of Mode (the
// int32 at offset Mode x 4), or -1 when it holds no take.
int32_t TakeOfSentence(int32_t k, int32_t mode) {
  if (mode < 1 || mode > 4 || k < 1 || k > kSentenceEntrySlots) return -1;
  const auto* entry = reinterpret_cast<const char*>(&StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)]);
  const int32_t segment = rtl::GetI32(entry + mode * 4);
  return RecordingExists(segment) ? segment : -1;
}

// Hands the book library's downloaded packages to the form that lives.
class TFormPackageConverter : public IPackageConverter {
 public:
  void ConvertDownloadedPackage(rtl::HWND owner, const std::string& package) override {
    if (XaudioPlayerThread) XaudioPlayerThread->ConvertPackage(package, owner, 0);
  }
};
TFormPackageConverter gPackageConverter;

}  // namespace

// ---- the form ----

TXaudioPlayerThread::TXaudioPlayerThread() {
  XaudioPlayerThread = this;
  XaudioPlayer1 = std::make_unique<TXaudioPlayer>();
  FormCreate();
  rtl::TInstalled<IPackageConverter>::Install(&gPackageConverter);
}

void TXaudioPlayerThread::PlayRinging(const std::string& Folder) {
  if (!XaudioPlayer1) return;
  TXaudioPlayer& player = *XaudioPlayer1;
  player.Stop();
  const std::string ring = Folder + "lib/Ringing.mivo";
  if (!rtl::FileExists(ring)) return;
  player.OutputClose();
  player.InputClose();
  if (!player.InputOpen(ring) || !player.OutputOpen("") || !player.Play()) rtl::Log("ring tone " + ring + " cannot be played");
}

TXaudioPlayerThread::~TXaudioPlayerThread() {
  rtl::TInstalled<IPackageConverter>::Install(nullptr);
  gPendingPackages.clear();
  if (conversionPlayer_ && !PackageFile.empty()) {
    // Cut short: the half-made book goes, and the package waits for the next start.
    conversionPlayer_.reset();
    rtl::DeleteFile(WorkingBookOf(PackageFile));
    PackageFile.clear();
  }
  conversionPlayer_.reset();
  XaudioPlayer1.reset();
  if (!streamFile_.empty()) rtl::DeleteFile(streamFile_);
  if (!PackageFile.empty() && rtl::FileExists(PackageFile)) rtl::DeleteFile(PackageFile);
  if (XaudioPlayerThread == this) XaudioPlayerThread = nullptr;
}

void TXaudioPlayerThread::FormCreate() {
  ConvertBusy = 0;
  ConvertBusy2 = 0;
  ConvertBusy3 = 0;
}

void TXaudioPlayerThread::FreePlayerLater(std::unique_ptr<TXaudioPlayer> player) {
  if (!player) return;
  std::shared_ptr<TXaudioPlayer> held(player.release());
  rtl::CallAfter([held] {});
}

// ---- content packages ----

bool TXaudioPlayerThread::ConvertPackage(const std::string& Package, rtl::HWND Control1, rtl::HWND Control2) {
  // One conversion at a time: the player, the stream file and the controls are
  // the running conversion's.
  if (ConvertBusy) {
    gPendingPackages.push_back({Package, Control1, Control2});
    return true;
  }
  ConvertBusy = 1;
  ConvertBusy2 = 1;
  auto notConverted = [this] {
    EndConversion();
    return true;
  };

  const std::string book = BookFileOf(Package);
  const std::string working = WorkingBookOf(Package);
  // A package that already bears the book file's name would be replaced by its book.
  if (rtl::SamePath(book, Package)) return notConverted();
  // The book there now stays untouched until the new one is whole.
  rtl::DeleteFile(working);
  if (NamePresent(working)) return notConverted();
  if (ConversionState().KeepPackages) rtl::CopyFile(Package, rtl::ChangeFileExt(Package, ".mivm"), false);

  TContentPackage package;
  if (const TBookReadResult read = ReadContentPackage(Package, package); !read) {
    rtl::LogError("Content package \"" + Package + "\" not converted: " + Describe(read));
    if (read.What != TBookFileError::CannotOpen) ChiShowMessage(BadPackageText());
    return notConverted();
  }

  // The player decodes the audio stream alone, never the book data behind it.
  streamFile_ = Package + ".mp3";
  {
    auto in = rtl::TFileStream::TryOpen(Package, rtl::TFileMode::OpenRead);
    auto out = rtl::TFileStream::TryOpen(streamFile_, rtl::TFileMode::Create);
    if (!in || !out || out->CopyFrom(*in, package.Offset) != package.Offset) {
      out.reset();
      rtl::DeleteFile(streamFile_);
      streamFile_.clear();
      return notConverted();
    }
  }

  PackageFile = Package;
  control1_ = Control1;
  control2_ = Control2;
  conversionPlayer_ = std::make_unique<TXaudioPlayer>();
  conversionPlayer_->OnState = [this](int state) { ConversionPlayerState(state); };
  conversionPlayer_->OnAck = [this](int ack) { ConversionAck(ack); };
  conversionPlayer_->OnError = [this](const std::string& message) { ConversionError(message); };
  if (!conversionPlayer_->InputOpen(streamFile_) || !conversionPlayer_->OutputOpen("wav:" + working) ||
      !conversionPlayer_->Play()) {
    conversionPlayer_.reset();
    PackageFile.clear();
    EndConversion();
    return false;
  }
  return true;
}

void TXaudioPlayerThread::ConvertPackageWait(const std::string& Package, rtl::HWND Control1, rtl::HWND Control2) {
  ConvertPackage(Package, Control1, Control2);
  while (ConvertBusy) {
    rtl::Services().Sleep(20);
    rtl::ProcessMessages();
  }
}

void TXaudioPlayerThread::ConversionPlayerState(int State) {
  if (State != TXaudioPlayer::kStateEof || !conversionPlayer_) return;
  conversionPlayer_->InputClose();
  conversionPlayer_->OutputClose();
}

void TXaudioPlayerThread::ConversionAck(int Ack) {
  if (Ack != TXaudioPlayer::kAckOutputClosed || !conversionPlayer_) return;
  FreePlayerLater(std::move(conversionPlayer_));
  bool finished = false;
  const auto finish = [&] { finished = FinishPackageConversion(PackageFile); };
  if (!RunInOwner)
    finish();
  else if (!RunInOwner(finish))
    rtl::DeleteFile(WorkingBookOf(PackageFile));  // nobody takes the book: the package waits for the next start
  if (!finished) PackageFile.clear();  // kept for another try
  for (rtl::HWND control : {control1_, control2_})
    if (control) rtl::PostMessage(control, kRefreshMessage, 0, 0);
  EndConversion();
}

void TXaudioPlayerThread::ConversionError(const std::string& /*Message*/) {
  if (!conversionPlayer_) return;
  const int writeError = conversionPlayer_->OutputErrorCode();
  FreePlayerLater(std::move(conversionPlayer_));
  // The stream did not decode, or the disk did not take it: the half-made book goes,
  // the book there before stays, and so does the package, for another try.
  rtl::DeleteFile(WorkingBookOf(PackageFile));
  if (writeError != 0)
    ReportUnsavedFile(TUnsavedFile::Book, BookFileOf(PackageFile), writeError);
  else
    ChiShowMessage(BadPackageText());
  PackageFile.clear();
  EndConversion();
}

void TXaudioPlayerThread::EndConversion() {
  if (!streamFile_.empty()) {
    rtl::DeleteFile(streamFile_);
    streamFile_.clear();
  }
  control1_ = control2_ = 0;
  ConvertBusy = 0;
  ConvertBusy2 = 0;
  ConvertBusy3 = 0;
  if (!gPendingPackages.empty()) {
    const TPendingPackage next = gPendingPackages.front();
    gPendingPackages.pop_front();
    ConvertPackage(next.Package, next.Control1, next.Control2);
  }
}

bool FinishPackageConversion(const std::string& Package) {
  const std::string bookPath = BookFileOf(Package);
  const std::string working = WorkingBookOf(Package);
  bool written = false, stored = true;
  {
    auto book = rtl::TFileStream::TryOpen(working, rtl::TFileMode::OpenReadWrite);
    if (!book) return false;
    TContentPackage package;
    auto in = rtl::TFileStream::TryOpen(Package, rtl::TFileMode::OpenRead);
    if (in && ReadContentPackage(Package, package)) {
      // What the player decoded must be the audio the package announces, give or
      // take the codec's start and end (a second at most): the lessons' audio
      // ranges are counted in it.
      const audio::TWavHeader head = audio::ReadWavHeader(*book);
      const bool headRead = head.Complete() && book->Size() >= kWaveHeaderSize;
      const int64_t decoded = book->Size() - kWaveHeaderSize;
      const int64_t slack = headRead ? std::max(static_cast<int32_t>(head.WaveFormat().nAvgBytesPerSec), 0) : 0;
      if (headRead && std::llabs(decoded - package.Size) <= slack) {
        char field[4];
        rtl::PutI32(field, package.Size + 36);
        book->SetPosition(4);
        book->Write(field, 4);
        rtl::PutI32(field, package.Size);
        book->SetPosition(40);
        book->Write(field, 4);
        // Exactly Size bytes of audio: a short decode is filled with silence, a long
        // one cut.
        book->SetSize(int64_t{package.Size} + kWaveHeaderSize);
        book->SetPosition(int64_t{package.Size} + kWaveHeaderSize);
        in->SetPosition(package.Offset);
        const int64_t data = package.FileSize - package.Offset;
        int64_t copied = 0;
        std::array<char, kPieceBytes> block;
        for (;;) {
          const int64_t n = in->Read(block.data(), kPieceBytes);
          if (n <= 0 || book->Write(block.data(), n) != n) break;
          copied += n;
        }
        // What the disk does not take whole is no book either, but the package is
        // not to blame for it.
        stored = copied == data && book->Sync();
        written = stored;
      }
    }
  }
  // The new book must read as one before it takes the old one's place.
  if (written) written = static_cast<bool>(TBookFileReader().Open(working));
  // The old audio's speed marks go first: the old book without them still plays
  // (they are made again), the new one with them would not fit.
  if (written) rtl::DeleteFile(bookPath + "s");
  if (written && !rtl::RenameFile(working, bookPath)) stored = written = false;
  if (!written || !LoadBookFileLessons(bookPath)) {
    // Refused: the package stays, the unfinished book goes, and the book there before
    // is the lesson still.
    rtl::DeleteFile(working);
    if (stored)
      ChiShowMessage(BadPackageText());
    else
      ReportUnsavedFile(TUnsavedFile::Book, bookPath);
    return false;
  }
  if (!ConversionState().KeepPackages) rtl::DeleteFile(Package);
  if (UserSettings().SavedAccount.UserID > 0 && LessonState().BokInfos && LessonState().BokInfos->Count > 0)
    ReportLessonLoad(LoadLessonData(LessonState().BokInfos->Count), LessonState().BokInfos->Count);
  return true;
}

int32_t RestoreDefaultBook() {
  const std::string book = ProgramState().AppRootPath + "lib/Default.mivo";
  if (rtl::FileExists(book)) return 0;
  if (rtl::FileExists(book + "s")) rtl::DeleteFile(book + "s");
  const std::string package = rtl::ChangeFileExt(book, ".mivom");
  if (!rtl::FileExists(package) || !XaudioPlayerThread) return 0;
  // Another start (a second pane) while it converts: a second conversion would delete
  // the book the first one has just made.
  if (XaudioPlayerThread->ConvertBusy && rtl::SamePath(XaudioPlayerThread->PackageFile, package)) return 0;
  XaudioPlayerThread->ConvertPackage(package, 0, 0);
  return 0;
}

int32_t FinishInterruptedUpdates() {
  if (!XaudioPlayerThread) return 0;
  const std::string folder = ProgramState().DataRoot() + "Download/";
  int32_t started = 0;
  for (const std::string& name : rtl::ListFolder(folder)) {
    const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(name));
    if (ext != ".miva" && ext != ".mivoa") continue;
    const std::string package = folder + name;
    TContentPackage read;
    if (!ReadContentPackage(package, read)) {
      rtl::LogError("Content package \"" + package + "\" left from an update does not read: dropped");
      rtl::DeleteFile(package);
      continue;
    }
    TBookFileReader book;
    if (book.Open(BookFileOf(package)) && book.Info.VersionTime() >= read.Info.VersionTime()) {
      // The update went in before the end: only its package was left.
      if (!ConversionState().KeepPackages) rtl::DeleteFile(package);
      continue;
    }
    if (XaudioPlayerThread->ConvertBusy && rtl::SamePath(XaudioPlayerThread->PackageFile, package)) continue;
    XaudioPlayerThread->ConvertPackage(package, 0, 0);
    ++started;
  }
  return started;
}

bool LoadBookFileLessons(const std::string& BookFile) {
  TBookInfoRecord info;
  if (!RegisterBookFile(BookFile, &info)) return false;
  ConversionState().OpenBookInfo = info;
  return true;
}

// ---- MP3 encoding ----

bool TXaudioPlayerThread::EncodeRecordingToMp3(const std::string& FileName, int32_t N) {
  TMp3Out out;
  const bool ok = out.Open(FileName, 1, static_cast<int32_t>(BookAudioRate()), 16) && WriteTake(out, FormRecorder(), N, BookAudioRate());
  return out.Close() && ok;
}

int32_t TXaudioPlayerThread::EncodeRecordingsToMp3(const std::string& FileName, const std::string& List) {
  std::vector<int32_t> takes;
  rtl::TStringList items;
  items.SetText(rtl::ReplaceAll(List, ";", "\r\n"));
  for (const std::string& item : items.Lines()) {
    int32_t n;
    if (rtl::TryStrToInt(rtl::Trim(item), n) && RecordingExists(n)) takes.push_back(n);
  }
  if (takes.empty()) return 0;
  TMp3Out out;
  bool ok = out.Open(FileName, 1, static_cast<int32_t>(BookAudioRate()), 16);
  for (int32_t n : takes) ok = ok && WriteTake(out, FormRecorder(), n, BookAudioRate());
  if (out.Close() && ok) return 1;
  // A file cut short is not offered for upload.
  rtl::DeleteFile(FileName);
  return 0;
}

bool TXaudioPlayerThread::ExportRecordingFields(const std::string& FileName, int32_t Field) {
  TMp3Out out;
  bool ok = out.Open(FileName, 1, static_cast<int32_t>(BookAudioRate()), 16);
  const auto& groups = LessonState().ExerciseGroups;
  const int32_t count = std::clamp<int32_t>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots);
  for (int32_t i = 1; ok && i <= count; ++i) {
    const TExerciseGroup* g = groups[static_cast<size_t>(i - 1)].get();
    if (!g || g->Kind() != kRecordingFieldKind || (Field > 0 && Field != i)) continue;
    const TExerciseResult* answer = StudyRecordState().ExerciseResults[static_cast<size_t>(i - 1)].get();
    int32_t n = 0;
    if (!answer || !rtl::TryStrToInt(rtl::Trim(answer->AnswerText()), n) || !RecordingExists(n)) continue;
    ok = WriteTake(out, FormRecorder(), n, BookAudioRate());
  }
  return out.Close() && ok;
}

bool TXaudioPlayerThread::EncodeLessonToMp3(const std::string& FileName, int32_t Mode) {
  ConversionState().LessonHtmlText.clear();
  TMp3Out out;
  bool ok = out.Open(FileName, 1, static_cast<int32_t>(BookAudioRate()), 16);
  const TLessonRecord& lesson = LessonState().BokInfos
                                    ? LessonState().BokInfos->GetLesson(std::max(StudyState().CurLessonIndex, 0))
                                    : TLessonRecord{};
  const int32_t count = std::min<int32_t>(lesson.SentenceCount, kLessonTableSlots);
  auto hasAudio = [](int32_t k) {
    const TSentenceRecord* s = LessonSentence(k);
    return s && s->Length > 0;
  };
  int32_t position = lesson.AudioStart;
  int32_t first = 1, last = count;
  if (Mode == 3 || Mode == 4) {
    int32_t a = 0, b = 0;
    for (int32_t k = 1; k <= count; ++k) {
      if (!hasAudio(k) || TakeOfSentence(k, Mode) < 0) continue;
      if (a == 0) a = k;
      b = k;
    }
    if (a > 0) {
      first = a;
      last = b;
      if (a != 1) position = LessonSentence(a)->Start;
    }
  }
  // Gaps between the sentences are kept only on lessons whose flag words say so.
  const bool keepGaps = lesson.Flags <= 0 || lesson.PageFlags <= 0;
  for (int32_t k = first; ok && k <= last; ++k) {
    if (!hasAudio(k)) continue;
    const TSentenceRecord& s = *LessonSentence(k);
    const std::string text = LessonString(s.EnglishTextIndex);
    ConversionState().LessonHtmlText += rtl::ReplaceAll(rtl::XmlEscape(text) + "<br/>", ";", "<>");
    if (keepGaps && position < s.Start) ok = WriteBookAudio(out, position, s.Start, kPieceBytes);
    position = s.Start + s.Length;
    const int32_t take = TakeOfSentence(k, Mode);
    if (ok) ok = take >= 0 ? WriteTake(out, FormRecorder(), take, BookAudioRate()) : WriteBookAudio(out, s.Start, position, s.Length);
  }
  return out.Close() && ok;
}

bool ConvertWavToMp3(const std::string& Mp3File, const std::string& WavFile, std::string& UsedName) {
  std::string name = Mp3File;
  rtl::DeleteFile(name);
  while (NamePresent(name)) {
    name = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) + rtl::IntToStr(rtl::Random(100)) + ".mp3";
    if (rtl::FileExists(name)) rtl::DeleteFile(name);
  }
  UsedName = name;

  auto wav = rtl::TFileStream::TryOpen(WavFile, rtl::TFileMode::OpenRead);
  if (!wav) return false;
  const audio::TWavHeader head = audio::ReadWavHeader(*wav);
  if (!head.Complete()) return false;
  const audio::TWaveFormatEx f = head.WaveFormat();
  TMp3Out out;
  bool ok = out.Open(name, f.nChannels, static_cast<int32_t>(f.nSamplesPerSec), f.wBitsPerSample);
  wav->SetPosition(kWaveHeaderSize);
  std::string block(50000, '\0');
  bool leadIn = true;
  while (ok) {
    const int64_t n = wav->Read(block.data(), static_cast<int64_t>(block.size()));
    if (n <= 0) break;
    // The first 4000 bytes once more in front: the MP3 opens with them, then plays
    // the whole audio from its start.
    if (leadIn) ok = out.Write(block.data(), static_cast<int32_t>(std::min<int64_t>(n, 4000)));
    leadIn = false;
    ok = ok && out.Write(block.data(), static_cast<int32_t>(n));
  }
  return out.Close() && ok;
}

}  // namespace vizu

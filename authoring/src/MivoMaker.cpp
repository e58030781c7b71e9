/*
 * Holds a courseware document while it is edited: page items with timing tags in their text, a
 * working wave file with the audio, and a view and selection over its envelope. NewCourseware or
 * OpenBookFile has to provide the working file first, whose name is held by a lock file beside it.
 * Tag times are byte offsets into the audio, while view and selection count pairs of kPairBytes. A
 * background import builds a new file on its own thread and the result is renamed over the working
 * file. Saving lays the items out again as sentence records and pictures.
 */
#include "authoring/MivoMaker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "authoring/SolidJpeg.h"
#include "authoring/WaveConvert.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "rtl/Threads.h"

namespace vizu {

// Takes files ending in .jpg, in either case, and keeps their bytes unchanged. The outputs are set
// only once the picture has been decoded, so a failure leaves them as they were.
bool IMakerPictures::Load(const std::string& path, std::string& jpeg, int32_t& width, int32_t& height) {
  if (rtl::UpperCase(rtl::ExtractFileExt(path)) != ".JPG") return false;
  std::string bytes;
  TJpegPicture picture;
  if (!rtl::ReadFileBytes(path, bytes) || !picture.LoadFromBytes(bytes)) return false;
  jpeg = std::move(bytes);
  width = picture.Width;
  height = picture.Height;
  return true;
}

// This default ignores the size asked for and hands the picture back as it is.
std::string IMakerPictures::Stretched(const std::string& jpeg, int32_t, int32_t) { return jpeg; }

IMakerPictures& IMakerPictures::Default() {
  static IMakerPictures pictures;
  return pictures;
}

TWorkFileLock::~TWorkFileLock() { Release(); }

// Locks path + ".lock" rather than the file itself, because an import replaces the working file by
// a rename and a lock on the old file would not follow. It never waits: a name held elsewhere
// gives false. A lock this object already held is given up first.
bool TWorkFileLock::TryLock(const std::string& path) {
  Release();
  const std::string file = path + ".lock";
  // Close-on-exec keeps a program started from here from inheriting the descriptor, and the lock
  // with it.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A holder giving the name up may have removed the file after it was opened here:
  // a lock on that file would hold nothing against the next instance.
  struct stat held {}, named {};
  // Device and inode of the opened file must match those the name leads to now. If they differ,
  // the name was removed or made anew in between and the attempt counts as failed.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::stat(file.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  file_ = file;
  return true;
}

// Closing the descriptor drops the lock; the lock file itself stays on the disk.
void TWorkFileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  file_.clear();
}

// The name is removed while the lock is still held. After the close another instance could have
// locked that file, and the unlink would take its name away.
void TWorkFileLock::Remove() {
  if (fd_ >= 0) ::unlink(file_.c_str());
  Release();
}

namespace {

// What the maker makes under a working file's name: the file itself, a decoded MP3
// and an import's new file.
void RemoveWorkFiles(const std::string& name) {
  for (const char* end : {"", ".wav", ".new"})
    if (rtl::FileExists(name + end)) rtl::DeleteFile(name + end);
}

}  // namespace

TMivoMaker::TMivoMaker(TPageCanvas& canvas, IMakerPlayer& player)
    : canvas_(canvas), player_(player), lesson_(std::make_unique<TLessonState>()) {
  lesson_->Reset();
}

// The import's worker: the job and its result, nothing of the document.
class TMivoMaker::TImportThread : public rtl::TThread {
 public:
  TImportThread(std::string source, std::string workFile, int64_t offset, std::function<void(int)> progress,
                std::function<void()> done)
      : source_(std::move(source)), workFile_(std::move(workFile)), offset_(offset), progress_(std::move(progress)),
        done_(std::move(done)) {}
  // The flag is set before the join, or the wait would last for the whole import. The join comes
  // before the members go, since Execute uses them.
  ~TImportThread() override {
    stop_ = true;
    Join();
    // Finished but never taken: its new working file goes too.
    if (!Result.NewWorkFile.empty()) rtl::DeleteFile(Result.NewWorkFile);
  }
  const std::string& WorkFile() const { return workFile_; }
  TAudioImportResult Result;

 protected:
  // Result belongs to the worker until done_ is called or the thread has been joined. A stopped
  // import reports nothing.
  void Execute() override {
    Result = ImportAudio(source_, workFile_, offset_, progress_, stop_);
    if (!stop_) done_();
  }

 private:
  std::string source_, workFile_;
  int64_t offset_;
  std::function<void(int)> progress_;
  std::function<void()> done_;
  std::atomic<bool> stop_{false};
};

// The handler is cleared first, so that StopImport does not call into an owner that is itself
// being taken down.
TMivoMaker::~TMivoMaker() {
  OnImportEnd = nullptr;
  StopImport();
  GiveUpWorkFile();
}

// Files are deleted only under a held lock: without it the name may belong to another instance.
// The lock file goes after them, and WorkFile is left empty.
void TMivoMaker::GiveUpWorkFile() {
  if (workLock_.Held()) RemoveWorkFiles(WorkFile);
  workLock_.Remove();
  WorkFile.clear();
}

void TMivoMaker::Notify(int kind, const std::string& text) {
  if (OnMakerNotify) OnMakerNotify(kind, text);
}

void TMivoMaker::ResetMakerExtras() {
  TLessonExtras extras;
  ResetLessonExtras(extras, *lesson_);
  extras.PageWidth.Size = kPageWidth;
  InstallLessonExtras(std::move(extras), *lesson_);
  lesson_->TmquTexts.Clear();
  // Comes last because the summary is computed from the lesson as it has just been reset.
  SummarizeSentenceExercises(*lesson_);
}

bool TMivoMaker::MakeWorkFileName() {
  StopImport();  // an import into the old working file has nowhere to go
  // The old working file is of no more use: it goes, and its name is free again.
  GiveUpWorkFile();
  // On failure WorkFile stays empty, as the old name is already gone.
  return TakeWorkFileName(workLock_, WorkFile);
}

// Tries the plain name first and then the ten numbered ones in random order. On success the lock
// is held and nothing exists under the name; workFile is set only then.
bool TMivoMaker::TakeWorkFileName(TWorkFileLock& lock, std::string& workFile) {
  // A folder of the maker's own: every book the program copies under Temp/ takes a
  // file name there, and one named like the working file would land on the author's
  // audio, or be deleted by the next new courseware.
  const std::string folder = ProgramState().DataRoot() + "temp/maker/";
  rtl::ForceDirectories(folder);
  std::vector<std::string> names = {folder + "Maker_Temp.mivo"};
  std::vector<int> digits = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Shuffles in place from the back: the first round swaps slot 9 with one of slots 0 to 9, the
  // next slot 8 with one of 0 to 8.
  for (size_t k = digits.size(); k > 1; --k)
    std::swap(digits[k - 1], digits[static_cast<size_t>(rtl::Random(static_cast<int32_t>(k)))]);
  for (int d : digits) names.push_back(folder + "Maker_Temp" + std::to_string(d) + ".mivo");
  // What an instance that ended without giving its name up left behind: a name no
  // running instance holds is nobody's.
  for (const std::string& name : names) {
    TWorkFileLock left;
    if (!left.TryLock(name)) continue;
    RemoveWorkFiles(name);
    left.Remove();
  }
  for (const std::string& name : names) {
    if (!lock.TryLock(name)) continue;
    RemoveWorkFiles(name);
    // A leftover that could not be deleted, or a directory of that name, makes the name unusable;
    // its lock is released and the next one is tried.
    if (!rtl::FileExists(name) && !rtl::DirectoryExists(name)) {
      workFile = name;
      return true;
    }
    lock.Release();
  }
  rtl::Log("Maker working file: all " + std::to_string(names.size()) + " names are held Err");
  ChiShowMessage(rtl::Gbk("无法打开数据文件"));
  return false;
}

bool TMivoMaker::NewCourseware() {
  if (!MakeWorkFileName()) return false;
  Header = TLessonEntry{};
  Header.BackColor = 0xFFFFFF;
  lesson_->LessonStrings.Clear();
  lesson_->RoleNames.Clear();
  ResetMakerExtras();
  Items.clear();
  FileName.clear();
  Saved = false;
  TutorialStage = 0;
  // 256 silent samples, and as many zero bytes again behind them.
  std::string file = PcmWaveHeader(22050, 512) + std::string(1024, '\0');
  // On failure Items stays empty, since InitEditor, which gives the page its first text box, has
  // not run.
  if (!rtl::WriteFileBytes(WorkFile, file)) {
    ChiShowMessage(rtl::Gbk("无法打开数据文件"));
    return false;
  }
  InitEditor();
  return true;
}

// Puts the editor at the start of the first item and shows the whole audio. Both a new courseware
// and an opened book end here, once Items and WorkFile are in place.
void TMivoMaker::InitEditor() {
  // CurItem counts from 1 and indexes Items at CurItem - 1, so the page must have at least one
  // item.
  if (Items.empty()) Items.push_back(NewPageItem(5));
  CurItem = 1;
  Caret = 0;
  LastTagPos = 0;
  // A copy, because ReadLeadingTag takes the tag off the string it is given.
  std::string text = Text();
  CurStyle = ReadLeadingTag(text);
  SplitMode = 0;
  LoadWaveEnvelope();
}

bool TMivoMaker::ReadAudio(std::string& audio, int32_t& dataStart) {
  audio.clear();
  auto in = rtl::TFileStream::TryOpen(WorkFile, rtl::TFileMode::OpenRead);
  if (!in) return false;
  TWaveFormatInfo info;
  ReadRiffInfo(*in, info);
  if (info.FormatSize == 0) return false;
  dataStart = info.DataStart;
  // The header's size is not relied on: if it claims 1000 bytes and 600 follow the data start, 600
  // are read. A negative result becomes 0.
  int64_t size = std::clamp<int64_t>(std::min<int64_t>(info.DataSize, in->Size() - info.DataStart), 0, INT32_MAX);
  audio.resize(static_cast<size_t>(size));
  in->SetPosition(info.DataStart);
  // Cut to what was really read; an error counts as nothing read.
  audio.resize(static_cast<size_t>(std::max<int64_t>(in->Read(audio.data(), size), 0)));
  return true;
}

// Rewrites the whole file as a header and the audio, so the header's size always matches the bytes
// behind it.
bool TMivoMaker::WriteWorkFile(const std::string& audio) {
  return rtl::WriteFileBytes(WorkFile, PcmWaveHeader(22050, static_cast<uint32_t>(audio.size())) + audio);
}

// Works from 16-bit samples, two bytes each. If the file cannot be read the audio counts as empty.
// The view goes back to the whole length and the selection to the start.
void TMivoMaker::LoadWaveEnvelope() {
  std::string audio;
  int32_t dataStart = 0;
  ReadAudio(audio, dataStart);
  audioSize_ = static_cast<int32_t>(audio.size());
  TEnvelopeBuilder envelope(audio.size() / 2);
  envelope.Add(reinterpret_cast<const int16_t*>(audio.data()), audio.size() / 2);
  Envelope = envelope.Take();
  ViewFirst = 0;
  ViewLast = PairCount();
  SelStart = SelEnd = 0;
}

// Gives width + 1 columns whose pair ranges follow each other without a gap. For a view of 0 to
// 1000 on 100 pixels, column 0 covers pair 0, column 1 pairs 1 to 9 and column 2 pairs 10 to 19. A
// width of 0 or less gives one untouched column.
std::vector<TMivoMaker::TWaveColumn> TMivoMaker::BuildWaveColumns(int32_t width) const {
  std::vector<TWaveColumn> columns(static_cast<size_t>(std::max(width, 0)) + 1);
  int32_t from = ViewFirst;
  for (int32_t x = 0; x <= width && width > 0; ++x) {
    // The product is taken in 64 bits, as pairs times pixels can pass 32. The larger of the two
    // values moves at least one pair per pixel when the view holds fewer pairs than the width.
    const int32_t to = ViewFirst + std::max(x, static_cast<int32_t>(int64_t{ViewLast - ViewFirst} * x / width));
    TWaveColumn& c = columns[static_cast<size_t>(x)];
    // A maker that never got its working file has no audio to show.
    if (!Envelope.empty() && from <= PairCount()) {
      c.First = from;
      // The last pair is inclusive and never beyond PairCount(), which is itself read as an index
      // into Envelope.
      c.Last = std::min(std::max(to, from + 1), PairCount() + 1) - 1;
      c.Max = INT8_MIN;
      c.Min = INT8_MAX;
      for (int32_t p = c.First; p <= c.Last; ++p) {
        c.Max = std::max(c.Max, Envelope[static_cast<size_t>(p)].first);
        c.Min = std::min(c.Min, Envelope[static_cast<size_t>(p)].second);
      }
    }
    from = std::max(to, from + 1);
  }
  return columns;
}

// Shifts the view back without changing its width: with 1000 pairs, -50 to 150 becomes 0 to 200,
// and 900 to 1100 becomes 800 to 1000. A view as wide as the audio or wider becomes the whole of
// it.
void TMivoMaker::KeepViewInside() {
  const int32_t n = PairCount();
  if (ViewLast - ViewFirst >= n) {
    ViewFirst = 0;
    ViewLast = n;
    return;
  }
  if (ViewFirst < 0) {
    ViewLast -= ViewFirst;
    ViewFirst = 0;
  }
  if (ViewLast > n) {
    ViewFirst -= ViewLast - n;
    ViewLast = n;
  }
}

// Halves the view about its middle: 0 to 1000 becomes 250 to 750. On 600 pixels that would be too
// narrow, so it becomes 200 to 800 instead.
void TMivoMaker::ZoomIn(int32_t width) {
  if (ViewLast - ViewFirst <= width) return;  // already one pair per pixel
  const int32_t mid = (ViewFirst + ViewLast) / 2;
  ViewFirst = (ViewFirst + mid) / 2;
  ViewLast = (ViewLast + mid) / 2;
  if (ViewLast - ViewFirst < width) {
    ViewFirst = mid - width / 2;
    ViewLast = ViewFirst + width;
  }
  KeepViewInside();
}

// Doubles the view about its middle: 600 to 800 becomes 500 to 900. What then reaches past an end
// is put right by KeepViewInside.
void TMivoMaker::ZoomOut(int32_t) {
  const int32_t mid = (ViewFirst + ViewLast) / 2;
  ViewFirst = 2 * ViewFirst - mid;
  ViewLast = 2 * ViewLast - mid;
  KeepViewInside();
}

void TMivoMaker::CentreView(int32_t pair) {
  const int32_t width = ViewLast - ViewFirst;
  ViewFirst = std::clamp(pair, 0, PairCount()) - width / 2;
  ViewLast = ViewFirst + width;
  KeepViewInside();
}

// Gives one entry per tag in text order, so an index here is the tag's number. A tag without a
// time keeps its place with an empty range; leaving it out would shift the ones behind it.
std::vector<TMivoMaker::TTagRange> TMivoMaker::TagRanges() {
  std::vector<TTagRange> ranges;
  if (Items.empty() || Items[static_cast<size_t>(CurItem - 1)].Kind != TPageItem::kText) return ranges;
  std::string text = Text();
  while (!text.empty()) {
    if (text.front() == '<') {
      const TTextStyle tag = ReadLeadingTag(text);
      ranges.push_back(tag.AudioEnd > tag.AudioStart ? TTagRange{tag.AudioStart / kPairBytes, tag.AudioEnd / kPairBytes}
                                                     : TTagRange{});
    }
    SplitTextRun(text);
  }
  return ranges;
}

// Blocks until the import is done and cannot be cancelled, as its stop flag is never set. A
// background import is stopped first, since its result would otherwise replace the same working
// file.
bool TMivoMaker::InsertAudio(const std::string& path, int32_t offset) {
  StopImport();
  player_.Stop();
  const std::atomic<bool> never{false};
  TAudioImportResult result = ImportAudio(path, WorkFile, offset, nullptr, never);
  return TakeImport(result);
}

// Returns false while another import runs. True means started: the outcome comes through
// OnImportEnd.
bool TMivoMaker::StartInsertAudio(const std::string& path, int32_t offset) {
  if (import_) return false;
  player_.Stop();
  // Queued callbacks hold this token weakly and test it before touching the maker. Once the token
  // is dropped, a callback still in the queue does nothing, even if the maker is gone.
  importToken_ = std::make_shared<const int>(0);
  std::weak_ptr<const int> token = importToken_;
  auto progress = [this, token](int percent) {
    rtl::CallAfter([this, token, percent] {
      if (token.lock() && OnImportProgress) OnImportProgress(percent);
    });
  };
  // Runs on the worker, so it only queues the end. ImportEnded destroys the thread object, whose
  // destructor joins, and the worker cannot wait for itself.
  auto done = [this, token] {
    rtl::CallAfter([this, token] {
      if (token.lock()) ImportEnded();
    });
  };
  import_ = std::make_unique<TImportThread>(path, WorkFile, offset, progress, done);
  import_->Start();
  return true;
}

void TMivoMaker::ImportEnded() {
  // Taken out of import_ first, so that an OnImportEnd handler can start the next import.
  std::unique_ptr<TImportThread> finished = std::move(import_);
  importToken_.reset();
  TAudioImportResult result = std::move(finished->Result);
  // The new file now belongs to result. With its name left here, the thread's destructor would
  // delete it.
  finished->Result.NewWorkFile.clear();
  // The maker moved to another working file meanwhile: the import was into the old one.
  if (finished->WorkFile() != WorkFile) {
    rtl::DeleteFile(result.NewWorkFile);
    result = TAudioImportResult{};
    result.Error = TAudioImportError::Stopped;
  }
  finished.reset();
  const bool taken = TakeImport(result);
  if (OnImportEnd) OnImportEnd(taken);
}

void TMivoMaker::StopImport() {
  if (!import_) return;
  // The token goes before the thread, so an end already queued is ignored. Destroying the thread
  // stops it, waits for it and deletes a result nobody took; the handler is called when no import
  // is left.
  importToken_.reset();
  import_.reset();
  if (OnImportEnd) OnImportEnd(false);
}

// Makes a finished import the document's audio. A stopped one returns quietly; other errors are
// logged and shown, and the audio held so far stays.
bool TMivoMaker::TakeImport(TAudioImportResult& result) {
  const char* why = nullptr;
  switch (result.Error) {
    case TAudioImportError::None: break;
    case TAudioImportError::CannotOpen: why = "无法打开声音文件"; break;
    case TAudioImportError::NotSound: why = "不是可以导入的声音文件"; break;
    case TAudioImportError::Unsupported: why = "不支持这种声音格式"; break;
    case TAudioImportError::NoAudio: why = "声音文件里没有声音"; break;
    case TAudioImportError::TooLong: why = "声音太长"; break;
    case TAudioImportError::CannotWrite: why = "无法打开数据文件"; break;
    case TAudioImportError::Stopped: return false;
  }
  if (player_.Running()) player_.Stop();  // it would play the audio before the import
  // The rename swaps the files in one step: until it succeeds, the working file is still the old
  // one, whole.
  if (!why && !rtl::RenameFile(result.NewWorkFile, WorkFile)) {
    rtl::DeleteFile(result.NewWorkFile);
    why = "无法打开数据文件";
  }
  if (why) {
    rtl::Log("Maker import: " + std::string(why) + " Err");
    ChiShowMessage(rtl::Gbk("导入声音失败：") + rtl::Gbk(why));
    return false;
  }
  // The worker built the envelope along with the file, so the audio is not read again.
  Envelope = std::move(result.Envelope);
  audioSize_ = static_cast<int32_t>(result.AudioSize);
  ViewFirst = 0;
  ViewLast = PairCount();
  SelStart = SelEnd = 0;
  if (TutorialStage == 5) {
    TutorialStage = 6;
    Notify(17);
  }
  return true;
}

void TMivoMaker::DeleteAudioRange(int32_t from, int32_t to) {
  // An import still running would rename its own file over the shortened one and undo the cut.
  StopImport();
  // Both ends are byte offsets and are made even so that no 16-bit sample is split: 1001 to 2001
  // cuts 1000 to 2000.
  from &= ~1;
  to &= ~1;
  std::string audio;
  int32_t dataStart = 0;
  if (to <= from || !ReadAudio(audio, dataStart)) return;
  // A start below 0 counts as 0, and ends beyond the audio are drawn back to its last byte.
  size_t a = std::min(static_cast<size_t>(std::max(from, 0)), audio.size());
  size_t b = std::min(static_cast<size_t>(to), audio.size());
  audio.erase(a, b - a);
  WriteWorkFile(audio);
  LoadWaveEnvelope();
}

// Gives the tag standing at pos, or the current style where there is none, so a caller can change
// the times and keep the rest.
TTextStyle TMivoMaker::TagAt(size_t pos) {
  const std::string& text = Text();
  pos = CaretBoundary(text, pos);
  if (pos < text.size() && text[pos] == '<') {
    std::string rest = text.substr(pos);
    return ReadLeadingTag(rest);
  }
  return CurStyle;
}

// Timing writes at the last tag's place, a split at the caret. Afterwards the caret stands behind
// the tag and LastTagPos at its start, so a later timing press finds this tag.
void TMivoMaker::WriteTagAtCaret(const TTextStyle& style, bool atLastTag) {
  size_t from = WriteTagAt(Text(), atLastTag ? LastTagPos : Caret, style);
  CurStyle = style;
  Caret = from + FormatStyleTag(style).size();
  LastTagPos = from;
}

// Changes to the text made by typing and deleting pass through here, so that Caret and LastTagPos
// keep pointing at the same text. An end before the start is drawn up to it and makes a plain
// insertion.
void TMivoMaker::ReplaceText(size_t from, size_t to, const std::string& bytes) {
  std::string& text = Text();
  from = std::min(from, text.size());
  to = std::clamp(to, from, text.size());
  text.replace(from, to - from, bytes);
  // What lay behind the edit moves with it; what lay inside it is gone, and its
  // position is where the edit left the text.
  auto follow = [&](size_t& pos) {
    // Replacing bytes 4 to 7 with one byte moves position 10 to 8 and position 5 to 4. On an
    // insertion a position at that very point moves behind the new bytes, which is how the caret
    // advances while typing.
    if (pos >= to)
      pos = pos - to + from + bytes.size();
    else if (pos > from)
      pos = from;
  };
  follow(Caret);
  follow(LastTagPos);
}

void TMivoMaker::KeyBackspace() {
  // The caret may lie beyond the text, so it is drawn in before use. What goes is the step KeyLeft
  // would take.
  const size_t caret = std::min(Caret, Text().size());
  ReplaceText(PrevCaretPos(Text(), caret), caret, std::string());
}

void TMivoMaker::KeyDelete() {
  const size_t caret = std::min(Caret, Text().size());
  ReplaceText(caret, NextCaretPos(Text(), caret), std::string());
}

void TMivoMaker::KeyEnter() { TypeText("\r"); }

void TMivoMaker::KeyLeft() { Caret = PrevCaretPos(Text(), Caret); }

void TMivoMaker::KeyRight() { Caret = NextCaretPos(Text(), Caret); }

// Line feeds are dropped, so a pasted CR LF leaves the same single CR that KeyEnter types. The
// text is stored percent-encoded, which keeps a typed '<' from reading as the start of a tag.
void TMivoMaker::TypeText(const std::string& typed) {
  std::string plain = typed;
  std::erase(plain, '\n');
  if (plain.empty()) return;
  Caret = std::min(Caret, Text().size());
  ReplaceText(Caret, Caret, rtl::PercentEncode(plain));
  if (TutorialStage == 0) TutorialStage = 1;
  // Counts stored bytes, tags and encoding included, not characters typed.
  if (TutorialStage == 1 && CurItem == 1 && Text().size() > 50) {
    TutorialStage = 2;
    Notify(14);
  }
}

// Searches from the last item to the second, so the later of two overlapping items wins. Each
// reaches 4 pixels beyond its edges. Item 1 is the answer wherever nothing else is hit.
int TMivoMaker::ItemAt(int32_t x, int32_t y) const {
  for (int k = static_cast<int>(Items.size()); k >= 2; --k) {
    const TPageItem& item = Items[static_cast<size_t>(k - 1)];
    if (x >= item.Left - 4 && x < item.Left + item.Width + 4 && y >= item.Top - 4 && y < item.Bottom() + 4) return k;
  }
  return 1;
}

// Expects a point ItemAt has matched to item k. In a picture 200 wide at left 100, x from 294 to
// 299 changes the width and the rest moves it. A text box keeps its inside for the caret: the
// margin to its right changes the width, the other margins move it.
TMivoMaker::TDrag TMivoMaker::DragAt(int k, int32_t x, int32_t y) const {
  if (k < 2) return TDrag::None;  // the main text box stays where it is
  const TPageItem& item = Items[static_cast<size_t>(k - 1)];
  const bool inside = x >= item.Left && x < item.Left + item.Width && y >= item.Top && y < item.Bottom();
  const bool rightEdge = item.Kind == TPageItem::kPicture ? inside && x >= item.Left + item.Width - 6
                                                          : !inside && x >= item.Left + item.Width;
  if (item.Kind == TPageItem::kPicture || !inside) return rightEdge ? TDrag::Width : TDrag::Move;
  return TDrag::None;
}

// Asks the same ItemAt and DragAt as PagePress, so the pointer shows what a press there would do.
TMivoMaker::TPagePointer TMivoMaker::PointerAt(int32_t x, int32_t y) const {
  if (Items.empty()) return TPagePointer::Default;
  const int k = ItemAt(x, y);
  switch (DragAt(k, x, y)) {
    case TDrag::Move: return TPagePointer::Move;
    case TDrag::Width: return TPagePointer::Width;
    default: break;
  }
  const TPageItem& item = Items[static_cast<size_t>(k - 1)];
  const bool inside = x >= item.Left && x < item.Left + item.Width && y >= item.Top && y < item.Bottom();
  return item.Kind == TPageItem::kText && inside ? TPagePointer::Text : TPagePointer::Default;
}

void TMivoMaker::PagePress(int32_t x, int32_t y) {
  const int hit = ItemAt(x, y);
  if (hit != CurItem) {
    // The tag last written belongs to the box left behind: here timing starts at
    // the box's first tag, as in a box just opened.
    CurItem = hit;
    Caret = LastTagPos = 0;
  }
  const TPageItem& item = Items[static_cast<size_t>(CurItem - 1)];
  drag_ = DragAt(hit, x, y);
  dragX_ = x;
  dragY_ = y;
  // A press on a picture or a margin starts a drag and sets no caret from the point.
  if (item.Kind != TPageItem::kText || drag_ != TDrag::None) return;
  size_t caret = HitTextBox(canvas_, item, x, y);
  // A point that hits no character puts the caret at the end of the text.
  Caret = caret == std::string::npos ? item.Payload.size() : caret;
  // In this mode the press itself writes a tag at the caret, splitting the text there.
  if (SplitMode == 2) WriteTagAtCaret(DefaultTextStyle(), false);
  if (TutorialStage == 2 && std::count(Text().begin(), Text().end(), '<') > 3) {
    TutorialStage = 4;
    Notify(15);
  }
}

void TMivoMaker::PageMove(int32_t x, int32_t y) {
  // Points off the page are passed over without moving the drag's reference, so the item catches
  // up when the pointer returns.
  if (drag_ == TDrag::None || x < 0 || x > kPageWidth || y < 0) return;
  TPageItem& item = Items[static_cast<size_t>(CurItem - 1)];
  if (drag_ == TDrag::Move) {
    item.Left += x - dragX_;
    item.Top += y - dragY_;
  } else {
    item.Width = std::max(item.Width + x - dragX_, item.Kind == TPageItem::kPicture ? 20 : 30);
  }
  // Movement is measured from the last point, not from the press, so the reference has to follow.
  dragX_ = x;
  dragY_ = y;
}

void TMivoMaker::PageRelease() { drag_ = TDrag::None; }

// Selects and plays the span of the sentence the caret is in. False during a drag, on a picture,
// or when the sentence has no time.
bool TMivoMaker::ReplaySentence() {
  if (drag_ != TDrag::None || Items[static_cast<size_t>(CurItem - 1)].Kind != TPageItem::kText) return false;
  // The caret stands after the character pressed: its sentence opens at the last
  // tag before the caret.
  const std::string& text = Text();
  TTextStyle sentence = DefaultTextStyle();
  // A tag starting exactly at the caret is not counted, since it opens the next sentence.
  for (size_t at = 0; at < std::min(Caret, text.size()); at = NextCaretPos(text, at))
    if (text[at] == '<') sentence = ParseStyleTag(std::string_view(text).substr(at, text.find('>', at) - at + 1));
  if (sentence.AudioEnd <= sentence.AudioStart) return false;
  SelStart = sentence.AudioStart / kPairBytes;
  SelEnd = sentence.AudioEnd / kPairBytes;
  // PlayClick would pause or resume a running player, so it is stopped first to begin the new
  // span.
  player_.Stop();
  PlayClick();
  return true;
}

// A left press starts an empty selection. A right press moves the nearer edge: with 100 to 200
// selected, pair 120 keeps 200 fixed and gives 120 to 200, while pair 180 gives 100 to 180.
void TMivoMaker::SelectionPress(int32_t pair, bool rightButton) {
  if (!rightButton)
    SelStart = SelEnd = pair;
  selAnchor_ = rightButton && pair <= (SelStart + SelEnd) / 2 ? SelEnd : SelStart;
  SelectionDrag(pair);
}

void TMivoMaker::SelectionDrag(int32_t pair) {
  SelStart = std::min(selAnchor_, pair);
  SelEnd = std::max(selAnchor_, pair);
}

void TMivoMaker::AddTextBox(int32_t top) {
  Items.push_back(NewPageItem(top));
  CurItem = static_cast<int>(Items.size());
  Caret = LastTagPos = 0;
}

// The item joins the page only after its picture loaded, so a failure leaves the page unchanged.
bool TMivoMaker::AddPicture(const std::string& path, int32_t top) {
  TPageItem item;
  item.Kind = TPageItem::kPicture;
  item.Top = top;
  item.Left = 5;
  if (!rtl::TInstalled<IMakerPictures>::Get().Load(path, item.Payload, item.Width, item.Height)) {
    rtl::Log("Maker picture: " + path + " cannot be read Err");
    ChiShowMessage(rtl::Gbk("图片格式不正确"));
    return false;
  }
  Items.push_back(std::move(item));
  CurItem = static_cast<int>(Items.size());
  Caret = 0;
  return true;
}

// Toggles pause while the player runs. Otherwise it plays the selection, or from its start to the
// end of the audio when it is empty.
void TMivoMaker::PlayClick() {
  if (player_.Running()) {
    if (player_.Paused())
      player_.Resume();
    else
      player_.Pause();
    if (TutorialStage == 6) {
      SelEnd = SelStart;
      Notify(18);
    }
    return;
  }
  PlayStart = SelStart * kPairBytes;
  // Marks plain playback: WavSepClick stops such a run instead of timing with it.
  TimingMark = -1;
  player_.Play(WorkFile, PlayStart, SelEnd > SelStart ? SelEnd * kPairBytes : audioSize_);
}

void TMivoMaker::StopClick() {
  player_.Stop();
  if (TutorialStage == 6) {
    SelEnd = SelStart;
    Notify(18);
  }
}

// One button, five cases. At rest, a selection is written as the last tag's time; without one, a
// timing run starts. During plain playback it stops the player. In a timing run, a press pauses
// and writes the time heard since the mark, and the next press resumes.
void TMivoMaker::WavSepClick() {
  if (!player_.Running()) {
    if (TutorialStage == 6) TutorialStage = 7;
    if (SelEnd > SelStart) {
      TTextStyle style = TagAt(LastTagPos);
      style.AudioStart = SelStart * kPairBytes;
      style.AudioEnd = SelEnd * kPairBytes;
      WriteTagAtCaret(style, true);
    } else {
      PlayStart = SelStart * kPairBytes;
      TimingMark = PlayStart;
      player_.Play(WorkFile, PlayStart, audioSize_);
    }
    return;
  }
  if (TimingMark < 0) {
    player_.Stop();
    SelEnd = SelStart;
    return;
  }
  if (player_.Paused()) {
    player_.Resume();
    std::string rest = Text().substr(std::min(Caret, Text().size()));
    size_t run = SplitTextRun(rest).size();
    // Counts the following tag up to and including its '>'. If none closes it, the rest of the
    // text counts; with nothing left it is 0.
    size_t tagEnd = rest.empty() ? 0 : std::min(rest.find('>'), rest.size() - 1) + 1;
    Caret += run + tagEnd;
    SelStart = SelEnd = TimingMark / kPairBytes;
    return;
  }
  // Paused before the position is read, so the end written is where the sound stopped.
  player_.Pause();
  TTextStyle style = TagAt(LastTagPos);
  style.AudioStart = TimingMark;
  // The player counts from where it was started: a start at 8000 and a position of 4000 end the
  // span at 12000, and the mark moves to 12004.
  style.AudioEnd = PlayStart + player_.Position();
  WriteTagAtCaret(style, true);
  TimingMark = style.AudioEnd + 4;
  // Anything left to time: a run after the caret, then a tag, then more.
  std::string rest = Text().substr(Caret);
  SplitTextRun(rest);
  ReadLeadingTag(rest);
  if (rest.empty()) {
    player_.Stop();
    if (TutorialStage == 7) {
      TutorialStage = 8;
      Notify(20);
    }
  } else if (TutorialStage == 7) {
    Notify(19);
  }
}

// Goes through the items twice: first for the heights, because the background picture has to reach
// 100 below the lowest item, then to write the records in page order.
void TMivoMaker::BuildLessonFromItems(TBookLesson& lesson) {
  lesson = TBookLesson{};
  lesson.Entry = Header;
  lesson.Entry.BackColor = 0xFFFFFF;
  int32_t bottom = 0;
  for (TPageItem& item : Items) {
    if (item.Kind == TPageItem::kText)
      item.Height = LayoutTextBox(canvas_, item.Payload, item.Left, item.Top, item.Width, item.Spacing,
                                  [](const TTextPiece&) { return true; });
    bottom = std::max(bottom, item.Bottom());
  }
  lesson.Pictures.push_back(TBookPicture{0, MakeSolidJpeg(kPageWidth, bottom + 100, 255)});
  lesson.Entry.PageFlag = 1;
  // Carries the style of the last tag met across items, as a picture's record takes its size,
  // style and face from the text before it.
  TTextStyle last = DefaultTextStyle();
  for (TPageItem& item : Items) {
    if (item.Kind == TPageItem::kPicture) {
      lesson.Pictures.push_back(
          TBookPicture{0, rtl::TInstalled<IMakerPictures>::Get().Stretched(item.Payload, item.Width, item.Height)});
      TSentenceRecord r{};
      r.EnglishTextIndex = static_cast<int16_t>(lesson.Strings.Add(""));
      r.PageX = static_cast<int16_t>(item.Left);
      r.PageY = static_cast<int16_t>(item.Top);
      r.PageFontHeight = last.Size;
      r.StyleBits = static_cast<uint8_t>(last.Style);
      r.FontCode = static_cast<uint8_t>(last.Face);
      // Picture numbers count from 1 and are read after the push. The background is number 1, so
      // the first picture placed on the page gets 2.
      r.PictureNumber = static_cast<int32_t>(lesson.Pictures.size());
      r.PictureWidth = static_cast<int16_t>(item.Width);
      r.PictureHeight = static_cast<int16_t>(item.Height);
      r.EnglishBoxes[0].From = 1;
      lesson.Sentences.push_back(r);
    } else {
      BuildTextBoxSentences(canvas_, item, lesson.Sentences, lesson.Strings);
      std::string text = item.Payload;
      while (!text.empty()) {
        if (text.front() == '<') last = ReadLeadingTag(text);
        SplitTextRun(text);
      }
    }
  }
  lesson.Strings2 = lesson_->RoleNames;
  // Extras are matched to sentences by position. Sentences beyond the table's slots keep blank
  // ones.
  std::vector<TSentenceExtra> seen(lesson.Sentences.size());
  for (size_t k = 0; k < seen.size() && k < kLessonTableSlots; ++k) seen[k] = lesson_->SentenceExtras.Records[k];
  std::vector<TPictureItem> records;
  for (const TPageItem& item : Items) records.push_back(item.ToRecord());
  // Slot 0 of the links is not written, matching the reader's lists, which are used from 1. An
  // empty list must not be stepped past its end.
  std::vector<TPnmaLink> links(lesson_->PictureItems.Links.begin() + (lesson_->PictureItems.Links.empty() ? 0 : 1),
                               lesson_->PictureItems.Links.end());
  lesson.Extras = TExtrasWriter().Seen(seen).Npwd(kPageWidth).Pnma(records, links).Data();
}

bool TMivoMaker::SaveBookFile(const std::string& path) {
  TBookLesson lesson;
  BuildLessonFromItems(lesson);
  // Readers take at most one table of sentences; a longer lesson would be a book
  // nobody can open.
  if (lesson.Sentences.size() > static_cast<size_t>(kLessonTableSlots)) {
    rtl::Log("Maker save: " + std::to_string(lesson.Sentences.size()) + " sentence records Err");
    ChiShowMessage(rtl::Gbk("句子太多，无法保存"));
    return false;
  }
  std::string error;
  if (!SaveMakerBook(WorkFile, path, std::move(lesson), Info, &error)) {
    rtl::Log("Maker save: " + error + " Err");
    Saved = false;  // what was saved before is not this document
    // This error already says all there is to say; others are shown below a general line.
    const std::string occupied = rtl::Gbk("文件被占用，无法保存");
    ChiShowMessage(error == occupied ? occupied : rtl::Gbk("保存失败") + "\r\n" + error);
    return false;
  }
  FileName = path;
  Saved = true;
  return true;
}

namespace {

// The directory of a book file; false unless it is one (RIFF size, signature).
bool OpenDirectory(const std::string& path, TBookFileReader& reader) { return static_cast<bool>(reader.Open(path)); }

}  // namespace

// Changes Info and Header and leaves the page alone. A book without entries still gives true, with
// Header as it was.
bool TMivoMaker::ReadBookHeader(const std::string& path) {
  TBookFileReader reader;
  if (!OpenDirectory(path, reader)) return false;
  Info = reader.Info;
  if (!reader.Entries.empty()) Header = reader.Entries[0];
  return true;
}

// An empty path reads the document's present working file in place. A refused book returns false
// even when startNewOnFailure has put a new courseware there.
bool TMivoMaker::OpenBookFile(const std::string& path, bool startNewOnFailure) {
  // The chosen file is converted into a working file of its own and judged there:
  // the document (page, audio, working file) changes only when the book is taken.
  std::string work = WorkFile;
  TWorkFileLock workLock;
  if (!path.empty()) {
    if (!TakeWorkFileName(workLock, work)) return false;
    TWaveFormatInfo pcm;
    MakePcmFormat(2, pcm);
    ConvertWavFormat(path, work, pcm);
  }
  // The notice names the file chosen and, below the refusal, what is wrong with it
  // where that says more.
  auto refuse = [&](const char* text, TBookFileError what) {
    // Only a working copy made for this call is removed; the document's own file is left. Its name
    // is given up before NewCourseware looks for one.
    if (work != WorkFile) {
      RemoveWorkFiles(work);
      workLock.Remove();
    }
    if (startNewOnFailure) {
      NewCourseware();
    } else {
      std::string notice = rtl::Gbk(text) + "\r\n" + (path.empty() ? work : path);
      if (const std::string why = BookFileErrorText(what); !why.empty() && why != rtl::Gbk(text)) notice += "\r\n" + why;
      ChiShowMessage(notice);
    }
    return false;
  };
  TBookFileReader reader;
  // No book the maker can take, whatever the reader would say of the working copy.
  if (!reader.Open(work) || reader.Entries.empty()) return refuse("文件格式不正确", TBookFileError::NotBookFile);

  // The exercise override beside the working file fills a table of 2000 slots: a
  // count beyond it is a damaged file, refused before anything changes.
  std::unique_ptr<rtl::TFileStream> override = rtl::TFileStream::TryOpen(work + "x", rtl::TFileMode::OpenRead);
  if (override) {
    TExtraChunkHeader h{};
    if (override->Read(&h, kExtraChunkHeaderSize) == kExtraChunkHeaderSize && h.Tag == MakeFourCC('S', 'E', 'E', 'X') &&
        (h.Count < 0 || h.Count > kLessonTableSlots)) {
      rtl::Log("Maker open: exercise override count " + std::to_string(h.Count) + " Err");
      return refuse("文件格式不正确", TBookFileError::BadCount);
    }
    // The check moved the stream, and ReadLessonData is given it from its beginning.
    override->SetPosition(0);
  }

  TLessonRecord rec;
  rec.AssignEntry(reader.Entries[0], reader.Info.VersionTime());
  // Read into a state of its own, so a book that fails halfway leaves the present lesson whole.
  auto lesson = std::make_unique<TLessonState>();
  lesson->Reset();
  TBookReadResult r = ReadLessonData(reader, rec, *lesson, override.get());
  if (!r) {
    rtl::Log("Maker open: " + Describe(r) + " Err");
    return refuse(r.What == TBookFileError::CannotOpen ? "无法打开数据文件" : "文件格式不正确", r.What);
  }
  if (work != WorkFile) {
    StopImport();    // an import into the old working file has nowhere to go
    player_.Stop();  // it lets go of the old working file, which goes now
    GiveUpWorkFile();
    WorkFile = work;
    // GiveUpWorkFile has emptied workLock_, so the swap hands it the new name's lock and leaves
    // nothing for the local one to release on return.
    workLock_.Swap(workLock);
  }
  lesson_ = std::move(lesson);
  Info = reader.Info;
  Header = reader.Entries[0];
  FileName = path;
  Saved = false;
  Items.clear();
  const std::vector<TPictureItem>& stored = lesson_->PictureItems.Items;
  // Starts at 1, since slot 0 of the stored list is no page item.
  for (size_t k = 1; k < stored.size(); ++k) Items.push_back(TPageItem::FromRecord(stored[k]));
  InitEditor();
  // Past every stage the code tests for, so an opened book sets off no tutorial notices.
  TutorialStage = 99;
  return true;
}

}  // namespace vizu

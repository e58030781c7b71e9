#include "book/BookFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "book/ContentPackage.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"

namespace vizu {

const std::string& BookSignatureText() {
  // "程序员：墨舟3" spelled out in GBK: telling a book file needs no text converter,
  // whose code a first load would otherwise have to bring in.
  static const std::string text("\xB3\xCC\xD0\xF2\xD4\xB1\xA3\xBA\xC4\xAB\xD6\xDB"
                                "3",
                                13);
  return text;
}

std::string BookSignatureField() {
  std::string field(kSignatureFieldSize, '\0');
  rtl::PutShortString(field.data(), kSignatureFieldSize, BookSignatureText());
  return field;
}

bool IsBookSignatureField(const char* field) {
  const std::string& text = BookSignatureText();
  return static_cast<unsigned char>(field[0]) == text.size() &&
         std::memcmp(field + 1, text.data(), text.size()) == 0;
}

template <class Self, class P>
void TLessonEntry::Fields(Self& r, P& p) {
  p.process(r.LessonId, r.SentenceCount, r.PictureCount, r.PageFlag, r.SentencesOffset, r.StringsOffset,
            r.RoleNamesOffset, r.PictureTableOffset, r.BackColor, r.AudioStart, r.AudioLength, r.Flags, r.PageFlags,
            rtl::Short(r.Title1, 140), rtl::Short(r.Title2, 140));
}

std::string TLessonEntry::Pack() const { return rtl::PackRecord(*this); }

TLessonEntry TLessonEntry::Unpack(const char* bytes) {
  return rtl::UnpackRecord<TLessonEntry>(std::string_view(bytes, kLessonEntrySize));
}

std::string BookFileErrorText(TBookFileError error) {
  switch (error) {
    case TBookFileError::None: return std::string();
    case TBookFileError::CannotOpen: return rtl::Gbk("无法打开数据文件");
    case TBookFileError::ContentPackage: return rtl::Gbk("这是课本内容包，需要先转换成课本文件才能打开");
    case TBookFileError::NotBookFile: return rtl::Gbk("文件格式不正确");
    case TBookFileError::Truncated: return rtl::Gbk("课本文件不完整，无法打开");
    case TBookFileError::BadCount:
    case TBookFileError::BadOffset: return rtl::Gbk("课本文件已损坏，无法打开");
    case TBookFileError::BadPicture: return rtl::Gbk("课本文件中的图片已损坏");
    case TBookFileError::Missing: return std::string();
  }
  return std::string();
}

std::string Describe(const TBookReadResult& result) {
  const char* what = "";
  switch (result.What) {
    case TBookFileError::None: what = "read"; break;
    case TBookFileError::CannotOpen: what = "cannot be opened"; break;
    case TBookFileError::ContentPackage: what = "a content package"; break;
    case TBookFileError::NotBookFile: what = "not a book file"; break;
    case TBookFileError::Truncated: what = "truncated"; break;
    case TBookFileError::BadCount: what = "count out of range"; break;
    case TBookFileError::BadOffset: what = "offset outside the file"; break;
    case TBookFileError::BadPicture: what = "not a JPEG picture"; break;
    case TBookFileError::Missing: what = "missing"; break;
  }
  return result.Where() + ": " + what;
}

namespace {

// Books saved by the courseware maker and the lesson exports of earlier versions hold
// their one lesson's first and past-last audio bytes as file offsets, the WAVE
// header's 44 bytes counted in. Such a range starts exactly at the header's end;
// a range counted from the first audio byte, as the sentences' are, starts at 0 for
// a book of one lesson from every writer. Read as start and length, the old pair
// would skip the lesson's first 44 bytes and run 88 bytes past the audio.
void ReadFileOffsetRange(TLessonEntry& e) {
  constexpr int32_t kWaveHeader = 44;
  if (e.AudioStart != kWaveHeader || e.AudioLength < kWaveHeader) return;
  e.AudioLength -= kWaveHeader;
  e.AudioStart = 0;
}

// Ten "*" within the first bytes of a stream; the stream's position is left where it was.
bool StartsAsContentPackage(rtl::TStream& s) {
  const int64_t was = s.Position();
  s.SetPosition(0);
  // Only the first bytes are read, so the whole run lies within them.
  std::string head(kPackageMarkerLimit, '\0');
  head.resize(static_cast<size_t>(std::max<int64_t>(s.Read(head.data(), kPackageMarkerLimit), 0)));
  s.SetPosition(was);
  return FindPackageMarker(head) >= 0;
}

// Bytes the caller keeps, read in place.
class TByteView : public rtl::TStream {
 public:
  explicit TByteView(std::span<const char> bytes) : bytes_(bytes) {}
  int64_t Read(void* buf, int64_t count) override {
    const int64_t n = std::clamp<int64_t>(Size() - pos_, 0, std::max<int64_t>(count, 0));
    if (n > 0) std::memcpy(buf, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  void SetSize(int64_t) override {}
  int64_t Position() const override { return pos_; }
  void SetPosition(int64_t pos) override { pos_ = pos < 0 ? 0 : pos; }

 private:
  std::span<const char> bytes_;
  int64_t pos_ = 0;
};

}  // namespace

// The book's bytes, with a window of them kept in memory.
class TBookFileReader::TWindowed : public rtl::TStream {
 public:
  // size, when the caller knows it already, spares asking the file again.
  explicit TWindowed(std::unique_ptr<rtl::TStream> data, int64_t size = -1)
      : data_(std::move(data)), size_(size >= 0 ? size : data_->Size()) {}
  int64_t Read(void* buf, int64_t count) override {
    if (count > 0 && pos_ >= from_ && pos_ - from_ <= length_ && count <= length_ - (pos_ - from_)) {
      std::memcpy(buf, window_.get() + (pos_ - from_), static_cast<size_t>(count));
      pos_ += count;
      return count;
    }
    const int64_t n = data_->ReadFrom(pos_, buf, count);
    pos_ += std::max<int64_t>(n, 0);
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Size() const override { return size_; }
  void SetSize(int64_t) override {}
  int64_t Position() const override { return pos_; }
  void SetPosition(int64_t pos) override { pos_ = pos < 0 ? 0 : pos; }

  void Keep(int64_t from, int64_t to) {
    // The open lesson's pictures still share the current window, so the new one is
    // read into other memory. A window before it is shared no more once its lesson
    // was replaced: it takes the read, with its pages already mapped.
    TBuffer previous{std::move(window_), windowCapacity_};
    windowCapacity_ = 0;
    length_ = 0;
    from = std::max<int64_t>(from, 0);
    to = std::min(to, size_);
    if (to > from) {
      const size_t need = static_cast<size_t>(to - from);
      TBuffer bytes;
      const auto free = std::find_if(spares_.begin(), spares_.end(), [need](const TBuffer& spare) {
        return spare.Bytes.use_count() == 1 && spare.Capacity >= need;
      });
      if (free != spares_.end()) {
        bytes = std::move(*free);
        spares_.erase(free);
      }
      if (!bytes.Bytes) {
        bytes = {std::make_shared_for_overwrite<char[]>(need), need};
        rtl::MakePagesForWrite(bytes.Bytes.get(), need);
      }
      if (data_->ReadFrom(from, bytes.Bytes.get(), to - from) == to - from) {
        window_ = std::move(bytes.Bytes);
        windowCapacity_ = bytes.Capacity;
        from_ = from;
        length_ = to - from;
      }
    }
    Spare(std::move(previous));
  }
  // The windows of the reader this one follows serve as its spares.
  void TakeSpares(TWindowed& before) {
    spares_ = std::move(before.spares_);
    Spare({std::move(before.window_), before.windowCapacity_});
  }
  // The kept bytes from offset to the window's end; empty outside the window.
  std::string_view KeptFrom(int64_t offset) const {
    if (!window_ || offset < from_ || offset - from_ >= length_) return {};
    return std::string_view(window_.get() + (offset - from_), static_cast<size_t>(length_ - (offset - from_)));
  }
  std::shared_ptr<const char[]> Kept(int64_t offset, int64_t count) const {
    if (!window_ || count < 0 || offset < from_ || offset - from_ > length_ || count > length_ - (offset - from_))
      return nullptr;
    return std::shared_ptr<const char[]>(window_, window_.get() + (offset - from_));
  }

 private:
  std::unique_ptr<rtl::TStream> data_;
  int64_t size_;
  int64_t pos_ = 0;
  struct TBuffer {
    std::shared_ptr<char[]> Bytes;
    size_t Capacity = 0;
  };
  // The window of the lesson before is still in use while the next one reads, so
  // two spares let every read land in memory that was read into before.
  void Spare(TBuffer&& buffer) {
    if (!buffer.Bytes) return;
    spares_.insert(spares_.begin(), std::move(buffer));
    if (spares_.size() > 2) spares_.pop_back();
  }

  std::shared_ptr<char[]> window_;
  size_t windowCapacity_ = 0;
  int64_t from_ = 0, length_ = 0;
  std::vector<TBuffer> spares_;  // the latest first
};

TBookFileReader::TBookFileReader() = default;
TBookFileReader::~TBookFileReader() = default;
TBookFileReader::TBookFileReader(TBookFileReader&&) noexcept = default;
TBookFileReader& TBookFileReader::operator=(TBookFileReader&&) noexcept = default;

rtl::TStream& TBookFileReader::File() { return *file_; }

void TBookFileReader::Preload(int64_t from, int64_t to) {
  if (file_) file_->Keep(from, to);
}

std::shared_ptr<const char[]> TBookFileReader::Kept(int64_t offset, int64_t count) const {
  return file_ ? file_->Kept(offset, count) : nullptr;
}

bool IsContentPackage(const std::string& path) {
  auto f = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  return f && StartsAsContentPackage(*f);
}

bool TBookFileReader::ReadAt(int64_t offset, void* buf, int64_t count) {
  if (!file_ || !Inside(offset, count)) return false;
  if (count == 0) return true;
  file_->SetPosition(offset);
  return file_->Read(buf, count) == count;
}

bool TBookFileReader::StringListText(int64_t offset, std::string_view& text, std::shared_ptr<const char[]>* kept,
                                     std::string& read, size_t* linesLength) {
  if (!file_ || !Inside(offset, 0)) return false;
  // Inside the preloaded window the list is taken from it as it lies.
  const std::string_view window = file_->KeptFrom(offset);
  const auto inWindow = [&] {
    if (linesLength) return rtl::TextBeforeZero(window, text, *linesLength);
    const void* nul = window.empty() ? nullptr : std::memchr(window.data(), 0, window.size());
    if (nul) text = window.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - window.data()));
    return nul != nullptr;
  };
  if (inWindow()) {
    if (kept) *kept = file_->Kept(offset, static_cast<int64_t>(text.size()));
    return true;
  }
  char piece[4096];
  file_->SetPosition(offset);
  for (;;) {
    int64_t n = file_->Read(piece, sizeof piece);
    if (n <= 0) return false;  // no terminator before the end of the file
    const char* nul = static_cast<const char*>(std::memchr(piece, 0, static_cast<size_t>(n)));
    if (nul) {
      read.append(piece, static_cast<size_t>(nul - piece));
      break;
    }
    read.append(piece, static_cast<size_t>(n));
  }
  text = read;
  return true;
}

bool TBookFileReader::ReadStringList(int64_t offset, rtl::TStringList& list, int64_t* textLength) {
  // A list read over keeps its lines' memory for the new ones (TStringList::SetText).
  std::string_view text;
  std::string read;
  if (!StringListText(offset, text, nullptr, read)) {
    list.Clear();
    return false;
  }
  list.SetText(text);
  if (textLength) *textLength = static_cast<int64_t>(text.size());
  return true;
}

bool TBookFileReader::ReadStringList(int64_t offset, TLessonTexts& texts) {
  std::string_view text;
  std::shared_ptr<const char[]> kept;
  std::string read;
  size_t linesLength = 0;
  if (!StringListText(offset, text, &kept, read, &linesLength)) {
    texts.Clear();
    return false;
  }
  if (kept)
    texts.Take(std::move(kept), text, linesLength);
  else
    texts.SetText(text);
  return true;
}

TBookReadResult TBookFileReader::Open(const std::string& path) { return OpenAt(path, -1); }

namespace {
std::atomic<uint64_t> gOpenings{0};

// Where the book data of the books opened lately begins, by the stamp their file had
// when it was opened: a book opened again unchanged (a learner back at a book after
// another) needs no read of its RIFF header's length word, a system call of its own
// that costs as much as the bytes of a small lesson. Only a stamp not written in the
// clock tick of its opening is kept or asked for, so that any write since, which
// changes the file's times, tells a changed file.
class TKnownDataOffsets {
 public:
  int64_t Find(const rtl::TFileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    for (size_t k = 0; k < count_; ++k)
      if (known_[k].first == stamp) return known_[k].second;
    return -1;
  }
  void Keep(const rtl::TFileStamp& stamp, int64_t offset) {
    const std::lock_guard lock(mutex_);
    count_ = std::min(count_ + 1, known_.size());
    std::move_backward(known_.begin(), known_.begin() + static_cast<std::ptrdiff_t>(count_ - 1),
                       known_.begin() + static_cast<std::ptrdiff_t>(count_));
    known_[0] = {stamp, offset};
  }

 private:
  std::mutex mutex_;
  std::array<std::pair<rtl::TFileStamp, int64_t>, 4> known_;
  size_t count_ = 0;
};

TKnownDataOffsets& KnownDataOffsets() {
  static TKnownDataOffsets known;
  return known;
}

}  // namespace

uint64_t TBookFileReader::OpeningsBegun() { return gOpenings.load(); }

TBookReadResult TBookFileReader::OpenAt(const std::string& path, int64_t bookDataOffset) {
  const uint64_t opening = ++gOpenings;
  const int64_t openedNs = rtl::FileClockNs();
  auto file = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!file) {
    Entries.clear();
    file_.reset();
    path_.clear();
    opened_ = nullptr;
    folderHolds_ = false;
    return error_ = TBookReadResult::Failed(TBookFileError::CannotOpen, "book file");
  }
  return OpenOpened(std::move(file), path, bookDataOffset, openedNs, opening);
}

TBookReadResult TBookFileReader::OpenOpened(std::unique_ptr<rtl::TFileStream> file, const std::string& path,
                                            int64_t bookDataOffset, int64_t openedNs, uint64_t opening) {
  const rtl::TFileStamp stamp = file->OpenedStamp();
  const rtl::TFileStream* opened = file.get();
  const bool settled = bookDataOffset < 0 && stamp.ModifiedNs < openedNs && stamp.ChangedNs < openedNs;
  const int64_t known = settled ? KnownDataOffsets().Find(stamp) : -1;
  if (TBookReadResult r = Open(std::make_unique<TWindowed>(std::move(file), stamp.Size), bookDataOffset, known); !r)
    return r;
  if (settled && known < 0) KnownDataOffsets().Keep(stamp, BookDataOffset);
  opened_ = opened;
  path_ = path;
  stamp_ = stamp;
  stampHolds_ = stamp.ModifiedNs < openedNs;
  opening_ = opening;
  return error_;
}

bool TBookFileReader::StillReads(const std::string& path, const rtl::TFileStamp& now) const {
  return file_ && !path_.empty() && stampHolds_ && path == path_ && now == stamp_;
}

TBookReadResult TBookFileReader::OpenIfChanged(const std::string& path, const rtl::TFileStamp* folder, bool heard,
                                               uint64_t heardAfter) {
  const auto missing = [] { return TBookReadResult::Failed(TBookFileError::Missing, "book file"); };
  // What the reader finds at path from here on was found after the folder's stamp.
  const auto found = [&](TBookReadResult r) {
    folderHolds_ = folder && opened_ && path_ == path;
    if (folderHolds_) folder_ = *folder;
    return r;
  };
  if (file_ && !path_.empty() && stampHolds_ && path == path_) {
    if (folder && heard && opened_ && opening_ > heardAfter) return found(error_);
    if (folder && folderHolds_ && opened_ && *folder == folder_ && (heard || opened_->Stamp() == stamp_))
      return error_;
    rtl::TFileStamp now;
    if (!rtl::FileExists(path, now)) return missing();
    return found(StillReads(path, now) ? error_ : Open(path));
  }
  const uint64_t opening = ++gOpenings;
  const int64_t openedNs = rtl::FileClockNs();
  auto file = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenReadFile);
  // A file there that does not open fails as Open fails on it.
  if (!file) return rtl::FileExists(path) ? found(Open(path)) : missing();
  return found(OpenOpened(std::move(file), path, -1, openedNs, opening));
}

TBookReadResult TBookFileReader::OpenBytes(std::span<const char> bytes, int64_t bookDataOffset) {
  return Open(std::make_unique<TByteView>(bytes), bookDataOffset);
}

TBookReadResult TBookFileReader::Open(std::unique_ptr<rtl::TStream> data, int64_t bookDataOffset) {
  return Open(std::make_unique<TWindowed>(std::move(data)), bookDataOffset);
}

TBookReadResult TBookFileReader::Open(std::unique_ptr<TWindowed> next, int64_t bookDataOffset,
                                      int64_t knownDataOffset) {
  if (file_) next->TakeSpares(*file_);
  file_ = std::move(next);
  path_.clear();
  opened_ = nullptr;
  folderHolds_ = false;
  BookDataOffset = bookDataOffset;
  return ReadDirectory(bookDataOffset < 0, knownDataOffset);
}

TBookReadResult TBookFileReader::ReadDirectory(bool tellPackage, int64_t knownDataOffset) {
  Entries.clear();
  size_ = file_->Size();

  auto refuse = [&](TBookFileError e, const char* structure, int64_t at) {
    // A package fails every check of a book file; tell it apart only then, so
    // stray "*" in a book's audio never matter.
    const bool package = tellPackage && StartsAsContentPackage(*file_);
    file_.reset();
    if (package) return error_ = TBookReadResult::Failed(TBookFileError::ContentPackage, "content package", 0);
    return error_ = TBookReadResult::Failed(e, structure, at);
  };

  if (BookDataOffset < 0 && knownDataOffset >= 0) {
    BookDataOffset = knownDataOffset;
  } else if (BookDataOffset < 0) {
    char word[4];
    if (!ReadAt(4, word, 4)) return refuse(TBookFileError::NotBookFile, "RIFF header", 0);
    int64_t riffLength = rtl::GetI32(word);
    BookDataOffset = riffLength + 8;
    if (riffLength < 0) return refuse(TBookFileError::NotBookFile, "RIFF header", 0);
  }
  if (BookDataOffset > size_) return refuse(TBookFileError::NotBookFile, "book data", BookDataOffset);

  // The directory's parts lie one behind the other, each a few bytes, and each read
  // is a system call as dear as the bytes of a small lesson: they come in one window
  // from the speed-mark count on, as far as a guess of their size reaches. A part
  // behind the window (many speed marks, many lessons) is read from where it starts.
  constexpr int64_t kDirectoryGuess = int64_t{8} << 10;
  std::unique_ptr<char[]> window;
  int64_t windowFrom = 0, held = 0;
  // [at, at + n) in the window, read from at when it is not; null when not in the file.
  auto hold = [&](int64_t at, int64_t n) -> const char* {
    if (!Inside(at, n)) return nullptr;
    if (!window || at < windowFrom || at - windowFrom > held || n > held - (at - windowFrom)) {
      held = std::min(std::max(n, kDirectoryGuess), size_ - at);
      window = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(std::max<int64_t>(held, 1)));
      windowFrom = at;
      if (!ReadAt(at, window.get(), held)) {
        window.reset();
        return nullptr;
      }
    }
    return window.get() + (at - windowFrom);
  };
  auto read = [&](int64_t at, void* buf, int64_t n) {
    const char* bytes = hold(at, n);
    if (bytes && n > 0) std::memcpy(buf, bytes, static_cast<size_t>(n));
    return bytes != nullptr;
  };

  char count[4];
  const int64_t countAt = BookDataOffset + kBookHeaderBlockSize;
  if (!read(countAt, count, 4)) return refuse(TBookFileError::Truncated, "speed-mark count", countAt);
  SpeedMarkCount = rtl::GetI32(count);
  SpeedMarksOffset = countAt + 4;
  if (SpeedMarkCount < 0) return refuse(TBookFileError::BadCount, "speed-mark count", countAt);
  if (!Inside(SpeedMarksOffset, int64_t{SpeedMarkCount} * 4))
    return refuse(TBookFileError::Truncated, "speed marks", SpeedMarksOffset);

  int64_t at = SpeedMarksOffset + int64_t{SpeedMarkCount} * 4;
  // The signature and the info record behind it come in one read when both are there.
  char signature[kSignatureFieldSize + kBookInfoSize];
  const bool both = read(at, signature, kSignatureFieldSize + kBookInfoSize);
  if (!both && !read(at, signature, kSignatureFieldSize)) return refuse(TBookFileError::Truncated, "signature", at);
  if (!IsBookSignatureField(signature)) return refuse(TBookFileError::NotBookFile, "signature", at);
  at += kSignatureFieldSize;
  if (!both) return refuse(TBookFileError::Truncated, "info record", at);
  std::memcpy(Info.Bytes.data(), signature + kSignatureFieldSize, kBookInfoSize);
  at += kBookInfoSize;

  int32_t lessons = Info.Count();
  if (lessons > 0) {
    int64_t bytes = int64_t{lessons} * kLessonEntrySize;
    if (!Inside(at, bytes)) return refuse(TBookFileError::Truncated, "lesson entries", at);
    const char* raw = hold(at, bytes);
    if (!raw) return refuse(TBookFileError::Truncated, "lesson entries", at);
    Entries.reserve(static_cast<size_t>(lessons));
    for (int32_t i = 0; i < lessons; ++i) Entries.push_back(TLessonEntry::Unpack(raw + int64_t{i} * kLessonEntrySize));
    if (lessons == 1) ReadFileOffsetRange(Entries[0]);
    at += bytes;
  }
  DirectoryEnd = at;
  return error_ = TBookReadResult{};
}

}  // namespace vizu

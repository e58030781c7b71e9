#include "book/BookFile.h"

#include <algorithm>

#include "book/ContentPackage.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"

namespace vizu {

const std::string& BookSignatureText() {
  static const std::string text = rtl::Gbk("程序员：墨舟3");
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
  }
  return std::string();
}

bool IsContentPackage(const std::string& path) {
  auto f = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!f) return false;
  // Only the first bytes are read, so the whole run lies within them.
  std::string head(kPackageMarkerLimit, '\0');
  head.resize(static_cast<size_t>(std::max<int64_t>(f->Read(head.data(), kPackageMarkerLimit), 0)));
  return FindPackageMarker(head) >= 0;
}

bool TBookFileReader::ReadAt(int64_t offset, void* buf, int64_t count) {
  if (!file_ || !Inside(offset, count)) return false;
  if (count == 0) return true;
  file_->SetPosition(offset);
  return file_->Read(buf, count) == count;
}

bool TBookFileReader::ReadStringList(int64_t offset, rtl::TStringList& list, int64_t* textLength) {
  list.Clear();
  if (!file_ || !Inside(offset, 0)) return false;
  std::string text;
  char piece[4096];
  file_->SetPosition(offset);
  for (;;) {
    int64_t n = file_->Read(piece, sizeof piece);
    if (n <= 0) return false;  // no terminator before the end of the file
    const char* nul = static_cast<const char*>(std::memchr(piece, 0, static_cast<size_t>(n)));
    if (nul) {
      text.append(piece, static_cast<size_t>(nul - piece));
      break;
    }
    text.append(piece, static_cast<size_t>(n));
  }
  list.SetText(text);
  if (textLength) *textLength = static_cast<int64_t>(text.size());
  return true;
}

TBookFileError TBookFileReader::Open(const std::string& path) {
  BookDataOffset = -1;  // from the RIFF length
  return ReadDirectory(path, true);
}

TBookFileError TBookFileReader::OpenAt(const std::string& path, int64_t bookDataOffset) {
  BookDataOffset = bookDataOffset;
  return ReadDirectory(path, false);
}

TBookFileError TBookFileReader::ReadDirectory(const std::string& path, bool tellPackage) {
  Entries.clear();
  file_ = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!file_) return error_ = TBookFileError::CannotOpen;
  size_ = file_->Size();

  auto refuse = [&](TBookFileError e) {
    // A package fails every check of a book file; tell it apart only then, so
    // stray "*" in a book's audio never matter.
    if (tellPackage && IsContentPackage(path)) e = TBookFileError::ContentPackage;
    file_.reset();
    return error_ = e;
  };

  if (BookDataOffset < 0) {
    char word[4];
    if (!ReadAt(4, word, 4)) return refuse(TBookFileError::NotBookFile);
    int64_t riffLength = rtl::GetI32(word);
    BookDataOffset = riffLength + 8;
    if (riffLength < 0) return refuse(TBookFileError::NotBookFile);
  }
  if (BookDataOffset > size_) return refuse(TBookFileError::NotBookFile);

  char count[4];
  if (!ReadAt(BookDataOffset + kBookHeaderBlockSize, count, 4)) return refuse(TBookFileError::Truncated);
  SpeedMarkCount = rtl::GetI32(count);
  SpeedMarksOffset = BookDataOffset + kBookHeaderBlockSize + 4;
  if (SpeedMarkCount < 0) return refuse(TBookFileError::BadCount);
  if (!Inside(SpeedMarksOffset, int64_t{SpeedMarkCount} * 4)) return refuse(TBookFileError::Truncated);

  int64_t at = SpeedMarksOffset + int64_t{SpeedMarkCount} * 4;
  char signature[kSignatureFieldSize];
  if (!ReadAt(at, signature, kSignatureFieldSize)) return refuse(TBookFileError::Truncated);
  if (!IsBookSignatureField(signature)) return refuse(TBookFileError::NotBookFile);
  at += kSignatureFieldSize;
  if (!ReadAt(at, Info.Bytes.data(), kBookInfoSize)) return refuse(TBookFileError::Truncated);
  at += kBookInfoSize;

  int32_t lessons = Info.Count();
  if (lessons > 0) {
    int64_t bytes = int64_t{lessons} * kLessonEntrySize;
    if (!Inside(at, bytes)) return refuse(TBookFileError::Truncated);
    std::string raw(static_cast<size_t>(bytes), '\0');
    if (!ReadAt(at, raw.data(), bytes)) return refuse(TBookFileError::Truncated);
    Entries.reserve(static_cast<size_t>(lessons));
    for (int32_t i = 0; i < lessons; ++i)
      Entries.push_back(TLessonEntry::Unpack(raw.data() + int64_t{i} * kLessonEntrySize));
  }
  return error_ = TBookFileError::None;
}

}  // namespace vizu

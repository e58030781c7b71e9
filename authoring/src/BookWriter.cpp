/*
 * Turns a book held in memory into its stored form, the book data placed behind the audio of a PCM
 * WAVE file. WriteBookFile builds a new file from samples and content, while SaveMakerBook appends
 * a one-lesson book to an existing recording and then converts that file to MP3. Both go through
 * WriteBookData, which writes at the stream's current position, so the audio has to be in place
 * first. TExtrasWriter gathers tagged chunks into a string of its own. Failures come back as
 * false, with a text in the optional error string.
 */
#include "authoring/BookWriter.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include "audio/WavFile.h"
#include "authoring/WaveConvert.h"
#include "rtl/ByteRecord.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"

namespace vizu {

namespace {

// Copies the records' memory as it stands, so T has to be plain data whose in-memory layout,
// padding included, is the stored layout.
template <typename T>
std::string RecordBytes(const std::vector<T>& records) {
  std::string out;
  out.reserve(records.size() * sizeof(T));
  for (const T& r : records) out.append(reinterpret_cast<const char*>(&r), sizeof(T));
  return out;
}

// A string list as stored: every line followed by CR LF, then a 32-bit zero.
std::string ListBytes(const rtl::TStringList& list) { return list.Text() + std::string(4, '\0'); }

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// A write that did not go in whole, with the system's reason for it.
bool ShortWrite(std::string* error) {
  // Taken before anything else, since building the message could change errno.
  const int code = errno;
  return Fail(error, "short write: " + std::system_category().message(code));
}

}  // namespace

// Appends tag, count and size as 12 bytes, then the data, without checking that they agree. What
// count and size mean differs from chunk to chunk.
TExtrasWriter& TExtrasWriter::Chunk(uint32_t tag, int32_t count, int32_t size, const std::string& data) {
  rtl::TByteWriter w;
  w.U32(tag).I32(count).I32(size);
  data_ += w.Data();
  data_ += data;
  return *this;
}

// The size field comes from kSentenceExerciseSize but the bytes from sizeof, so the two must stay
// equal. Seen and Sepa depend on the same match for their records.
TExtrasWriter& TExtrasWriter::Seex(const std::vector<TSentenceExercise>& records) {
  auto n = static_cast<int32_t>(records.size());
  return Chunk(MakeFourCC('S', 'E', 'E', 'X'), n, n * kSentenceExerciseSize, RecordBytes(records));
}

TExtrasWriter& TExtrasWriter::Seen(const std::vector<TSentenceExtra>& records) {
  auto n = static_cast<int32_t>(records.size());
  return Chunk(MakeFourCC('S', 'E', 'E', 'N'), n, n * kSentenceExtraSize, RecordBytes(records));
}

TExtrasWriter& TExtrasWriter::Sepa(const std::vector<TLessonSection>& sections) {
  auto n = static_cast<int32_t>(sections.size());
  return Chunk(MakeFourCC('S', 'E', 'P', 'A'), n, n * kLessonSectionSize, RecordBytes(sections));
}

// Carries no data: the page width itself stands in the size field, so that field is not a byte
// count here.
TExtrasWriter& TExtrasWriter::Npwd(int32_t pageWidth) { return Chunk(MakeFourCC('N', 'P', 'W', 'D'), 0, pageWidth, ""); }

// The size covers only the text; the length of the entries ahead of it has to be worked out from
// the count.
TExtrasWriter& TExtrasWriter::Tmqu(const std::vector<TTmquEntry>& entries, const rtl::TStringList& texts) {
  std::string text = texts.Text();
  return Chunk(MakeFourCC('T', 'M', 'Q', 'U'), static_cast<int32_t>(entries.size()), static_cast<int32_t>(text.size()),
               RecordBytes(entries) + text);
}

// The second number is the count of links, not a byte size. Each item's payload length is in its
// own header, so a reader has to walk the items to reach the links.
TExtrasWriter& TExtrasWriter::Pnma(const std::vector<TPictureItem>& items, const std::vector<TPnmaLink>& links) {
  std::string data;
  for (TPictureItem item : items) {
    PokeI32(item.Header.data(), 20, static_cast<int32_t>(item.Payload.size()));
    PokeI32(item.Header.data(), 34, 0);  // in memory the payload's reference; free in the file
    data.append(reinterpret_cast<const char*>(item.Header.data()), item.Header.size());
    data += item.Payload;
  }
  data += RecordBytes(links);
  return Chunk(MakeFourCC('P', 'N', 'M', 'A'), static_cast<int32_t>(items.size()), static_cast<int32_t>(links.size()),
               data);
}

std::string PcmWaveHeader(int32_t sampleRate, uint32_t dataSize) {
  return audio::MakeWavHeader(audio::MakePcmFormat(static_cast<uint32_t>(sampleRate)), dataSize);
}

// Writes the header block, speed marks, signature, info record, a zeroed lesson table and then the
// lessons. Offsets in the table are positions in the whole stream, including any audio ahead of
// the book. A failure can leave part of the book written, which the callers have to deal with.
bool WriteBookData(rtl::TStream& out, const TBookContent& book, std::string* error) {
  const int64_t base = out.Position();
  rtl::TByteWriter head;
  for (int32_t i = 1; i <= 100; ++i) head.I32(i);
  head.Zeros(kBookHeaderBlockSize - 400);
  head.I32(static_cast<int32_t>(book.SpeedMarks.size()));
  for (int32_t m : book.SpeedMarks) head.I32(m);
  head.Bytes(BookSignatureField());
  TBookInfoRecord info = book.Info;
  info.SetCount(static_cast<int32_t>(book.Lessons.size()));
  head.Bytes(std::string(info.Bytes.begin(), info.Bytes.end()));
  // Lesson offsets are known only once the lessons are laid out, so room is kept here and filled
  // at the end.
  const int64_t entriesAt = base + static_cast<int64_t>(head.Size());
  head.Zeros(book.Lessons.size() * kLessonEntrySize);
  if (out.Write(head.Data()) != static_cast<int64_t>(head.Size())) return ShortWrite(error);

  std::string entries;
  for (const TBookLesson& lesson : book.Lessons) {
    // These limits are those of the count fields: 65536 sentences would be stored as 0 in 16 bits.
    if (lesson.Sentences.size() > 65535) return Fail(error, "more than 65535 sentences in a lesson");
    if (lesson.Pictures.size() > 255) return Fail(error, "more than 255 pictures in a lesson");
    for (size_t n : {lesson.Items.size(), lesson.Groups.size(), lesson.Marks.size()})
      if (n > 32767) return Fail(error, "more than 32767 exercise records in a lesson");
    TLessonEntry e = lesson.Entry;
    e.SentenceCount = static_cast<uint16_t>(lesson.Sentences.size());
    e.PictureCount = static_cast<uint8_t>(lesson.Pictures.size());

    std::string data;
    // Stores where the next byte of data will land: the stream position, which does not move until
    // the lesson is written, plus what is gathered so far. With the stream at 5000 and 300 bytes
    // gathered it gives 5300.
    auto offset = [&](int32_t& field) -> bool {
      int64_t at = out.Position() + static_cast<int64_t>(data.size());
      if (at > INT32_MAX) return false;
      field = static_cast<int32_t>(at);
      return true;
    };
    if (!offset(e.SentencesOffset)) return Fail(error, "book data beyond 2 GB");
    data += RecordBytes(lesson.Sentences);
    TExerciseCounts counts = lesson.ExerciseHeader;
    counts.SetCounts(static_cast<int16_t>(lesson.Items.size()), static_cast<int16_t>(lesson.Groups.size()),
                     static_cast<int16_t>(lesson.Marks.size()));
    data.append(reinterpret_cast<const char*>(counts.Bytes.data()), counts.Bytes.size());
    data += RecordBytes(lesson.Items) + RecordBytes(lesson.Groups) + RecordBytes(lesson.Marks);
    if (!offset(e.StringsOffset)) return Fail(error, "book data beyond 2 GB");
    data += ListBytes(lesson.Strings);
    data += lesson.Extras + std::string(4, '\0');
    if (!offset(e.RoleNamesOffset)) return Fail(error, "book data beyond 2 GB");
    data += ListBytes(lesson.Strings2);
    if (!offset(e.PictureTableOffset)) return Fail(error, "book data beyond 2 GB");
    // The first picture starts behind the whole table, each later one where the one before it
    // ends. With the table at 1000 and two pictures, the first begins at 1000 + 2 *
    // kPictureTableEntrySize.
    int64_t pictureAt = out.Position() + static_cast<int64_t>(data.size()) +
                        static_cast<int64_t>(lesson.Pictures.size()) * kPictureTableEntrySize;
    rtl::TByteWriter table;
    for (const TBookPicture& p : lesson.Pictures) {
      if (pictureAt + static_cast<int64_t>(p.Jpeg.size()) > INT32_MAX) return Fail(error, "book data beyond 2 GB");
      table.I32(p.Value).I32(static_cast<int32_t>(pictureAt)).I32(static_cast<int32_t>(p.Jpeg.size()));
      pictureAt += static_cast<int64_t>(p.Jpeg.size());
    }
    data += table.Data();
    for (const TBookPicture& p : lesson.Pictures) data += p.Jpeg;
    if (out.Write(data) != static_cast<int64_t>(data.size())) return ShortWrite(error);
    entries += e.Pack();
  }
  // The table is filled in now; the position then returns to the end, because SaveMakerBook cuts
  // the file there.
  const int64_t end = out.Position();
  out.SetPosition(entriesAt);
  if (out.Write(entries) != static_cast<int64_t>(entries.size())) return ShortWrite(error);
  out.SetPosition(end);
  return true;
}

bool WriteBookFile(const std::string& path, const TBookContent& book, std::string* error) {
  if (book.SampleRate != 11025 && book.SampleRate != 22050 && book.SampleRate != 44100)
    return Fail(error, "sample rate must be 11025, 22050 or 44100");
  if (book.Samples.size() % 2 != 0 || book.Samples.size() > INT32_MAX / 2) return Fail(error, "bad audio length");
  rtl::TReplacingFile out(path);
  std::string head = PcmWaveHeader(book.SampleRate, static_cast<uint32_t>(book.Samples.size()));
  out.Write(head);
  out.Write(book.Samples);
  if (!out.Ok()) return Fail(error, out.Error());
  // Commit is reached only when the audio and the book data have both gone in.
  if (!WriteBookData(out, book, error)) return false;
  return out.Commit() || Fail(error, out.Error());
}

bool SaveMakerBook(const std::string& workingWav, const std::string& target, TBookLesson lesson,
                   const TBookInfoRecord& lastInfo, std::string* error) {
  // The new book takes the target's place only when it is whole (the conversion
  // writes beside it): a folder of that name is all that cannot be replaced.
  if (rtl::DirectoryExists(target)) return Fail(error, rtl::Gbk("文件被占用，无法保存"));
  auto work = rtl::TFileStream::TryOpen(workingWav, rtl::TFileMode::OpenReadWrite);
  if (!work) return Fail(error, "cannot open " + workingWav);
  const audio::TWavHeader header = audio::ReadWavHeader(*work);
  if (!header.Complete() || header.DataStart != kWaveHeaderSize) return Fail(error, "working file has no WAVE header");
  const uint32_t dataSize = static_cast<uint32_t>(header.DataSize);
  // The book data goes where the RIFF size says, so both fields must agree.
  char riffSize[4];
  // 36 is the 44-byte header less its first 8 bytes: 1000 bytes of audio give 1036.
  rtl::PutI32(riffSize, static_cast<int32_t>(36 + dataSize));
  const int64_t audioEnd = kWaveHeaderSize + int64_t{dataSize};
  work->SetPosition(4);
  if (work->Write(riffSize, 4) != 4) return ShortWrite(error);
  work->SetPosition(audioEnd);

  TBookContent book;
  book.Info = lastInfo;
  book.Info.Bytes[4] = 0;
  book.Info.SetVersionTime(rtl::Now());
  lesson.Entry.LessonId = 0;
  // The lesson is the whole audio, counted as its sentences' positions are: from the
  // first audio byte, not from the file's.
  lesson.Entry.AudioStart = 0;
  lesson.Entry.AudioLength = static_cast<int32_t>(dataSize);
  lesson.Entry.Flags = lesson.Entry.PageFlags = 0;
  lesson.Entry.Title1.clear();
  lesson.Entry.Title2.clear();
  lesson.Items.clear();
  lesson.Groups.clear();
  lesson.Marks.clear();
  book.Lessons.push_back(std::move(lesson));
  if (!WriteBookData(*work, book, error)) {
    work->SetSize(audioEnd);  // the audio stays as it was, without half a book behind it
    return false;
  }
  work->SetSize(work->Position());  // nothing of an earlier, longer save stays behind
  // Closes the file before the conversion opens it by path.
  work.reset();

  TWaveFormatInfo mp3;
  MakeMp3Format(mp3);
  std::string why;
  if (!ConvertWavFormat(workingWav, target, mp3, &why)) return Fail(error, "conversion to MP3 failed: " + why);
  return true;
}

}  // namespace vizu

#pragma once
// Writes book files: the PCM form that every reader reads (16-bit mono WAVE audio,
// the book data at RIFF size + 8) and, through the WAVE converter, the MP3 form the
// courseware maker saves and publishes.
#include <cstdint>
#include <string>
#include <vector>

#include "book/BookFile.h"
#include "book/LessonExtras.h"
#include "book/SentenceExercise.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace vizu {

struct TBookPicture {
  int32_t Value = 0;  // carried over; no reader uses it
  std::string Jpeg;   // a complete JPEG stream
};

struct TBookLesson {
  // Id, page-picture count, background colour, audio range, flag words and titles;
  // the counts and offsets are the writer's.
  TLessonEntry Entry;
  std::vector<TSentenceRecord> Sentences;
  TExerciseCounts ExerciseHeader;  // fill colour and spare bytes; the counts are the writer's
  std::vector<TExerciseItem> Items;
  std::vector<TExerciseGroup> Groups;
  std::vector<TExerciseMark> Marks;
  rtl::TStringList Strings;   // sentence texts, addressed by the sentence records
  std::string Extras;         // lesson extras chunks (TExtrasWriter); the writer closes them
  rtl::TStringList Strings2;  // the second list: role names
  std::vector<TBookPicture> Pictures;
};

struct TBookContent {
  std::string Samples;       // 16-bit mono PCM
  int32_t SampleRate = 22050;  // 11025, 22050 or 44100
  std::vector<int32_t> SpeedMarks;
  TBookInfoRecord Info;      // the writer sets the count; the caller the version time
  std::vector<TBookLesson> Lessons;
};

// Lesson extras chunks in the order they are added.
class TExtrasWriter {
 public:
  TExtrasWriter& Chunk(uint32_t tag, int32_t count, int32_t size, const std::string& data);
  TExtrasWriter& Seex(const std::vector<TSentenceExercise>& records);
  TExtrasWriter& Seen(const std::vector<TSentenceExtra>& records);
  TExtrasWriter& Sepa(const std::vector<TLessonSection>& sections);
  TExtrasWriter& Npwd(int32_t pageWidth);
  TExtrasWriter& Tmqu(const std::vector<TTmquEntry>& entries, const rtl::TStringList& texts);
  // Each item's payload length is put into its header (byte 20).
  TExtrasWriter& Pnma(const std::vector<TPictureItem>& items, const std::vector<TPnmaLink>& links);
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

// The 44-byte header of a PCM WAVE file.
std::string PcmWaveHeader(int32_t sampleRate, uint32_t dataSize);

// Writes the book data at the stream's position, which must be the audio's end
// (RIFF size + 8). False when the book does not fit the format (more than 255
// pictures or 65535 sentences in a lesson, offsets beyond 2 GB, a short write).
bool WriteBookData(rtl::TStream& out, const TBookContent& book, std::string* error = nullptr);
// A whole book file in the PCM form, written beside path and put in its place once
// whole: a failure keeps the file that was there.
bool WriteBookFile(const std::string& path, const TBookContent& book, std::string* error = nullptr);

// The maker's save of one lesson: the book data goes behind the audio of the
// working PCM file, then the whole file is converted into the MP3 form at target.
// The entry gets id 0, the audio range 44 .. 44 + data size, no flags, no titles;
// the exercise header has no records; the info record keeps lastInfo's bytes
// (0 at byte 4), count 1, version time now. The target is replaced only by a whole
// new book: any failed write keeps it as it was and sets error to the reason;
// "文件被占用，无法保存" when the target is a folder.
bool SaveMakerBook(const std::string& workingWav, const std::string& target, TBookLesson lesson,
                   const TBookInfoRecord& lastInfo, std::string* error = nullptr);

}  // namespace vizu

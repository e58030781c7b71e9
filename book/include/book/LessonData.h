#pragma once
// The open lesson: its sentence records, exercise block, string lists, role names,
// extras and pictures, read out of its book file into process-wide tables that the
// page view, the study modes, the voice engine and the courseware maker read.
// Exactly one lesson is open at a time. Numbering is from 1: slot k - 1 holds item k.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

// A JPEG stream as stored in the book file, with the size its frame header gives.
// Drawing code decodes Data() itself. The bytes never change once loaded, so the
// copies of a picture (as shown, as read, the current page) share them.
struct TJpegPicture {
  int Width = 0;
  int Height = 0;
  std::string_view Data() const { return {data_.get(), size_}; }
  bool Empty() const { return size_ == 0; }
  // False (and the picture left empty) when the bytes are no JPEG stream with a
  // frame header.
  bool LoadFromBytes(std::string bytes);
  // The same over bytes already in memory that the picture then keeps, shared: the
  // loader reads a picture's bytes straight into them.
  bool LoadFromBytes(std::shared_ptr<const char[]> bytes, size_t size);

 private:
  std::shared_ptr<const char[]> data_;
  size_t size_ = 0;
};

// Text number index of the lesson, empty when the lesson has no such text.
std::string LessonString(int32_t index);

// The Mode of a lesson's record in the open book list (0 when not listed). The
// book list installs its own (rtl::TInstalled) at start; by default every lesson is
// an ordinary one.
class ILessonModes {
 public:
  virtual ~ILessonModes() = default;
  virtual int32_t LessonModeInOpenList(int32_t lessonId) = 0;
  static ILessonModes& Default();
};

// Sentence k of the open lesson (1-based), nullptr outside the loaded ones. A
// sentence nobody wrote is read where the lesson's read put it: a lesson that is
// only looked at costs no copy of its records.
const TSentenceRecord* LessonSentence(int k);
// The same, to write: the sentence becomes a record of its own first, which it stays
// until the lesson is freed (later loads write the next lesson's sentence into it).
TSentenceRecord* LessonSentenceToWrite(int k);

// Loads lesson LessonIndex of the directory as the open lesson. A lesson whose file
// is damaged (a structure cut short, a count beyond its table, an offset outside the
// file) is refused whole and the open lesson stays as it was; the result names what
// failed and where. The loader tells the learner nothing: ReportLessonLoad does.
TBookReadResult LoadLessonData(int32_t lessonIndex);
// What LoadLessonData reads, over the book's bytes: the lesson the record places in
// the book whose directory the reader has read, with the exercise override file's
// bytes when there is one, into the lesson state the caller owns. Refused whole as
// above; only the lesson's own tables change (the study state is LoadLessonData's).
struct TLessonState;
TBookReadResult ReadLessonData(TBookFileReader& book, const TLessonRecord& rec, TLessonState& lesson,
                               rtl::TStream* exerciseOverride = nullptr);
// What the learner is told of a refused load of a lesson of bookFile (GBK): the package
// text for a content package, else "无法打开数据文件"; then the file, and what is wrong
// with it when the file could be read at all. Empty for a good load and for a lesson
// whose book file is not on this computer.
std::string LessonRefusedText(const TBookReadResult& result, const std::string& bookFile);
// What a caller of LoadLessonData(lessonIndex) shows and logs: a refusal's box and error
// line, or the debug mode's progress lines of a good load. Returns whether the load
// went well.
bool ReportLessonLoad(const TBookReadResult& result, int32_t lessonIndex);
// The page view frees its own text items.
void FreeLessonData(int32_t lessonIndex);
void ComputePageHeight();
// The zoom the page still applies to the exercise records and the lesson pictures as
// it draws them (4: as they are). The item keeps them at the page's own size and
// scales them as it draws, so its page zoom; elsewhere setting the zoom rescaled them.
int32_t DrawingZoom();
// One page picture of the shown page, in pixels at the zoom: picture Number's rows
// [SourceTop, SourceTop + Height) lie at page y Top.
struct TPagePicturePiece {
  int32_t Number = 0, Top = 0, SourceTop = 0, Height = 0;
};
// The shown page's pictures from the page's top: the lesson's page pictures stacked,
// or, while a section cut from them is shown alone, what of them lies under it.
std::vector<TPagePicturePiece> ShownPagePictures();
// Their height at the zoom: a section's own even where the pictures end above its bottom.
int32_t ShownPagePicturesHeight();
int32_t LessonExtent(int32_t start);
bool FindTextInList(const rtl::TStringList& list, const std::string& text, int& index);

// The speed-mark file of a book (its path followed by "s"): written from the book's
// table when missing, never rewritten. False when it had to be made and could not be.
bool EnsureSpeedMarkFile(TBookFileReader& book, const std::string& bookPath);

}  // namespace vizu

/*
 * Reads a book list from its binary or tagged text form, writes the binary form, and turns the
 * open list's records into lesson rows and JSON. The open list lives in the shared BookListState,
 * and a read replaces its contents there. InitBookLists runs first: it loads the stored book
 * lists, opens the default list and may keep that parse. The first BuildLessonList can take the
 * kept parse instead of reading the file again, then drops it. LessonRowToJson works only from the
 * rows BuildLessonList filled.
 */
#include "book/BookListFile.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/ListNames.h"
#include "book/RecentBooks.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Log.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

TBookListState& TBookListState::Default() {
  static TBookListState state;
  return state;
}

namespace {

constexpr const char* kListFileType = "Mivo_List";

// Guards gFastestMirror alone. The other state used here is reached through BookListState without
// this lock.
std::mutex gFastestMirrorMutex;
std::string gFastestMirror;

struct TTag {
  int Code;
  const char* Name;
};
// Codes are what ParseBookListTag returns, so a tag added here has no effect on a list until
// ParseBookListText has a case for it. 0 must stay unused, because it means that no tag was
// recognised.
constexpr TTag kTags[] = {
    {1, "TypeName"},        {2, "TypeID"},           {3, "ParentID"},
    {4, "BookID"},          {5, "BookName"},         {6, "BookType"},
    {7, "BookVersion"},     {8, "BookCurVersion"},   {9, "BookInfoFile"},
    {10, "File_LessonID"},  {11, "File_LessonName"}, {14, "File_FileName"},
    {15, "TotalCount"},     {16, "TotalPage"},       {17, "CurPageNo"},
    {18, "RecordNo"},       {19, "Homeworkact"},     {20, "Homeworkacturl"},
    {21, "Filehost"},       {22, "Homeworkcontent"}, {23, "HomeworkID"},
    {24, "HomeworkTitle"},  {25, "HomeworkAnswerContent"}, {26, "HomeworkRemarkContent"},
    {27, "PlayerUrl"},      {28, "FatherItemNumber"}, {29, "error"},
    {30, "BookUrl"},        {31, "Act"},             {32, "Message"},
    {33, "Interval"},       {34, "Url"},
};

// An entry has the form "[label]address". Both a missing bracket pair and an empty "[]" count as
// having no label.
bool HasLabel(const std::string& entry) {
  std::string label;
  GetMirrorLabel(entry, label);
  return !label.empty();
}

// The part [offset, offset + size) of the file, or false when it is not inside.
bool Slice(std::string_view data, int32_t offset, int32_t size, std::string_view& out) {
  // The offset is checked against the data size first, so the subtraction cannot wrap, and
  // comparing with the remainder avoids overflow in offset + size. With 1000 bytes, offset 990 and
  // size 20, the remainder is 10 and the part is refused; offset 1000 with size 0 passes as empty.
  if (offset < 0 || size < 0 || static_cast<size_t>(offset) > data.size() ||
      static_cast<size_t>(size) > data.size() - static_cast<size_t>(offset))
    return false;
  out = data.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
  return true;
}

// Empties the list only as far as id, count and records. Title, cover, mirrors, service addresses
// and path keep their earlier values after a failed read.
void ResetIds(TOpenBookList& list) {
  list.Header.ListId = 0;
  list.Header.RecordCount = 0;
  list.Records.clear();
}

void ResetIds() { ResetIds(BookListState().OpenBookList); }

bool ReadOrFallBack(const std::string& first, const std::string& fallback) {
  return ReadAndReportBookList(first) || ReadAndReportBookList(fallback);
}

}  // namespace

// One field order serves both packing and unpacking, so it is the file layout: moving or resizing
// a field makes existing files unreadable. The title's 151 is one more than the 150 ParseBookList
// cuts it to.
template <class Self, class P>
void TBookListHeader::Fields(Self& r, P& p) {
  p.process(rtl::Short(r.FileType, 16), r.ListId, rtl::Short(r.Title, 151), r.Reserved171, r.CoverOffset, r.CoverSize,
            r.ServiceUrlsOffset, r.ServiceUrlsSize, r.RecordCount, r.RecordsOffset, r.MirrorsOffset, r.MirrorsSize,
            r.HasWordBook, r.WordBookSize, r.HomeworkCapable, r.Reserved358);
}

std::string TBookListHeader::Pack() const { return rtl::PackRecord(*this); }

TBookListHeader TBookListHeader::Unpack(std::string_view bytes) { return rtl::UnpackRecord<TBookListHeader>(bytes); }

// The order here is the layout of a record on disk. The widths 201 and 21 are one more than the
// 200 and 20 bytes that ParseBookListText lets into the name and the file name.
template <class Self, class P>
void TBookListRecord::Fields(Self& r, P& p) {
  p.process(r.BookId, rtl::Short(r.Name, 201), r.Version, r.FileSize, rtl::Short(r.FileName, 21), r.Reserved238,
            r.Reserved239, r.Added, r.Mode, r.Reserved255);
}

std::string TBookListRecord::Pack() const { return rtl::PackRecord(*this); }

TBookListRecord TBookListRecord::Unpack(std::string_view bytes) { return rtl::UnpackRecord<TBookListRecord>(bytes); }

// Built from the root addresses at the moment of the call. A list that already took these defaults
// keeps its copy if a root changes later.
rtl::TStringList DefaultServiceUrls() {
  return rtl::TStringList{BookListState().FileServiceRootUrl + "/Mivo_Check_Upload.php",
                          BookListState().UserServiceRootUrl + "/Mivo_ForProduct/Mivo_Check_Code.asp",
                          BookListState().UserServiceRootUrl + "/Mivo_ForProduct/View_UserUpload.asp",
                          BookListState().UserServiceRootUrl + "/Mivo_ForProduct/Word_exercise.asp",
                          BookListState().UserServiceRootUrl + "/Mivo_ForProduct/Mivo_Code_login.asp"};
}

// The label is in GBK, like the other list texts, and the brackets let HasLabel accept this entry.
std::string DefaultMirrorEntry() {
  return "[" + rtl::Gbk("米沃北京联通") + "]" + BookListState().MediaMirrorRootUrl + "/Mivo_ForProduct/MivoMediaFile/";
}

// Returns a copy made under the lock, so the caller can use it while another thread sets a new
// entry.
std::string GetFastestMirror() {
  std::lock_guard<std::mutex> lock(gFastestMirrorMutex);
  return gFastestMirror;
}

void SetFastestMirror(const std::string& entry) {
  std::lock_guard<std::mutex> lock(gFastestMirrorMutex);
  gFastestMirror = entry;
}

// Splits a line at its first tag and returns the tag's code, with the rest of the line in value:
// "<File_LessonID>1205" gives 10 and "1205". Text before the "<" is ignored. A line without a
// complete, known tag gives 0 and an empty value.
int ParseBookListTag(std::string& value, const std::string& line) {
  value.clear();
  if (line.size() < 2) return 0;
  size_t open = line.find('<');
  if (open == std::string::npos || open >= line.size() - 1) return 0;
  size_t close = line.find('>', open + 1);
  if (close == std::string::npos) return 0;
  const std::string tag = line.substr(open + 1, close - open - 1);
  // The pane reads no system-message tags (31 to 34).
  const int lastCode = ProgramState().Rules == TContentRules::BookPane ? 30 : 34;
  for (const TTag& t : kTags) {
    if (t.Code <= lastCode && rtl::SameText(tag, t.Name)) {
      value = line.substr(close + 1);
      return t.Code;
    }
  }
  return 0;
}

// "[North]address" gives "North". The closing bracket is searched for after the opening one, and a
// missing bracket leaves the label empty.
void GetMirrorLabel(const std::string& entry, std::string& label) {
  label.clear();
  size_t open = entry.find('[');
  if (open == std::string::npos) return;
  size_t close = entry.find(']', open + 1);
  if (close == std::string::npos) return;
  label = entry.substr(open + 1, close - open - 1);
}

// Needs only the closing bracket: the address is all that follows the first one. An entry without
// it yields an empty address, not the entry itself.
void GetMirrorUrl(const std::string& entry, std::string& url) {
  size_t close = entry.find(']');
  url = close == std::string::npos ? std::string() : entry.substr(close + 1);
}

// "a/b/c.mp3" gives "c.mp3", a text without a slash is returned whole, and one ending in a slash
// gives an empty name.
void GetLastPathPart(const std::string& url, std::string& name) {
  size_t slash = url.rfind('/');
  name = slash == std::string::npos ? url : url.substr(slash + 1);
}

// Tries the fastest mirror, then the saved setting, then the list's first mirror, then the
// built-in default. The first two count only if they have a label and the open list contains them,
// so a choice made under another list is not carried over. The list must therefore be read before
// this is called.
void ChooseMediaMirror(std::string& entry) {
  const rtl::TStringList& mirrors = BookListState().OpenBookList.MirrorList;
  for (const std::string& candidate : {GetFastestMirror(), UserSettings().DownloadMirror}) {
    if (HasLabel(candidate) && mirrors.IndexOf(candidate) >= 0) {
      entry = candidate;
      return;
    }
  }
  entry = DefaultMirrorEntry();
  if (!mirrors.Empty() && HasLabel(mirrors[0])) entry = mirrors[0];
}

// Data without the binary header's type is tried as text, and binary tells the caller which form
// it was. For a binary list every part is located and checked before anything is stored, so a
// refused file never leaves a mixture of two lists; it only clears id, count and records.
rtl::TReadResult ParseBookList(std::string_view data, TOpenBookList& into, bool& binary) {
  using R = rtl::TReadResult;
  binary = false;
  if (data.size() < TBookListHeader::kSize || !rtl::SameText(TBookListHeader::Unpack(data).FileType, kListFileType)) {
    // ParseBookListText leaves its target alone when it fails, so this reset is what removes the
    // previous list's records in that case.
    ResetIds(into);
    return ParseBookListText(data, into) ? R{} : R::Failed(rtl::TReadFailure::NotThisFormat, "book list", 0);
  }
  binary = true;
  TBookListHeader header = TBookListHeader::Unpack(data);

  // A part is cut short when it starts inside the file, else its place is no place.
  auto refuse = [&](const char* part, int32_t offset, int32_t size) {
    ResetIds(into);
    // In a file of 1000 bytes, a part at 900 with size 200 is Truncated, while one at 1200 is
    // BadValue.
    const bool inside = offset >= 0 && size >= 0 && static_cast<size_t>(offset) <= data.size();
    return R::Failed(inside ? rtl::TReadFailure::Truncated : rtl::TReadFailure::BadValue, part, offset);
  };
  header.Title = CutToWholeChars(header.Title, 150);
  std::string_view cover, mirrors, services, records;
  // Size 0 means the part is absent: its offset is not looked at and the view stays empty. The
  // mirrors and service addresses follow the same rule.
  if (header.CoverSize != 0 && !Slice(data, header.CoverOffset, header.CoverSize, cover))
    return refuse("cover", header.CoverOffset, header.CoverSize);
  if (header.MirrorsSize != 0 && !Slice(data, header.MirrorsOffset, header.MirrorsSize, mirrors))
    return refuse("mirror list", header.MirrorsOffset, header.MirrorsSize);
  if (header.ServiceUrlsSize != 0 && !Slice(data, header.ServiceUrlsOffset, header.ServiceUrlsSize, services))
    return refuse("service addresses", header.ServiceUrlsOffset, header.ServiceUrlsSize);
  // The bound keeps the int32_t product of count and record size below from overflowing, which
  // would let a wrong size pass the slice check.
  if (header.RecordCount < 0 || header.RecordCount > INT32_MAX / static_cast<int32_t>(TBookListRecord::kSize)) {
    ResetIds(into);
    return R::Failed(rtl::TReadFailure::BadCount, "book records", header.RecordsOffset);
  }
  // Unlike the other parts, the records' offset must lie within the file even when the count is 0.
  if (!Slice(data, header.RecordsOffset, header.RecordCount * static_cast<int32_t>(TBookListRecord::kSize), records))
    return refuse("book records", header.RecordsOffset, 0);

  // Nothing is refused from here on. The views point into data, so their contents are copied while
  // the caller's bytes still exist.
  into.Header = header;
  into.Cover = std::string(cover);
  into.MirrorList.SetText(mirrors);
  // A part that holds no address (its text ends at once) stores none, as one of
  // size 0 does: the writer writes an empty list so, and both read as the defaults.
  if (header.ServiceUrlsSize != 0) into.ServiceUrls.SetText(services);
  if (header.ServiceUrlsSize == 0 || into.ServiceUrls.Empty()) into.ServiceUrls = DefaultServiceUrls();
  into.Records.clear();
  // The slice was cut to exactly RecordCount records, so the last step never meets a partial one
  // and the count matches the vector.
  for (size_t at = 0; at < records.size(); at += TBookListRecord::kSize)
    into.Records.push_back(TBookListRecord::Unpack(records.substr(at, TBookListRecord::kSize)));
  return {};
}

namespace {

// The parts of a list that parsing its file gives.
void TakeParsedParts(TOpenBookList& from, TOpenBookList& into) {
  // The path and WordBookActive are not among these parts; ReadListFile sets them afterwards. The
  // moves leave the source hollow, so it must not be used as a list again.
  into.Header = from.Header;
  into.Cover = std::move(from.Cover);
  into.MirrorList = std::move(from.MirrorList);
  into.ServiceUrls = std::move(from.ServiceUrls);
  into.Records = std::move(from.Records);
}

// The start's parse of the file, when the file is still as it was then.
bool TakeStartList(const std::string& fileName, TOpenBookList& into) {
  std::optional<TParsedBookList>& kept = BookListState().StartList;
  rtl::TFileStamp now;
  // The stamp is compared only after it was read successfully. On a mismatch the kept list stays
  // until BuildLessonList drops it, and the caller reads the file instead.
  if (!kept || kept->Path != fileName || !rtl::GetFileStamp(fileName, now) || now != kept->Stamp) return false;
  TakeParsedParts(kept->List, into);
  kept.reset();
  return true;
}

// Makes the file the open list. With keep, a binary list is also kept for the rest
// of the start (TBookListState::StartList).
rtl::TReadResult ReadListFile(const std::string& fileName, bool keep) {
  TOpenBookList& list = BookListState().OpenBookList;
  // Stays true when the start's list is taken, since only binary lists are ever kept.
  bool binary = true;
  if (!TakeStartList(fileName, list)) {
    // Read before the file is opened, so that the stamp comparison below errs towards not keeping
    // the list.
    const int64_t openedNs = rtl::FileClockNs();
    auto file = rtl::FileExists(fileName) ? rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead) : nullptr;
    if (!file) {
      ResetIds();
      return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "book list");
    }
    // Taken before the bytes are read: a later write then shows as a different stamp in
    // TakeStartList.
    const rtl::TFileStamp stamp = file->Stamp();
    const rtl::TReadResult read = ParseBookList(file->ReadAll(), list, binary);
    // The parser has already cleared the records, but the current path, the recent books and the
    // last opened path stay as they were.
    if (!read) return read;
    // A file written in the clock tick it was read in could change and keep its stamp.
    if (keep && binary && stamp.ModifiedNs < openedNs) {
      BookListState().StartList = TParsedBookList{fileName, stamp, list};
    }
  }
  list.CurrentListPath = fileName;
  // A text list ends here: it gets no word book check and no entry in the recent books.
  if (!binary) return {};
  // Needs the new header in place, as it finds the word book by the list's id and size.
  CheckWordBookFile();

  BookListState().LastOpenedBooks.AddBook(list.Header.Title, fileName, list.Header.ListId);
  // Failing to store the recent books does not fail the read: the list is open by now and the new
  // entry remains in memory.
  try {
    BookListState().LastOpenedBooks.SaveToFile(ProgramState().DataRoot() + "Mybook/MyLatestBook.mivo");
  } catch (const rtl::EFileError& e) {
    rtl::LogError(e.what());
  }
  BookListState().LastOpenedListPath = fileName;
  return {};
}

}  // namespace

rtl::TReadResult ReadBookListFile(const std::string& fileName) { return ReadListFile(fileName, false); }

namespace {

// Turns a read result into a bool and logs on the way. It is separate from ReadAndReportBookList
// so that InitBookLists can use it on a read that keeps its parse.
bool Reported(const std::string& fileName, const rtl::TReadResult& read) {
  // A list that is not there, or is no list, is no fault of the file.
  if (!read && read.What != rtl::TReadFailure::CannotOpen && read.What != rtl::TReadFailure::NotThisFormat)
    rtl::LogError("Book list \"" + fileName + "\" refused: " + rtl::Describe(read));
  return read.Ok();
}

}  // namespace

bool ReadAndReportBookList(const std::string& fileName) { return Reported(fileName, ReadBookListFile(fileName)); }

// Lines count only after the file type line, and a second such line starts the list afresh.
// "<File_LessonID>12" then adds a record with BookId 12, and the name and file name lines after it
// fill that record until the next id.
bool ParseBookListText(std::string_view data, TOpenBookList& into) {
  rtl::TStringList lines;
  lines.SetText(data);
  // Works on a copy, so data without a type line leaves the caller's list untouched.
  TOpenBookList list = into;
  bool typed = false;
  for (const std::string& line : lines.Lines()) {
    if (rtl::UpperCase(line) == "<FILETYPE>MIVO_LIST") {
      typed = true;
      list.Header = TBookListHeader{};
      list.Header.FileType = kListFileType;
      list.Header.Title = "My Book";
      list.Cover.clear();
      list.MirrorList.Clear();
      list.ServiceUrls = DefaultServiceUrls();
      list.Records.clear();
      list.WordBookActive = false;
      continue;
    }
    if (!typed) continue;
    std::string value;
    switch (ParseBookListTag(value, line)) {
      case 10: {
        TBookListRecord rec;
        // An id that is not a number still adds a record, with BookId 0.
        rec.BookId = rtl::StrToIntDef(value, 0);
        rec.Added = rtl::Now();
        list.Records.push_back(rec);
        list.Header.RecordCount = static_cast<int32_t>(list.Records.size());
        break;
      }
      case 11:
        // A name before the first id has no record to go to and is dropped.
        if (!list.Records.empty()) list.Records.back().Name = value.substr(0, 200);
        break;
      case 14:
        if (!list.Records.empty()) list.Records.back().FileName = value.substr(0, 20);
        break;
      default:
        break;
    }
  }
  if (!typed) return false;
  into = std::move(list);
  return true;
}

// Does less than ReadBookListFile: it neither checks the word book nor touches the recent books,
// and on failure the open list keeps its records.
bool ReadBookListText(const std::string& fileName) {
  std::string data;
  if (!rtl::FileExists(fileName) || !rtl::ReadFileBytes(fileName, data)) return false;
  TOpenBookList& list = BookListState().OpenBookList;
  if (!ParseBookListText(data, list)) return false;
  list.CurrentListPath = fileName;
  return true;
}

// Lays out header, cover, mirrors, service addresses and records, in that order. Offsets, sizes
// and count are updated in the open list's own header, and remain so even if the write fails.
bool WriteBookListFile(const std::string& fileName) {
  TBookListHeader& h = BookListState().OpenBookList.Header;
  // Reserves the header's room, so that each offset taken from data.size() is already a file
  // offset. A cover of 100 bytes starts at kSize and puts the mirrors at kSize + 100.
  std::string data(TBookListHeader::kSize, '\0');
  auto append = [&data](std::string_view part, int32_t& offset, int32_t& size) {
    offset = static_cast<int32_t>(data.size());
    size = static_cast<int32_t>(part.size());
    data.append(part);
  };
  append(BookListState().OpenBookList.Cover, h.CoverOffset, h.CoverSize);
  append(BookListState().OpenBookList.MirrorList.Text(), h.MirrorsOffset, h.MirrorsSize);
  append(BookListState().OpenBookList.ServiceUrls.Text(), h.ServiceUrlsOffset, h.ServiceUrlsSize);
  h.RecordsOffset = static_cast<int32_t>(data.size());
  h.RecordCount = static_cast<int32_t>(BookListState().OpenBookList.Records.size());
  for (const auto& rec : BookListState().OpenBookList.Records) data += rec.Pack();
  // Must come last, since the header holds offsets known only once all the parts are appended.
  data.replace(0, TBookListHeader::kSize, h.Pack());
  if (!rtl::ReplaceFileBytes(fileName, data)) {
    rtl::LogError("Book list \"" + fileName + "\" cannot be written");
    return false;
  }
  return true;
}

// Looks for the open list's word book in Temp first, then in MyBook, and imports the one found.
void CheckWordBookFile() {
  const TBookListHeader& h = BookListState().OpenBookList.Header;
  const std::string name = WordBookFileName(h.ListId);
  std::string path = ProgramState().DataRoot() + "Temp/" + name;
  if (!rtl::FileExists(path)) path = LearnerOrProgramFile("MyBook/" + name);
  // A file whose size differs from the one in the header is deleted before the import. A header
  // size of 0 turns this check off.
  if (rtl::FileExists(path) && h.WordBookSize != 0 && h.WordBookSize != rtl::FileSize(path)) rtl::DeleteFile(path);
  const rtl::TReadResult imported = ImportWordBook(path, h.ListId);
  // A list without a word book is the usual case, not a fault.
  if (!imported && imported.What != rtl::TReadFailure::CannotOpen)
    rtl::LogError("Word book \"" + path + "\" not imported: " + rtl::Describe(imported));
  // Both flags are set on failure too, so the words of the previous list do not stay active.
  BookListState().OpenBookList.WordBookActive = imported.Ok();
  StudyState().BookHasWords = imported.Ok();
}

// Source 0 tries the current list, then the learner's own, then the default; source 2 tries
// fileName, then the default; any other source reads the default. If every read fails the open
// list has no records, and the result is no rows.
void BuildLessonList(int source, const std::string& fileName) {
  const std::string current = ProgramState().DataRoot() + "Lib/CurrentList.mivo";
  const std::string mine = ProgramState().DataRoot() + "Lib/MyList.mivo";
  const std::string fallback = ProgramState().AppRootPath + "Lib/DefaultList.mivo";
  if (source == 0) {
    if (rtl::FileExists(current)) {
      if (!ReadAndReportBookList(current)) ReadOrFallBack(mine, fallback);
    } else if (rtl::FileExists(mine)) {
      ReadOrFallBack(mine, fallback);
    } else {
      ReadAndReportBookList(fallback);
    }
  } else if (source == 2) {
    ReadOrFallBack(fileName, fallback);
  } else {
    ReadAndReportBookList(fallback);
  }

  std::string mirror;
  // Comes after the read because the choice depends on the new list's mirrors. The result is saved
  // as the setting, which makes it a candidate for the next choice.
  ChooseMediaMirror(mirror);
  UserSettings().DownloadMirror = mirror.substr(0, 199);

  const TOpenBookList& list = BookListState().OpenBookList;
  BookListState().LessonRowCount = static_cast<int32_t>(list.Records.size());
  BookListState().LessonRows.assign(list.Records.size(), TLessonListRow{});
  for (size_t k = 0; k < list.Records.size(); ++k) {
    const TBookListRecord& rec = list.Records[k];
    TLessonListRow& row = BookListState().LessonRows[k];
    row.LessonId = rec.BookId;
    row.ListId = list.Header.ListId;
    row.LessonName = rec.Name.substr(0, 100);
    row.FileName = rec.FileName;
    row.FileSize = rec.FileSize;
    // Stands for a lesson not found in BokInfos. LessonRowToJson casts it to int8_t, so it goes
    // out as -1.
    row.State = 255;
    // Only an index above 0 is a found lesson; without BokInfos the 0 leaves the study fields at
    // their defaults.
    int32_t index = LessonState().BokInfos ? LessonState().BokInfos->FindLesson(rec.BookId) : 0;
    if (index > 0) {
      const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(index);
      row.DirIndex = index;
      // The pane marks a lesson it has with 0.
      row.State = ProgramState().Rules == TContentRules::BookPane ? 0 : 1;
      row.Points = lesson.Study.Points;
      row.AverageScore = lesson.Study.AverageScore;
      row.LastStudied = TimeStampToDateTime(lesson.Study.LastStudied);
      row.BookVersion = lesson.BookVersion;
    }
  }
  // The start's list serves the first lesson list only.
  BookListState().StartList.reset();
}

// Rows are counted from 1 here but stored from 0, so row 1 reads LessonRows[0]. A row outside the
// list gives an empty string, not an empty object.
void LessonRowToJson(int32_t row, std::string& json) {
  json.clear();
  if (row < 1 || row > BookListState().LessonRowCount || static_cast<size_t>(row) > BookListState().LessonRows.size())
    return;
  const TLessonListRow& r = BookListState().LessonRows[static_cast<size_t>(row - 1)];
  nlohmann::ordered_json j;
  j["LessonID"] = r.LessonId;
  j["ListID"] = r.ListId;
  // The JSON library expects UTF-8 and throws on invalid bytes when dumping, so GBK texts are
  // converted first.
  j["LessonName"] = rtl::GbkToUtf8(r.LessonName);
  j["FileName"] = rtl::GbkToUtf8(r.FileName);
  j["FileSize"] = r.FileSize;
  j["State"] = static_cast<int8_t>(r.State);
  j["Free"] = row == 1;
  // Non-ASCII characters go out as \u escapes, so the text is the same in GBK.
  json = j.dump(-1, ' ', true);
}

void InitBookLists() {
  BookListState().OpenBookList = TOpenBookList{};
  BookListState().OpenBookList.ServiceUrls = DefaultServiceUrls();
  BookListState().LastOpenedListPath.clear();
  // A refused file is logged and its list emptied, so the start goes on without it.
  auto load = [](TBookListClass& books, const std::string& name) {
    const std::string path = ProgramState().DataRoot() + "Mybook/" + name;
    if (const rtl::TReadResult read = books.LoadFromFile(path); !read) {
      rtl::LogError("Recent books file \"" + path + "\" refused: " + rtl::Describe(read));
      books.Clear();
    }
  };
  load(BookListState().FavouriteBooks, "MyFaveriteBook.mivo");
  // Must be loaded before the default list is read below: that read adds an entry and saves this
  // same file, which would otherwise overwrite the stored books.
  load(BookListState().LastOpenedBooks, "MyLatestBook.mivo");
  BookListState().SearchResults = TBookListClass(200);

  BookListState().LessonRowCount = 0;
  BookListState().LessonRows.clear();
  BookListState().SelectedLessonRow = -1;
  // One read makes the default list the open list and gives its id: reading it a
  // second time would only import its word book and store the recent list again. What
  // it parsed is kept for the first lesson list, which reads the same list when the
  // learner has no list of their own.
  const std::string defaultList = ProgramState().AppRootPath + "Lib/DefaultList.mivo";
  // Drops any earlier kept parse, so the read below goes to the file itself.
  BookListState().StartList.reset();
  BookListState().DefaultListId =
      Reported(defaultList, ReadListFile(defaultList, true)) ? BookListState().OpenBookList.Header.ListId : 0;

  // Searches the open list at each call, so the answer follows whichever list is open then. With
  // duplicate ids the first record decides, and an unknown lesson gives 0.
  class TOpenListModes : public ILessonModes {
   public:
    int32_t LessonModeInOpenList(int32_t lessonId) override {
      for (const auto& rec : BookListState().OpenBookList.Records)
        if (rec.BookId == lessonId) return rec.Mode;
      return 0;
    }
  };
  // Static because its address is handed to Install and must stay valid after this function
  // returns.
  static TOpenListModes openListModes;
  rtl::TInstalled<ILessonModes>::Install(&openListModes);
}

}  // namespace vizu

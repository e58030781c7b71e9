/*
 * Fills the client settings from small key-value files, builds the lesson library in memory from
 * the open list and the download folder, and takes newly arrived books, packages and lists into
 * it. ReadClientStyle has to run before ReadSchoolSettings, which reads its file for one style
 * value only, and ApplyEditionSiteBase comes last because the page addresses are built from the
 * service address it replaces. An arrived file is classified first, then copied into the download
 * folder, registered or converted, and entered in the learner's own list. The results stay in
 * shared state: the lesson directory, the book file names, the open list and the settings object.
 */
#include "book/ClientSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/ContentPackage.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/ListNames.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "study/StudyState.h"
#include "foundation/MachineIdentity.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "foundation/UnsavedFiles.h"
#include "foundation/UrlOpener.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

// The one settings object is built on the first call and lives until the program ends, so
// references to it stay valid.
TClientSettings& TClientSettings::Default() {
  static TClientSettings settings;
  return settings;
}

namespace {

constexpr const char* kClientVersionText = "9.00094";

// Settings files hold one "[Key]value" per line; a line without a key is skipped.
template <typename Apply>
void ForEachSetting(const rtl::TStringList& lines, Apply apply) {
  // Keys reach the handler in upper case, so handlers must compare with upper-case literals;
  // "[School_Id]7" arrives as "SCHOOL_ID" and "7". When a key is repeated, the last line wins,
  // because each handler simply assigns.
  for (const std::string& line : lines.Lines()) {
    std::string key, value;
    GetMirrorLabel(line, key);
    if (key.empty()) continue;
    GetMirrorUrl(line, value);
    apply(rtl::UpperCase(key), value);
  }
}

// The books of a list that are in the download folder join the book files. The
// folder is listed once for the whole list, where a lookup of each record's file
// would stat it and list the folder again, and the book files already known are
// kept by their case-blind key.
class TDownloadedBooks {
 public:
  // Seeding the set with the files already registered keeps a book that is known from being added,
  // and later read, a second time.
  TDownloadedBooks() : folder_(ProgramState().DataRoot() + "Download/"), listing_(folder_) {
    for (const std::string& known : BookWavState().WavFileNames.Names().Lines()) known_.insert(rtl::UpperCase(known));
  }

  // Takes a name in GBK, strips it to its bare file name and converts it to UTF-8 for the folder
  // lookup. Empty names and files that are not in the folder are passed over silently. Only the
  // path is stored here; the lessons are read afterwards by the loop in InitBookLibrary.
  void Add(const std::string& name) {
    const std::string bare = BareFileName(name);
    if (bare.empty()) return;
    const std::string file = rtl::GbkToUtf8(bare);
    if (!listing_.FileExists(file)) return;
    const std::string path = folder_ + file;
    // The insert reports true only for a new key, so a book named both in the open list and in the
    // names file enters once, also when the case differs.
    if (known_.insert(rtl::UpperCase(path)).second) BookWavState().WavFileNames.Add(path);
  }

 private:
  std::string folder_;
  rtl::TFolderIndex listing_;
  std::unordered_set<std::string> known_;
};

}  // namespace

// Resets style, group, download flag and agent before reading, so a missing file leaves these
// defaults. ClientLanguage is not reset: it keeps its earlier value when the file does not set it,
// and that value picks the language file. Without ClientStyle.ini the interface texts are not
// touched either.
void ReadClientStyle() {
  ClientSettings().ClientStyle = 0;
  ClientSettings().ClientGroupId = 0;
  ClientSettings().ClientHexDownload = false;
  ClientSettings().ClientAgent.clear();
  std::string data;
  if (!rtl::ReadFileBytes(ProgramState().AppRootPath + "lib/ClientStyle.ini", data)) return;
  ParseClientStyle(data);
  // A pane's texts are its library's: the work folder names no language.
  if (ProgramState().Rules == TContentRules::BookPane) return;
  if (ProgramState().UiTextList.LoadFromFile(ProgramState().AppRootPath + "lib/Language" +
                                             std::to_string(ClientSettings().ClientLanguage) + ".ini")) {
    // The English flags are raised only after the texts for language 1 have loaded; if the file
    // does not load, the list is emptied and the flags stay as they were.
    if (ClientSettings().ClientLanguage == 1)
      ClientSettings().EnglishInterface = ClientSettings().EnglishClassroom = StudyState().EnglishUi = true;
  } else {
    ProgramState().UiTextList.Clear();
  }
}

// Parses by content rules: a pane depends on the line order, the other rules accept any order and
// ignore unknown keys, the group id among them. For a pane, "[ClientStyle]3" followed directly by
// "[ClientHexDowload]1" gives style 3, group 0 and no hex download, since the second line does not
// carry the second key.
void ParseClientStyle(std::string_view data) {
  rtl::TStringList lines;
  lines.SetText(data);
  if (ProgramState().Rules == TContentRules::BookPane) {
    // The pane reads three lines in this order only; the first line that is missing or
    // carries another key ends the reading.
    static const char* const keys[] = {"ClientStyle", "ClientGroupID", "ClientHexDowload"};
    // Values that are not reached stay 0, and they are still assigned below, so a short file
    // overwrites earlier settings with zeros.
    int32_t values[3] = {};
    for (int i = 0; i < 3 && i < lines.Count(); ++i) {
      std::string key, value;
      GetMirrorLabel(lines[i], key);
      if (!rtl::SameText(key, keys[i])) break;
      GetMirrorUrl(lines[i], value);
      values[i] = rtl::StrToIntDef(value, 0);
    }
    ClientSettings().ClientStyle = values[0];
    ClientSettings().ClientGroupId = values[1];
    ClientSettings().ClientHexDownload = values[2] == 1;
    return;
  }
  ForEachSetting(lines, [](const std::string& key, const std::string& value) {
    if (key == "CLIENTSTYLE") ClientSettings().ClientStyle = rtl::StrToIntDef(value, 0);
    else if (key == "CLIENTHEXDOWLOAD") ClientSettings().ClientHexDownload = rtl::StrToIntDef(value, 0) == 1;
    else if (key == "CLIENTLANGUAGE") ClientSettings().ClientLanguage = rtl::StrToIntDef(value, 0);
    else if (key == "CLIENTAGENT") ClientSettings().ClientAgent = value;
  });
}

// Rebuilds the four page addresses from the service address on each call. That matters because
// ParseSchoolSettings appends to two of them, and a fresh start keeps the query from piling up.
// Only style 11 goes on to read the school file.
void ReadSchoolSettings() {
  ClientSettings().SchoolTitle.clear();
  ClientSettings().SchoolId.clear();
  ClientSettings().SchoolHome.clear();
  ClientSettings().SchoolHeadImage.clear();
  ClientSettings().SchoolLoginImage.clear();
  ClientSettings().BookPageUrl = ProgramState().ClientServiceUrl + "Book/";
  ClientSettings().RoomPageUrl = ProgramState().ClientServiceUrl + "Room/";
  ClientSettings().HelpPageUrl = ProgramState().ClientServiceUrl + "help/";
  ClientSettings().PartnerPageUrl = ProgramState().ClientServiceUrl + "partner/";
  if (ClientSettings().ClientStyle != 11) return;
  std::string data;
  if (!rtl::ReadFileBytes(ProgramState().AppRootPath + "lib/School.ini", data)) return;
  ParseSchoolSettings(data);
}

void ParseSchoolSettings(std::string_view data) {
  rtl::TStringList lines;
  lines.SetText(data);
  ForEachSetting(lines, [](const std::string& key, const std::string& value) {
    if (key == "SCHOOL_TITLE") ClientSettings().SchoolTitle = value;
    else if (key == "SCHOOL_ID") ClientSettings().SchoolId = value;
    else if (key == "SCHOOL_HOME") ClientSettings().SchoolHome = value;
    else if (key == "SCHOOL_HEADIMAGE") MatchImageExtension(value, ClientSettings().SchoolHeadImage);
    else if (key == "SCHOOL_LOGINIMAGE") MatchImageExtension(value, ClientSettings().SchoolLoginImage);
  });
  // Appended after the last line has been handled, so the place of SCHOOL_ID in the file does not
  // matter. Without an id the address still ends in "?schoolid=".
  ClientSettings().BookPageUrl += "?schoolid=" + ClientSettings().SchoolId;
  ClientSettings().RoomPageUrl += "?schoolid=" + ClientSettings().SchoolId;
}

// Must follow ReadSchoolSettings: run earlier, it would move the book, room, help and partner
// pages to the teacher site as well.
void ApplyEditionSiteBase() {
  if (ClientSettings().ClientStyle == 10) ProgramState().ClientServiceUrl = ClientSettings().TeacherSiteUrl;
}

// Gives newName the file name whose extension fits the image's real content, judged by its first
// bytes, and makes a copy under that name if the extension differs. newName stays empty when the
// file is missing or is not JPEG, PNG or BMP. The two arguments must be different strings, because
// newName is cleared before fileName is read.
void MatchImageExtension(const std::string& fileName, std::string& newName) {
  newName.clear();
  const std::string name = BareFileName(fileName);
  if (name.empty()) return;
  const std::string source = LearnerOrProgramFile("lib/" + name);
  auto f = rtl::TFileStream::TryOpen(source, rtl::TFileMode::OpenRead);
  if (!f) return;
  std::string head(10, '\0');
  // Cuts the buffer to the bytes really read, with a negative result counting as none, so the size
  // checks below hold for very short files.
  head.resize(static_cast<size_t>(std::max<int64_t>(f->Read(head.data(), 10), 0)));
  // Closes the source before it may be copied under its new name.
  f.reset();
  std::string type;
  if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8)
    type = "jpg";
  else if (head.size() >= 4 && head.compare(1, 3, "PNG") == 0)
    type = "png";
  else if (head.size() >= 2 && head.compare(0, 2, "BM") == 0)
    type = "bmp";
  else
    return;
  if (rtl::SameText(rtl::ExtractFileExt(name), "." + type)) {
    newName = name;
    return;
  }
  // For "banner.bmp" holding PNG data the dot is at 6, so the first seven characters, "banner.",
  // are kept and "png" is added.
  size_t dot = name.rfind('.');
  newName = dot == std::string::npos ? name + type : name.substr(0, dot + 1) + type;
  rtl::CopyFile(source, ProgramState().DataRoot() + "lib/" + newName, false);
}

// Rebuilds the lesson library: titles are cleared, book file 0 is read, downloaded books are added
// and read, and a log-in left in the cookies is taken over. Pass true when the default list is
// already open; with false it is read here, because its records decide which downloads are looked
// up.
void InitBookLibrary(bool defaultListOpen) {
  if (!LessonState().BokInfos) InitLessonDirectory();
  LessonState().LessonTitles2.Clear();
  LessonState().LessonTitles.Clear();
  LessonState().LessonStrings.Clear();
  LessonState().RoleNames.Clear();
  ReadBookDirectory(0);
  if (!defaultListOpen) ReadAndReportBookList(ProgramState().AppRootPath + "Lib/DefaultList.mivo");
  rtl::Randomize();

  // Record 0 stands for no lesson: BookPresent counts from 1 and RefreshLessonRows ignores index
  // 0. Its counts are zeroed so that code landing on it finds nothing to show.
  TLessonRecord& dummy = LessonState().BokInfos->GetLesson(0);
  dummy.SentenceCount = 0;
  dummy.PictureCount = 0;
  dummy.PageFlag = 0;
  dummy.Study.EntryCount = 0;
  dummy.Study.NewFlag = 0;
  for (auto& slot : LessonState().ExerciseItemCopies) slot.reset();
  for (auto& slot : LessonState().ExerciseGroupCopies) slot.reset();
  for (auto& slot : LessonState().ExerciseMarkCopies) slot.reset();

  {
    // The listing serves the lookups below: nothing enters or leaves the download
    // folder before the last of them.
    TDownloadedBooks downloaded;
    for (const TBookListRecord& rec : BookListState().OpenBookList.Records) downloaded.Add(rec.FileName);
    const std::string namesFile = ProgramState().DataRoot() + "Download/FileNameList.mivo";
    if (rtl::FileExists(namesFile)) {
      rtl::TStringList names;
      if (names.LoadFromFile(namesFile))
        for (const std::string& name : names.Lines()) downloaded.Add(name);
      // The names file is used once: it is deleted after the attempt to read it, whether or not it
      // loaded.
      rtl::DeleteFile(namesFile);
    }
  }
  // Starts at 1 because file 0 was read above, before the downloads joined the names.
  for (int i = 1; i < BookWavState().WavFileNames.Count; ++i) ReadBookDirectory(i);

  ProgramState().LoginAccount.UserName.clear();
  ProgramState().LoginAccount.CpuId = "__";
  ProgramState().LoginAccount.UserID = 0;
  ProgramState().LoginAccount.Code.clear();
  const std::string userName = GetSiteCookie("MivoClient_UserName");
  // A missing or non-numeric id becomes -1 and fails the test below, so an account needs both a
  // positive id and a name. The "null" written into the cookies afterwards would also parse to -1.
  const int32_t userId = rtl::StrToIntDef(GetSiteCookie("MivoClient_UserID"), -1);
  const std::string userPass = GetSiteCookie("MivoClient_UserPass");
  if (userId > 0 && !userName.empty()) {
    // A pane keeps a shorter name and leaves the page's log-in in its cookies.
    const bool pane = ProgramState().Rules == TContentRules::BookPane;
    ProgramState().LoginAccount.UserName = userName.substr(0, pane ? 25 : 99);
    ProgramState().LoginAccount.CpuId = GetCpuId().substr(0, 39);
    ProgramState().LoginAccount.UserID = userId;
    ProgramState().LoginAccount.Code = userPass.substr(0, 29);
    if (!pane)
      for (const char* cookie : {"MivoClient_UserName", "MivoClient_UserID", "MivoClient_UserPass"})
        SetSiteCookie(cookie, "null", -1);
  }
}

namespace {

// Builds the list record from a book's info and its first lesson id. The file name comes from the
// id: the two high bytes are characters and the low 16 bits a decimal number of at least four
// digits, so 0x41420007 gives "AB0007a.mivo". The size is kept in whole kilobytes, 2500 bytes
// becoming 2.
void FillDownloadRecord(TBookListRecord& record, const TBookInfoRecord& info, int32_t id, int64_t fileSize) {
  const auto u = static_cast<uint32_t>(id);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04u", u & 0xFFFFu);
  std::string name{static_cast<char>((u >> 24) & 0xFF), static_cast<char>((u >> 16) & 0xFF)};
  name += digits;
  name += "a.mivo";

  record.BookId = id;
  record.Name = rtl::GetShortString(reinterpret_cast<const char*>(info.Bytes.data()) + 4, 188);
  record.Version = info.VersionTime();
  record.FileSize = static_cast<int32_t>(fileSize / 1024);
  record.FileName = BareFileName(name).substr(0, 20);
  record.Reserved238 = 1;
}

// The record put into my list (written when it is new there), which becomes the list
// opened.
bool ListInMyList(const TBookListRecord& record) {
  const std::string myList = ProgramState().DataRoot() + "Lib/MyList.mivo";
  // Reading makes my list the open list; if it cannot be read, an empty one with its header takes
  // its place, so the first book can still be entered.
  if (!ReadAndReportBookList(myList)) {
    BookListState().OpenBookList = TOpenBookList{};
    BookListState().OpenBookList.Header.FileType = "Mivo_List";
    BookListState().OpenBookList.Header.Title = rtl::Gbk("我的列表");
  }
  bool listed = false;
  // Entries are matched by id alone: a book already listed keeps its old entry, and the file is
  // not written again.
  for (const TBookListRecord& r : BookListState().OpenBookList.Records) listed = listed || r.BookId == record.BookId;
  if (!listed) {
    BookListState().OpenBookList.Records.push_back(record);
    if (!WriteBookListFile(myList)) return false;
  }
  ClientSettings().OpenedListPath = myList;
  return true;
}

// A book counts as present when the lesson carrying its id, which is its first lesson's, is at
// least as new as the record. An older version therefore lets the newer file in.
bool BookPresent(const TBookListRecord& record) {
  for (int32_t k = 1; LessonState().BokInfos && k <= LessonState().BokInfos->Count; ++k) {
    const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(k);
    if (lesson.LessonId == record.BookId && lesson.BookVersion >= record.Version) return true;
  }
  return false;
}

// The book's copy in the download folder, named as its record names it.
std::string DownloadCopy(const TBookListRecord& record) {
  return ProgramState().DataRoot() + "Download/" + rtl::GbkToUtf8(record.FileName);
}

// A copy of fileName replaces copy whole, or copy stays as it was: the book there keeps
// working until its successor is in place. A book that takes the place of another
// loses the old one's speed marks first (the old book plays on without them) and its
// stale package after.
bool CopyInto(const std::string& fileName, const std::string& copy, const std::string& book) {
  if (rtl::SamePath(fileName, copy)) return true;
  // True when a book file is copied, false when a package goes to its "a" name beside the book;
  // only the first case may remove the old companions.
  const bool bookItself = rtl::SamePath(copy, book);
  if (bookItself && rtl::FileExists(book + "s")) rtl::DeleteFile(book + "s");
  std::string why;
  if (!rtl::ReplaceFileWithCopy(copy, fileName, &why)) {
    // Saved before logging, since writing the log can change errno.
    const int code = errno;
    rtl::LogError("Book \"" + fileName + "\" not copied: " + why);
    ReportUnsavedFile(TUnsavedFile::Book, copy, code);
    return false;
  }
  // The "a" file is spared when it is itself the source of the copy.
  if (bookItself && !rtl::SamePath(book + "a", fileName) && rtl::FileExists(book + "a")) rtl::DeleteFile(book + "a");
  return true;
}

// Steps 5 and on of OpenDownloadedFile: a content package.
bool OpenDownloadedPackage(rtl::HWND owner, const std::string& fileName, const TBookListRecord& record) {
  // A package whose book is present in this version or a newer one needs no converter and is only
  // listed.
  if (!BookPresent(record)) {
    IPackageConverter* converter = rtl::TInstalled<IPackageConverter>::Current();
    if (!converter) {
      ChiShowMessage(BookFileErrorText(TBookFileError::ContentPackage));
      return false;
    }
    const std::string book = DownloadCopy(record);
    if (!CopyInto(fileName, book + "a", book)) return false;
    converter->ConvertDownloadedPackage(owner, book + "a");
  }
  return ListInMyList(record);
}

// The same for a book file, which a pane takes in: copied into the download folder
// and its lessons registered.
bool OpenLocalBook(const std::string& fileName, const TBookListRecord& record) {
  if (!BookPresent(record)) {
    const std::string book = DownloadCopy(record);
    if (!CopyInto(fileName, book, book)) return false;
    // Registers the copy, not the source, so the lessons keep pointing into the download folder
    // even if the opened file is later moved.
    if (!RegisterBookFile(book)) return false;
  }
  return ListInMyList(record);
}

// Sorts an arrived file by what it contains: a book file, a content package or, failing both, a
// book list. OpenedListPath is cleared first and set only on success, so after a refusal it is
// empty. A book file is accepted only when bookFiles is set.
bool OpenArrivedFile(rtl::HWND owner, int checkScheme, const std::string& fileName, bool bookFiles) {
  ClientSettings().OpenedListPath.clear();
  if (checkScheme > 0 && rtl::LowerCase(fileName.substr(0, 7)) == "mivo://") return false;
  if (!rtl::FileExists(fileName)) return false;
  TBookListRecord record;
  switch (ReadDownloadedBookInfo(record, fileName)) {
    case 2:
      return bookFiles && OpenLocalBook(fileName, record);
    case 1:
      return OpenDownloadedPackage(owner, fileName, record);
    default:
      // A package that does not read is refused, never taken for a list.
      if (IsContentPackage(fileName)) {
        ChiShowMessage(BadPackageText());
        return false;
      }
      if (!ReadAndReportBookList(fileName)) return false;
      ClientSettings().OpenedListPath = fileName;
      return true;
  }
}

}  // namespace

// Returns 2 for a book file, 1 for a content package and 0 for anything that does not read as
// either. The record is emptied first, so a result of 0 leaves nothing of an earlier book in it.
int ReadDownloadedBookInfo(TBookListRecord& record, const std::string& fileName) {
  record = TBookListRecord{};
  TBookFileReader book;
  const TBookReadResult opened = book.Open(fileName);
  if (opened.What == TBookFileError::ContentPackage) {
    // The package's own book data holds the info record and the lesson entries.
    TContentPackage package;
    if (!ReadContentPackage(fileName, package)) return 0;
    FillDownloadRecord(record, package.Info, package.Entries.front().LessonId, package.FileSize);
    return 1;
  }
  // A book without lessons is refused here because the record's id is taken from the first entry.
  if (!opened || book.Entries.empty()) return 0;
  FillDownloadRecord(record, book.Info, book.Entries.front().LessonId, book.FileSize());
  return 2;
}

bool OpenDownloadedFile(rtl::HWND owner, int checkScheme, const std::string& fileName) {
  return OpenArrivedFile(owner, checkScheme, fileName, false);
}

bool OpenLocalBookFile(rtl::HWND owner, int checkScheme, const std::string& fileName) {
  return OpenArrivedFile(owner, checkScheme, fileName, true);
}

// Copies the directory's current data into the rows on show, bounded by both the row count and the
// vector's size. Rows whose lesson is not in the directory stay unchanged. The directory must
// exist, which RegisterBookFile checks before calling.
void RefreshLessonRows() {
  for (int32_t k = 0; k < BookListState().LessonRowCount && k < static_cast<int32_t>(BookListState().LessonRows.size());
       ++k) {
    TLessonListRow& row = BookListState().LessonRows[static_cast<size_t>(k)];
    const int32_t index = LessonState().BokInfos->FindLesson(row.LessonId);
    if (index <= 0) continue;
    const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(index);
    row.DirIndex = index;
    row.State = ProgramState().Rules == TContentRules::BookPane ? 0 : 1;  // its book file is here now
    row.Points = lesson.Study.Points;
    row.AverageScore = lesson.Study.AverageScore;
    row.BookVersion = lesson.BookVersion;
    row.LastStudied = TimeStampToDateTime(lesson.Study.LastStudied);
  }
}

// Adds a book file's lessons to the directory. The file is opened before anything changes, so a
// failure leaves the library as it was. It does not look for lessons already there; OpenLocalBook
// asks BookPresent first.
bool RegisterBookFile(const std::string& path, TBookInfoRecord* info) {
  if (!LessonState().BokInfos) return false;
  TBookFileReader reader;
  if (!reader.Open(path)) return false;
  if (info) *info = reader.Info;
  const rtl::TDateTime version = reader.Info.VersionTime();
  const int32_t fileIndex = BookWavState().WavFileNames.Count;  // the index the file gets below
  const TTimeStamp now = DateTimeToTimeStamp(rtl::Now());
  for (const TLessonEntry& e : reader.Entries) {
    TLessonRecord& r = LessonState().BokInfos->GetLesson(LessonState().BokInfos->AddLesson(fileIndex));
    TStudyBlock& s = r.Study;
    s = TStudyBlock{};
    s.LessonId = e.LessonId;
    s.Created = s.StudyTime = s.LastStudied = s.FirstStudied = now;
    s.NewFlag = 1;
    // The sign of the id picks the kind: 0 gives 8, 0x41420007 is positive and gives 16, and an id
    // whose top byte is 0x80 or more is negative as an int32 and gives 32.
    s.Kind = e.LessonId == 0 ? 8 : e.LessonId > 0 ? 16 : 32;
    r.AssignEntry(e, version);
    r.LayerExtent[0] = 0;
    LessonState().LessonTitles.Add(e.Title1);
    LessonState().LessonTitles2.Add(e.Title2);
  }
  // Joins the names after the lessons: with three files known, the lessons were given index 3, and
  // the path now lands there.
  BookWavState().WavFileNames.Add(path);
  RefreshLessonRows();
  return true;
}

// The user id comes from the account that InitBookLibrary filled, not from a cookie, and is 0
// without a log-in.
void OpenTokenLoginPage(const std::string& action, const std::string& url) {
  // Every value comes from cookies that pages write, settings files, links or pages:
  // escaped, each stays one value.
  const std::string page =
      ProgramState().SiteRootUrl + "/user/token_login.jsp?tokenID=" + UrlEscape(GetSiteCookie("TokenID")) +
      "&thirdclient=" + UrlEscape(ClientSettings().ThirdClient) + "&tokenStr=" + UrlEscape(GetSiteCookie("TokenStr")) +
      "&userNickName=" + UrlEscape(GetSiteCookie("UserNickName")) +
      "&userName=" + UrlEscape(GetSiteCookie("UserName")) +
      "&userID=" + std::to_string(ProgramState().LoginAccount.UserID) + "&CurVersion=" + kClientVersionText +
      "&lang=" + std::to_string(ClientSettings().ClientLanguage) + "&SchoolID=" + UrlEscape(ClientSettings().SchoolId) +
      "&action=" + UrlEscape(action) + "&url=" + UrlEscape(url);
  OpenWebUrl(page);
}

}  // namespace vizu

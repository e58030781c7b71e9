#pragma once
// The installation's edition settings (lib/ClientStyle.ini), the interface language
// they select, the school edition's settings (lib/School.ini), the start-up of the
// book library with the log-in a web page left in the site cookies, files that
// arrive by link or command line, and the token hand-off to the product's pages.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "book/BookFile.h"
#include "book/BookListFile.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"

namespace vizu {

// The edition, language and school settings read at start. The program has one
// (ClientSettings()); Reset gives every member its value before the files are read.
struct TClientSettings {
  static TClientSettings& Default();
  void Reset() { *this = TClientSettings{}; }

  int32_t ClientStyle = 0;         // edition code; 0 when missing or not a number
  int32_t ClientGroupId = 0;       // read by a pane, used by none
  bool ClientHexDownload = false;  // book files come through the hex-coded download service
  int32_t ClientLanguage = 0;      // selects lib/Language<n>.ini; 1 is English
  std::string ClientAgent;
  bool EnglishInterface = false;
  bool EnglishClassroom = false;

  std::string SchoolTitle;
  std::string SchoolId;
  std::string SchoolHome;
  std::string SchoolHeadImage;   // a file name in lib/
  std::string SchoolLoginImage;  // a file name in lib/

  std::string BookPageUrl;
  std::string RoomPageUrl;
  std::string HelpPageUrl;
  std::string PartnerPageUrl;  // the partner panel's page

  // The teachers' community site, which the edition 10 uses as its web-site base
  // (a deployment endpoint, ending in "/").
  std::string TeacherSiteUrl = "http://teacher.mivo.example/";

  std::string OpenedListPath;  // the list the last OpenDownloadedFile opened
  std::string ThirdClient;     // an outside client program named by a link
};

inline TClientSettings& ClientSettings() { return rtl::TInstalled<TClientSettings>::Get(); }

void ReadClientStyle();
void ReadSchoolSettings();
// The files' key lines from their bytes into ClientSettings(); the school's page
// addresses gain its id. A pane reads ClientStyle, ClientGroupID and
// ClientHexDowload from the first three lines, in that order.
void ParseClientStyle(std::string_view data);
void ParseSchoolSettings(std::string_view data);
// For edition 10 the web-site base becomes the teachers' site; the page addresses
// built before keep the earlier base.
void ApplyEditionSiteBase();
void MatchImageExtension(const std::string& fileName, std::string& newName);

// The book library's start-up: the lesson directory of the default book and of
// every downloaded book, the default list, and the log-in left in the cookies.
// Runs after InitLessonDirectory and InitBookLists. With defaultListOpen the caller
// has the default list open as InitBookLists read it, and it is not read again.
void InitBookLibrary(bool defaultListOpen = false);

// 2: a book file, 1: a content package, 0: neither (or unreadable, a damaged
// package too). Record describes the book as a book list would.
int ReadDownloadedBookInfo(TBookListRecord& record, const std::string& fileName);
// Hands a content package to the conversion form, which makes the book file of the
// same name with the extension ".mivo" and refreshes owner when done. The form
// installs itself (rtl::TInstalled) while it lives; while none is installed,
// packages are refused with a message.
class IPackageConverter {
 public:
  virtual ~IPackageConverter() = default;
  virtual void ConvertDownloadedPackage(rtl::HWND owner, const std::string& package) = 0;
};
// Opens a book list that arrived by link or command line. Book files are not
// opened here. A content package whose book is not here yet is copied into the
// download folder and converted; its record goes into my list, which is opened.
bool OpenDownloadedFile(rtl::HWND owner, int checkScheme, const std::string& fileName);
// The same for the e-book pane, which also takes in a book file: one whose book the
// directory does not hold yet (by id and version) is copied into the download folder
// under its record's name and registered; its record goes into my list.
bool OpenLocalBookFile(rtl::HWND owner, int checkScheme, const std::string& fileName);
// Reads the lessons of a book file into the lesson directory, registers the file in
// the book file list and refreshes the shown lesson rows. False (nothing added) when
// the file is no readable book file; info, when given, gets its info record.
bool RegisterBookFile(const std::string& path, TBookInfoRecord* info = nullptr);
// The shown lesson rows take what the directory now holds of their lessons.
void RefreshLessonRows();
// Opens the product's token log-in page in the learner's browser.
void OpenTokenLoginPage(const std::string& action, const std::string& url);

}  // namespace vizu

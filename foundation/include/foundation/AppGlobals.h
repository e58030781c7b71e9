#pragma once
// Program-wide state of vizu: where its files live, the settings every subsystem
// reads, the room server list and the user settings file. Set up once by
// InitAppGlobals before any window exists.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/ReadResult.h"
#include "rtl/StringList.h"
#include "rtl/Threads.h"

namespace vizu {

// The logged-in account (226 bytes as stored).
struct TLoginAccountRecord {
  std::string UserName;  // at most 99 characters
  std::string CpuId;     // at most 39
  std::string Password;  // at most 39
  int32_t UserID = 0;    // 0 = nobody logged in
  std::string Code;      // at most 29
  int32_t AllowCode = 0;
  int32_t AllowOffline = 0;
  std::array<uint8_t, 4> Stamp{};  // written by the log-in

  static constexpr size_t kSize = 226;
  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack() const;
  static TLoginAccountRecord Unpack(std::string_view bytes);  // bytes.size() >= kSize
};

// One room server (477 bytes as stored).
struct TRoomServerRecord {
  std::string Host;   // at most 50 characters
  std::string Text1;  // at most 200: label when the client language is not 1
  std::string Text2;  // at most 200: label when the client language is 1
  int64_t ProbeTime = 0;     // ms; -1 = loaded from the file, 0 = announced, not yet probed
  int64_t RoundTripSum = 0;  // ms
  int32_t ProbeCount = 0;
  int32_t AnswerCount = 0;

  static constexpr size_t kSize = 477;
  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack() const;
  static TRoomServerRecord Unpack(std::string_view bytes);  // bytes.size() >= kSize
};

// Whose rules the content code follows where vizu and the e-book pane differ: the
// pane's defaults and what it leaves of the learner's files to the program.
enum class TContentRules { Program, BookPane };

// The program-wide state: where the program's files and services are, the UI
// text table, the room servers and the logged-in account. The program has one
// (ProgramState()); Reset gives every member its value before InitAppGlobals.
// A pane has its own, with AppRootPath its work folder.
struct TProgramState {
  static TProgramState& Default();
  void Reset();

  // Where the product's web services are. Deployment endpoints: tests and edition
  // settings point them elsewhere.
  std::string ProductDomain = "mivo.example";  // requests to hosts of this domain never go through a proxy
  std::string SiteRootUrl = "http://www.mivo.example";       // cookies of the product site live here (no path)
  std::string ClientServiceUrl = "http://client.mivo.example/";  // base of the client web service, ends in "/"
  std::string LogServiceUrl = "http://log.mivo.example";     // base of the usage-log service (no trailing "/")
  // The three media mirrors the speed test tries, in order (host and optional port).
  std::array<std::string, 3> MediaMirrorHosts = {"media1.mivo.example", "media2.mivo.example", "media3.mivo.example"};
  // The messaging system: the chat service holds the room pages (room entry, class
  // members); the login server is the one used when the user service's server info
  // names none (port 80); the chat host is the chat server's name until a message of
  // the server names another.
  std::string ChatServiceUrl = "http://chat.mivo.example";  // no trailing "/"
  std::string LoginServerHost = "ls.mivo.example";
  std::string ChatHostName = "chat.mivo.example";
  // The education site (course, upload and resource pages), ends in "/".
  std::string EduSiteUrl = "http://edu.mivo.example/";
  // A classroom password travels as a 16-bit code that the classroom servers compare:
  // the password's first 8 bytes over a filler, each combined with a key byte. Key
  // and filler are the deployment's (16 hex digits each) and must be the ones its
  // servers use; these defaults are the stand-in servers'.
  std::string RoomPasswordKey = "5A3C96E1B7420F8D";
  std::string RoomPasswordFiller = "A5A5A5A5A5A5A5A5";

  TContentRules Rules = TContentRules::Program;
  // The pane's work folder is the one under the system's temporary folder.
  bool TempWorkFolder = false;
  // The pane's work folder cannot be written: it reads no settings and no content.
  bool WorkFolderReadOnly = false;
  // Where the program's own files come from (skins, the GB table, the UI texts), with
  // a trailing "/"; empty: AppRootPath. A pane whose work folder is elsewhere reads
  // them beside its library.
  std::string LibraryFolder;
  std::string AppRootPath;     // the executable's folder, trailing "/"
  // The root of the learner's files (User, MyBook, Download, temp, the lists of lib/
  // the learner chooses), trailing "/"; empty: AppRootPath. Elsewhere only when the
  // learner cannot write the program folder (LearnerFilesRoot).
  std::string DataRootPath;
  const std::string& DataRoot() const { return DataRootPath.empty() ? AppRootPath : DataRootPath; }
  // This start made the learner's data folder: the window says where, once.
  bool DataFolderMade = false;
  std::string UserFilePrefix;  // DataRoot() + "User/user"
  int32_t TempFileNumber = 1;
  std::array<rtl::TDateTime, 11> PanelRefreshTimes{};
  std::string OwnerCode = "0000";
  rtl::TStringList UiTextList;

  rtl::TThreadList<TRoomServerRecord> RoomServerList;
  TRoomServerRecord CurrentRoomServer;

  TLoginAccountRecord LoginAccount;
  std::array<uint8_t, 1538> RoomInfoBlock{};
};

inline TProgramState& ProgramState() { return rtl::TInstalled<TProgramState>::Get(); }

// Read by transfer threads while the main thread may change it: use these.
std::string GetCurrentRoomServerHost();
void SetCurrentRoomServerHost(const std::string& host);

// The ShowLayers flags saved per study mode 1..8: two tables of 9 bytes, the
// English flag of mode m at m - 1 and the Chinese flag at m + 8 (bytes 8 and 17
// unused). The settings file keeps the 16 flags interleaved in mode order.
constexpr size_t SavedEnglishLayerAt(int mode) { return static_cast<size_t>(mode - 1); }
constexpr size_t SavedChineseLayerAt(int mode) { return static_cast<size_t>(mode + 8); }

// The user settings record (User/user.ini), field by field, and what the program
// derives from it. The program has one (UserSettings()); Reset gives the values
// before the file is read (SetDefaultUserSettings gives the file's defaults).
struct TUserSettings {
  static TUserSettings& Default();
  void Reset() { *this = TUserSettings{}; }

  std::string LastFile;
  int32_t RecordingCount = 0;
  int32_t RecordStartLevel = 400;
  int32_t RecordEndSilence = 5;
  std::array<uint8_t, 18> SavedLayersByMode{};
  uint8_t LoopFlag1 = 0, AutoFollow2 = 1, RecLead2 = 0, UserVoice345 = 0, RecLead6 = 0, RecLead7 = 0;
  int32_t ShowHintsValue = 1;  // the show-hints Int32 as stored
  std::array<int32_t, 3> SettingsReserved239{};
  std::string DownloadMirror;
  std::array<uint8_t, 50> SettingsReserved451{};
  uint8_t ReadingMode1 = 0, RepeatTimes = 1, ReadingRing1 = 0, ReadingMode2 = 0, ReadingRing2 = 0, ReadingMode6 = 0,
          ReadingRing6 = 0, ReadingMode7 = 0, ReadingRing7 = 0, ReadingMode8 = 0, ReadingRing8 = 0;
  TLoginAccountRecord SavedAccount;
  // Bytes 512..2150 as read: the program's, which a pane keeps as they are.
  std::array<uint8_t, 1639> ProgramBlock{};
  bool ShowHints = true;
  // The record as this writer last read or wrote it: a save changes in the file
  // only the fields that differ from it, so other writers' changes stay.
  std::string SavedRecord;
};

inline TUserSettings& UserSettings() { return rtl::TInstalled<TUserSettings>::Get(); }

void InitAppGlobals();
void InitAppGlobals(const std::string& rootFolder);  // a program folder other than the executable's
// The e-book pane's start into the installed owners: its work folder is the host
// program's folder when that holds lib/defaulttitle.mivo (any letter case), else
// a folder of the user's own (PaneWorkFolder); it is laid out, its temporary files
// cleared, the host folder probed for writing, and the settings read. False (and
// WorkFolderReadOnly) when the host folder cannot be written, or no folder of the
// user's own can be had.
bool InitPaneState(const std::string& hostFolder, const std::string& libraryFolder);
// The system's temporary folder (TMPDIR, else /tmp), trailing "/".
std::string SystemTempFolder();
// A pane's work folder: its host's folder when that holds the default title, else
// "pane/" in the user's data folder ("" without one). The pane makes the latter for
// this user alone (0700); where that cannot be had (a link, another user's folder),
// it works in a new private folder of the temporary folder instead.
std::string PaneWorkFolder(const std::string& hostFolder);
void InitProgramFolders();
void InitProgramFolders(const std::string& rootFolder);  // rootFolder ends in "/"
// A file the learner's files may hold or the program may have come with (a word book,
// a list, a picture), relative to either root: the learner's copy when there is one,
// else the program's.
std::string LearnerOrProgramFile(const std::string& relative);
// Every save of the learner's shared files (User/user.ini, the study record, the word
// records) holds this lock file: User/user.lock.
std::string LearnerFilesLockPath();

rtl::TReadResult LoadUserSettings();
// The settings record's fields from its bytes into UserSettings(); a short record
// leaves the fields it does not reach as they were.
void ParseUserSettings(std::string_view data);
void SetDefaultUserSettings();
// The record's 2151 bytes as this writer would write them.
std::string PackUserSettings();
// Under the learner files' lock: the file read again, the fields and book files this
// writer changed since it last read or wrote it put into it, written beside and
// renamed over it.
void SaveUserSettings();
bool LastFileExists();
rtl::TReadResult LoadRoomServers();
// server.ini's bytes into ProgramState()'s current room server and list.
rtl::TReadResult ParseRoomServers(std::string_view data);
void SaveRoomServers();
void AddRoomServer(const std::string& line);
void SetCurrentRoomServer(const std::string& host);
// Called with the probe's own list locked.
void MergeRoomServerProbes(std::vector<TRoomServerRecord>& probeList);
void AdoptCheckedRoomServer(TRoomServerRecord record);

std::string GetDelimitedField(const std::string& text, int index, const std::string& delimiter);
std::string MakeUniqueFileName(const std::string& base, const std::string& ext, bool deleteFirst);
std::string BytesToHex(const void* data, int count);
int32_t HexToBytes(const std::string& hexText, void* buffer, int32_t maxCount);
void KeepSystemAwake();
// The desktop's "do not idle" call, installed at start where the session offers
// one (rtl::TInstalled<IKeepAwake>); the default does nothing.
class IKeepAwake {
 public:
  virtual ~IKeepAwake() = default;
  virtual void KeepAwake() = 0;
  static IKeepAwake& Default();
};
// The path GetBookWavFile gives, before its look for the file there: for a caller
// whose own open of the file is that look. False when the index names no file or a
// content book's file is not to be had.
bool BookWavFilePath(int index, bool& copied, std::string& path);
// With stamp, the file found is stamped by the same look that found it.
void GetBookWavFile(int index, bool& copied, intptr_t tag, std::string& fileName, rtl::TFileStamp* stamp = nullptr);
std::string GetBookWavFileName(int index);

}  // namespace vizu

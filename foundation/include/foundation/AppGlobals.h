#pragma once
// Program-wide state of vizu: where its files live, the settings every subsystem
// reads, the room server list and the user settings file. Set up once by
// InitAppGlobals before any window exists.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Installed.h"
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

// Where the product's web services are. Deployment endpoints: tests and edition
// settings point them elsewhere.
extern std::string ProductDomain;    // requests to hosts of this domain never go through a proxy
extern std::string SiteRootUrl;      // cookies of the product site live here (no path)
extern std::string ClientServiceUrl; // base of the client web service, ends in "/"
extern std::string LogServiceUrl;    // base of the usage-log service (no trailing "/")

extern std::string AppRootPath;     // the executable's folder, trailing "/"
extern std::string UserFilePrefix;  // AppRootPath + "User/user"
extern int32_t TempFileNumber;
extern std::array<rtl::TDateTime, 11> PanelRefreshTimes;
extern std::string OwnerCode;
extern rtl::TStringList UiTextList;

extern rtl::TThreadList<TRoomServerRecord> RoomServerList;
extern TRoomServerRecord CurrentRoomServer;
// Read by transfer threads while the main thread may change it: use these.
std::string GetCurrentRoomServerHost();
void SetCurrentRoomServerHost(const std::string& host);

extern TLoginAccountRecord LoginAccount;
extern TLoginAccountRecord SavedAccount;
extern bool ShowHints;

// The user settings record (User/user.ini), field by field.
extern std::string LastFile;
extern int32_t RecordingCount;
extern int32_t RecordStartLevel;
extern int32_t RecordEndSilence;
// The ShowLayers flags saved per study mode 1..8: two tables of 9 bytes, the
// English flag of mode m at m - 1 and the Chinese flag at m + 8 (bytes 8 and 17
// unused). The settings file keeps the 16 flags interleaved in mode order.
extern std::array<uint8_t, 18> SavedLayersByMode;
constexpr size_t SavedEnglishLayerAt(int mode) { return static_cast<size_t>(mode - 1); }
constexpr size_t SavedChineseLayerAt(int mode) { return static_cast<size_t>(mode + 8); }
extern uint8_t LoopFlag1, AutoFollow2, RecLead2, UserVoice345, RecLead6, RecLead7;
extern std::array<int32_t, 3> SettingsReserved239;
extern std::string DownloadMirror;
extern std::array<uint8_t, 50> SettingsReserved451;
extern uint8_t ReadingMode1, RepeatTimes, ReadingRing1, ReadingMode2, ReadingRing2, ReadingMode6,
    ReadingRing6, ReadingMode7, ReadingRing7, ReadingMode8, ReadingRing8;
extern std::array<uint8_t, 1538> RoomInfoBlock;

void InitAppGlobals();
void InitAppGlobals(const std::string& rootFolder);  // a program folder other than the executable's
void InitProgramFolders();
void InitProgramFolders(const std::string& rootFolder);  // rootFolder ends in "/"
rtl::TReadResult LoadUserSettings();
void SetDefaultUserSettings();
void SaveUserSettings();
bool LastFileExists();
rtl::TReadResult LoadRoomServers();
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
void GetBookWavFile(int index, bool& copied, intptr_t tag, std::string& fileName);
std::string GetBookWavFileName(int index);

}  // namespace vizu

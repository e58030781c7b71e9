/*
 * Sets up the process-wide program state and learner settings, keeps them on disk and offers
 * helpers for file names, hex text and book sound files. Start-up goes through InitAppGlobals for
 * the program or InitPaneState for the pane; both call InitProgramFolders, which fixes the data
 * root and file prefix that the loads and saves build their paths from. Settings travel as a
 * fixed-size record followed by a list of sound file names, and a save merges them with what the
 * disk holds by then. The room server list sits behind its own lock and is rewritten whole.
 */
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/UnsavedFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "foundation/BookWavList.h"
#include "foundation/DataFolder.h"
#include "rtl/ByteRecord.h"
#include "rtl/FileLock.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

TProgramState& TProgramState::Default() {
  static TProgramState state;
  return state;
}

void TProgramState::Reset() {
  *this = TProgramState{};
  // The room server host lives outside the struct, behind its own mutex, so assigning a fresh
  // state does not touch it and it has to be cleared separately.
  SetCurrentRoomServerHost("");
}

TUserSettings& TUserSettings::Default() {
  static TUserSettings settings;
  return settings;
}

namespace {

std::mutex gHostMutex;
std::string gCurrentRoomServerHost;

constexpr size_t kSettingsRecordSize = 2151;
constexpr size_t kProgramBlockAt = 512;

// The record's fields as spans: a save takes a field from this writer only where it
// changed it.
std::vector<std::pair<size_t, size_t>> SettingsFields() {
  // The spans must cover the record without a gap, at the offsets PackUserSettings writes: 201 + 4
  // + 4 + 4 = 213, then 22 single bytes to 235, four words to 251, the mirror to 451, 50 reserved
  // bytes to 501 and 11 reading bytes to 512. A byte outside them would keep the disk's value at a
  // save, whatever this writer changed.
  std::vector<std::pair<size_t, size_t>> f = {{0, 201}, {201, 4}, {205, 4}, {209, 4}};
  for (size_t i = 0; i < 22; ++i) f.push_back({213 + i, 1});  // the 16 layer flags, the 6 options
  for (size_t at : {235, 239, 243, 247}) f.push_back({at, 4});
  f.push_back({251, 200});
  f.push_back({451, 50});
  for (size_t i = 0; i < 11; ++i) f.push_back({501 + i, 1});
  f.push_back({512, TLoginAccountRecord::kSize});
  f.push_back({512 + TLoginAccountRecord::kSize, kSettingsRecordSize - 512 - TLoginAccountRecord::kSize});
  return f;
}

// Three-way merge by field: the disk's value stands unless mine differs from saved, the record as
// this writer last loaded or stored it. With a start level of 400 in saved and mine and 500 on
// disk, 500 stays; with 450 in mine, 450 is written. mine must be a full record, since its fields
// are read at fixed offsets.
std::string MergeChangedFields(const std::string& mine, const std::string& saved, const std::string& onDisk) {
  std::string out = onDisk.substr(0, kSettingsRecordSize);
  // A short file gets this writer's fields where it has none.
  if (out.size() < kSettingsRecordSize) out += mine.substr(out.size());
  for (auto [at, n] : SettingsFields())
    if (saved.size() < at + n || mine.compare(at, n, saved, at, n) != 0) out.replace(at, n, mine, at, n);
  return out;
}

// The four bytes skipped after the record are the stored count, which is not consulted: the names
// come from the text itself. A file of 2155 bytes or fewer gives an empty list.
rtl::TStringList ListAfterRecord(const std::string& onDisk) {
  rtl::TStringList names;
  if (onDisk.size() > kSettingsRecordSize + 4) names.SetText(std::string_view(onDisk).substr(kSettingsRecordSize + 4));
  return names;
}

std::string ServerFileName() { return ProgramState().DataRoot() + "User/server.ini"; }
std::string SettingsFileName() { return ProgramState().UserFilePrefix + ".ini"; }

// The file opened in place (what follows the rewritten part stays), created when missing.
std::unique_ptr<rtl::TFileStream> OpenForRewrite(const std::string& path) {
  auto f = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenReadWrite);
  return f ? std::move(f) : rtl::TFileStream::TryOpen(path, rtl::TFileMode::Create);
}

// Gives the reading settings by position, so that parsing, packing and defaults can loop over
// them. The table's order is the record's order, bytes 501 to 511; a moved entry would change what
// saved files mean. i must stay below 11.
uint8_t& ReadingBytes(size_t i) {
  static uint8_t TUserSettings::*const bytes[] = {
      &TUserSettings::ReadingMode1, &TUserSettings::RepeatTimes,  &TUserSettings::ReadingRing1,
      &TUserSettings::ReadingMode2, &TUserSettings::ReadingRing2, &TUserSettings::ReadingMode6,
      &TUserSettings::ReadingRing6, &TUserSettings::ReadingMode7, &TUserSettings::ReadingRing7,
      &TUserSettings::ReadingMode8, &TUserSettings::ReadingRing8};
  return UserSettings().*bytes[i];
}

uint8_t& OptionBytes(size_t i) {
  static uint8_t TUserSettings::*const bytes[] = {&TUserSettings::LoopFlag1,    &TUserSettings::AutoFollow2,
                                                  &TUserSettings::RecLead2,     &TUserSettings::UserVoice345,
                                                  &TUserSettings::RecLead6,     &TUserSettings::RecLead7};
  return UserSettings().*bytes[i];
}

// Counts read back from server.ini stay at their limit rather than wrapping.
template <typename T>
T SaturatingAdd(T a, T b) {
  T sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both numbers have the same sign, so the sign of b tells which limit
  // was passed. For 32-bit values, 2147483647 + 1 stays 2147483647.
  return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

}  // namespace

template <class Self, class P>
void TLoginAccountRecord::Fields(Self& r, P& p) {
  // One field list serves both packing and unpacking, so its order and widths are the layout on
  // disk. The settings record holds these bytes from offset 512, so a field added or widened here
  // changes how saved files are read.
  p.process(rtl::Short(r.UserName, 100), rtl::Short(r.CpuId, 40), rtl::Short(r.Password, 40), r.UserID,
            rtl::Short(r.Code, 30), r.AllowCode, r.AllowOffline, r.Stamp);
}

std::string TLoginAccountRecord::Pack() const { return rtl::PackRecord(*this); }

TLoginAccountRecord TLoginAccountRecord::Unpack(std::string_view bytes) {
  return rtl::UnpackRecord<TLoginAccountRecord>(bytes);
}

template <class Self, class P>
void TRoomServerRecord::Fields(Self& r, P& p) {
  // A width counts the Pascal length byte: 51 leaves 50 characters for the host and 201 leaves 200
  // for a text, the limits AddRoomServer cuts to when it fills a record.
  p.process(rtl::Short(r.Host, 51), rtl::Short(r.Text1, 201), rtl::Short(r.Text2, 201), r.ProbeTime, r.RoundTripSum,
            r.ProbeCount, r.AnswerCount);
}

std::string TRoomServerRecord::Pack() const { return rtl::PackRecord(*this); }

TRoomServerRecord TRoomServerRecord::Unpack(std::string_view bytes) {
  return rtl::UnpackRecord<TRoomServerRecord>(bytes);
}

std::string GetCurrentRoomServerHost() {
  std::lock_guard<std::mutex> lock(gHostMutex);
  return gCurrentRoomServerHost;
}

void SetCurrentRoomServerHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(gHostMutex);
  gCurrentRoomServerHost = host;
}

void InitProgramFolders() { InitProgramFolders(rtl::ExecutableFolder()); }

void InitProgramFolders(const std::string& rootFolder) {
  TProgramState& program = ProgramState();
  program.AppRootPath = rootFolder;
  // The pane makes each folder one level only: a work folder without "lib" gets
  // no "lib/Images". A pane's work folder, chosen by its own rule, holds its files
  // as the program folder holds vizu's: the learner's go elsewhere alike when the
  // learner cannot write there.
  const bool pane = program.Rules == TContentRules::BookPane;
  const std::string data = LearnerFilesRoot(rootFolder);
  // Empty while the learner's files are the program folder's: DataRoot() follows AppRootPath.
  program.DataRootPath = data == rootFolder ? std::string() : data;
  program.DataFolderMade = false;
  if (data != rootFolder) {
    // Asked before MakePrivateFolder runs, since afterwards the folder would exist either way;
    // DataFolderMade thus becomes true only for a folder this call made.
    const bool there = rtl::DirectoryExists(data);
    program.DataFolderMade = rtl::MakePrivateFolder(data) && !there;
    rtl::ForceDirectories(data + "lib");
  }
  program.UserFilePrefix = data + "User/user";
  rtl::TDateTime dayAgo = rtl::Now() - 1.0;
  program.PanelRefreshTimes.fill(dayAgo);
  auto make = [pane](const std::string& folder) { pane ? rtl::CreateDir(folder) : rtl::ForceDirectories(folder); };
  for (const char* sub : {"User", "MyBook", "Download", "temp", "Noise"}) make(data + sub);
  // The learner's records and voice are the learner's alone, also in a program folder
  // others may read: made before or not, the folder is narrowed to this user.
  if (rtl::DirectoryExists(data + "User") && !rtl::MakePrivateFolder(data + "User"))
    rtl::LogError("the learner's folder " + data + "User cannot be made private");
  // The program's own pictures stay with the program.
  make(rootFolder + "lib/Images");
  program.TempFileNumber = 1;
  // Looks for a number whose temp file is absent or can be deleted. If 1.tmp is left over and
  // cannot be removed, the number becomes 2 and the test starts again. The second FileExists
  // decides, not the result of DeleteFile.
  for (;;) {
    std::string tmp = data + "temp/" + std::to_string(program.TempFileNumber) + ".tmp";
    if (!rtl::FileExists(tmp)) break;
    rtl::DeleteFile(tmp);
    if (!rtl::FileExists(tmp)) break;
    ++program.TempFileNumber;
  }
  rtl::TStringList owner;
  if (owner.LoadFromFile(rootFolder + "lib/owner.mivo") && owner.Count() > 0) program.OwnerCode = owner[0];
}

std::string SystemTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string PaneWorkFolder(const std::string& hostFolder) {
  if (rtl::FileExists(hostFolder + "lib/defaulttitle.mivo")) return hostFolder;
  // The learner's recordings and study record are the learner's alone, and are found
  // again at the next start: a folder of a shared one (the temporary folder) could be
  // made first, or hold links, by another user.
  const std::string data = rtl::UserDataFolder();
  return data.empty() ? std::string() : data + "pane/";
}

namespace {

// The pane's own folder made, for this user alone; "" when it cannot be had so.
std::string TakePaneWorkFolder(const std::string& hostFolder) {
  const std::string work = PaneWorkFolder(hostFolder);
  if (work == hostFolder) return work;
  if (!work.empty() && rtl::MakePrivateFolder(work)) return work;
  // No folder of the user's own (no home, or a link or another's folder where ours
  // goes): a new one, for this pane only.
  std::string fresh = SystemTempFolder() + "vizu-pane-XXXXXX";
  // mkdtemp writes the name it picked over the six X characters, so it is given the string's own
  // buffer; it returns null when it can make no folder.
  if (!::mkdtemp(fresh.data()) || !rtl::MakePrivateFolder(fresh)) return "";
  rtl::LogError("The pane's folder " + work + " is not this user's own; working in " + fresh + " Err");
  return fresh + "/";
}

}  // namespace

bool InitPaneState(const std::string& hostFolder, const std::string& libraryFolder) {
  // The rules must be set before the calls below: InitProgramFolders reads them to choose how
  // folders are made, LoadUserSettings to choose the default start level and the form in which the
  // record is packed.
  ProgramState().Rules = TContentRules::BookPane;
  ProgramState().LibraryFolder = libraryFolder;
  ProgramState().OwnerCode = "0000";
  const std::string work = TakePaneWorkFolder(hostFolder);
  if (work.empty()) {
    ProgramState().WorkFolderReadOnly = true;
    return false;
  }
  ProgramState().TempWorkFolder = work != hostFolder;
  InitProgramFolders(work);
  // Writing an empty file is the test for write access, made when the host's own folder serves as
  // the work folder. On failure the state stays marked read-only and the settings are not loaded.
  if (!ProgramState().TempWorkFolder && !rtl::WriteFileBytes(ProgramState().DataRoot() + "temp/temp.mivo", "")) {
    ProgramState().WorkFolderReadOnly = true;
    return false;
  }
  ProgramState().WorkFolderReadOnly = false;
  // A page names what the pane fetches into its Temp folder: the folder is bounded as
  // a whole, so no page can fill the learner's disk with items the pane holds.
  TransferState().BoundedFolder = ProgramState().DataRoot() + "Temp/";
  if (const rtl::TReadResult read = LoadUserSettings(); !read)
    rtl::LogError("Settings file not read whole: " + rtl::Describe(read));
  return true;
}

void InitAppGlobals() { InitAppGlobals(rtl::ExecutableFolder()); }

void InitAppGlobals(const std::string& rootFolder) {
  ProgramState().UiTextList.Clear();
  ProgramState().OwnerCode = "0000";
  InitProgramFolders(rootFolder);
  {
    auto& list = ProgramState().RoomServerList.LockList();
    list.clear();
    ProgramState().RoomServerList.UnlockList();
  }
  ProgramState().CurrentRoomServer = TRoomServerRecord{};
  for (const rtl::TReadResult& read : {LoadRoomServers(), LoadUserSettings()})
    if (!read) rtl::LogError("Settings file not read whole: " + rtl::Describe(read));
  std::string room;
  if (rtl::ReadFileBytes(ProgramState().DataRoot() + "User/RoomInfo.ini", room)) {
    ProgramState().RoomInfoBlock.fill(0);
    std::copy_n(room.begin(), std::min(room.size(), ProgramState().RoomInfoBlock.size()),
                ProgramState().RoomInfoBlock.begin());
  } else {
    ProgramState().RoomInfoBlock.fill(0);
    ProgramState().RoomInfoBlock[512] = 1;
    ProgramState().RoomInfoBlock[513] = 0;
  }
  // An odd stored value turns hints on: 3 gives true and 2 false, while -1 gives false, since its
  // remainder in C++ is -1. PackUserSettings writes from this flag, not from the stored value.
  UserSettings().ShowHints = (UserSettings().ShowHintsValue % 2) == 1;
  // The transfer unit starts after this one and forgets the host again: a proxy
  // through the room server is used only once the learner chooses a server.
  SetCurrentRoomServerHost("");
}

void SetDefaultUserSettings() {
  UserSettings().LastFile.clear();
  UserSettings().RecordingCount = 0;
  UserSettings().RecordStartLevel = ProgramState().Rules == TContentRules::BookPane ? 500 : 400;
  UserSettings().RecordEndSilence = 5;
  for (int mode = 1; mode <= 8; ++mode) {
    // Both layers start at 1, with three exceptions: mode 3 starts with the English layer at 0,
    // modes 7 and 8 with the Chinese one at 0.
    UserSettings().SavedLayersByMode[SavedEnglishLayerAt(mode)] = mode == 3 ? 0 : 1;
    UserSettings().SavedLayersByMode[SavedChineseLayerAt(mode)] = (mode == 7 || mode == 8) ? 0 : 1;
  }
  UserSettings().LoopFlag1 = 0;
  UserSettings().AutoFollow2 = 1;
  UserSettings().RecLead2 = 0;
  UserSettings().UserVoice345 = 0;
  UserSettings().RecLead6 = 0;
  UserSettings().RecLead7 = 0;
  UserSettings().ShowHintsValue = 1;
  UserSettings().SettingsReserved239.fill(0);
  for (size_t i = 0; i < 11; ++i) ReadingBytes(i) = 0;
  UserSettings().RepeatTimes = 1;
  UserSettings().SavedAccount.CpuId.clear();
  UserSettings().SavedAccount.UserID = 0;
  UserSettings().SavedAccount.Code.clear();
  UserSettings().SavedAccount.AllowCode = 0;
  UserSettings().DownloadMirror.clear();
  BookWavState().WavFileNames.SetRootFolder(ProgramState().AppRootPath);
  UserSettings().ShowHints = true;
}

// A learner's copy under the data root hides the program's file of the same relative path. The
// program's path is returned without a check, so the caller still has to cope with a file that is
// not there.
std::string LearnerOrProgramFile(const std::string& relative) {
  const std::string learners = ProgramState().DataRoot() + relative;
  return rtl::FileExists(learners) ? learners : ProgramState().AppRootPath + relative;
}

std::string LearnerFilesLockPath() { return ProgramState().DataRoot() + "User/user.lock"; }

// A missing file is not an error: the defaults are taken and the result is success. Either way
// SavedRecord ends as the packed form of the settings in memory, the baseline against which
// SaveUserSettings finds this writer's changes.
rtl::TReadResult LoadUserSettings() {
  std::string data;
  if (!rtl::ReadFileBytes(SettingsFileName(), data)) {
    BookWavState().WavFileNames.Clear();
    BookWavState().WavFileNames.MarkSaved();
    SetDefaultUserSettings();
    UserSettings().SavedRecord = PackUserSettings();
    return {};
  }
  ParseUserSettings(data);
  UserSettings().SavedRecord = PackUserSettings();
  BookWavState().WavFileNames.Clear();
  BookWavState().WavFileNames.DataFolder = ProgramState().DataRoot();
  BookWavState().WavFileNames.LoadFromFile(SettingsFileName(), ProgramState().AppRootPath);
  if (data.size() < static_cast<size_t>(kSettingsRecordSize))
    return rtl::TReadResult::Failed(rtl::TReadFailure::Truncated, "user settings", 0);
  return {};
}

void ParseUserSettings(std::string_view data) {
  // A short file leaves the fields it does not reach as they were.
  rtl::TByteReader r(data);
  auto has = [&](size_t n) { return r.Remaining() >= n; };
  if (has(201)) UserSettings().LastFile = r.ShortString(201);
  if (has(4)) UserSettings().RecordingCount = r.I32();
  if (has(4)) UserSettings().RecordStartLevel = r.I32();
  if (has(4)) UserSettings().RecordEndSilence = r.I32();
  for (int mode = 1; mode <= 8; ++mode)
    for (size_t at : {SavedEnglishLayerAt(mode), SavedChineseLayerAt(mode)})
      if (has(1)) UserSettings().SavedLayersByMode[at] = r.U8();
  for (size_t i = 0; i < 6; ++i)
    if (has(1)) OptionBytes(i) = r.U8();
  if (has(4)) UserSettings().ShowHintsValue = r.I32();
  for (auto& v : UserSettings().SettingsReserved239)
    if (has(4)) v = r.I32();
  if (has(200)) UserSettings().DownloadMirror = r.ShortString(200);
  for (auto& b : UserSettings().SettingsReserved451)
    if (has(1)) b = r.U8();
  for (size_t i = 0; i < 11; ++i)
    if (has(1)) ReadingBytes(i) = r.U8();
  // Keeps the raw bytes from offset 512 on, beside the account decoded below. For the pane,
  // PackUserSettings writes this block in place of a packed account, so those bytes go back as
  // they were read. substr yields what there is when the file ends inside the block.
  if (data.size() > kProgramBlockAt) {
    const std::string_view block = data.substr(kProgramBlockAt, UserSettings().ProgramBlock.size());
    std::copy(block.begin(), block.end(), UserSettings().ProgramBlock.begin());
  }
  if (has(TLoginAccountRecord::kSize))
    UserSettings().SavedAccount = TLoginAccountRecord::Unpack(r.Bytes(TLoginAccountRecord::kSize));
}

// Writes the fields in the order in which ParseUserSettings reads them and SettingsFields lists
// them; a change to one needs the same change in the other two.
std::string PackUserSettings() {
  const bool pane = ProgramState().Rules == TContentRules::BookPane;
  rtl::TByteWriter w;
  w.ShortString(UserSettings().LastFile, 201)
      .I32(UserSettings().RecordingCount)
      .I32(UserSettings().RecordStartLevel)
      .I32(UserSettings().RecordEndSilence);
  for (int mode = 1; mode <= 8; ++mode)
    w.U8(UserSettings().SavedLayersByMode[SavedEnglishLayerAt(mode)])
        .U8(UserSettings().SavedLayersByMode[SavedChineseLayerAt(mode)]);
  for (size_t i = 0; i < 6; ++i) w.U8(OptionBytes(i));
  // The pane shows no hints: it writes this word as 0.
  w.I32(pane ? 0 : UserSettings().ShowHints ? 1 : 0);
  for (int32_t v : UserSettings().SettingsReserved239) w.I32(v);
  w.ShortString(UserSettings().DownloadMirror, 200);
  for (uint8_t b : UserSettings().SettingsReserved451) w.U8(b);
  for (size_t i = 0; i < 11; ++i) w.U8(ReadingBytes(i));
  if (pane)
    w.Bytes(std::string_view(reinterpret_cast<const char*>(UserSettings().ProgramBlock.data()),
                             UserSettings().ProgramBlock.size()));
  else
    w.Bytes(UserSettings().SavedAccount.Pack());
  // Pads to exactly 2151 bytes, which the merge's fixed offsets and the list behind the record
  // depend on. The fields above must not outgrow that size, as the difference is unsigned.
  w.Zeros(kSettingsRecordSize - w.Size());
  return w.Data();
}

void SaveUserSettings() {
  const std::string file = SettingsFileName();
  // Held until the function returns, so that reading, merging and replacing the file are one step
  // among the writers that take this lock. Locking after the read would let another save slip in
  // between and be lost.
  rtl::TFileLock lock(LearnerFilesLockPath());
  std::string onDisk;
  const bool exists = rtl::ReadFileBytes(file, onDisk);
  const std::string mine = PackUserSettings();
  std::string record = exists ? MergeChangedFields(mine, UserSettings().SavedRecord, onDisk) : mine;
  rtl::TStringList names = BookWavState().WavFileNames.MergedInto(
      exists ? ListAfterRecord(onDisk) : rtl::TStringList{});
  rtl::TByteWriter w;
  w.Bytes(record).I32(names.Count()).Bytes(names.Text());
  // Beside and renamed over: an end halfway leaves the settings as they were. The
  // saved account is in it: for this user's eyes alone.
  if (!rtl::ReplaceFileBytes(file, w.Data(), 0600)) {
    // SavedRecord and the list's saved mark are not updated on this path, so the next save still
    // sees the same changes and tries them again. errno is passed on before another call can
    // overwrite it.
    ReportUnsavedFile(TUnsavedFile::Settings, file, errno);
    return;
  }
  // The baseline is mine, not the merged record. If another writer had put 500 where this one
  // holds 400, a baseline of 500 would make 400 look like a change at the next save and write it
  // over the 500.
  UserSettings().SavedRecord = mine;
  BookWavState().WavFileNames.MarkSaved();
}

bool LastFileExists() { return !UserSettings().LastFile.empty() && rtl::FileExists(UserSettings().LastFile); }

rtl::TReadResult LoadRoomServers() {
  std::string data;
  if (!rtl::ReadFileBytes(ServerFileName(), data)) return {};
  return ParseRoomServers(data);
}

// The layout is a four-byte count, the current server's record, then the list's records. The
// current server is applied before the count is judged, so it holds even when the list is refused
// for a count below 0 or above 999.
rtl::TReadResult ParseRoomServers(std::string_view data) {
  rtl::TByteReader r(data);
  int32_t count = r.I32();
  if (r.Remaining() >= TRoomServerRecord::kSize) {
    ProgramState().CurrentRoomServer = TRoomServerRecord::Unpack(r.Bytes(TRoomServerRecord::kSize));
    SetCurrentRoomServerHost(ProgramState().CurrentRoomServer.Host);
  } else {
    r.Skip(TRoomServerRecord::kSize);
  }
  if (!r.Ok()) return r.Result("current room server");
  // A count of 0 returns before the list is cleared, so entries already in memory stay.
  if (count == 0) return {};
  if (count < 0 || count >= 1000) return rtl::TReadResult::Failed(rtl::TReadFailure::BadCount, "room server list", 0);
  auto& list = ProgramState().RoomServerList.LockList();
  list.clear();
  rtl::TReadResult result;
  for (int32_t i = 0; i < count; ++i) {
    if (r.Remaining() < TRoomServerRecord::kSize) {
      // The records the file holds are kept.
      result = rtl::TReadResult::Failed(rtl::TReadFailure::Truncated, "room server " + std::to_string(i + 1),
                                        static_cast<int64_t>(r.Pos()));
      // Leaves the loop rather than the function, so that UnlockList below still runs.
      break;
    }
    TRoomServerRecord rec = TRoomServerRecord::Unpack(r.Bytes(TRoomServerRecord::kSize));
    rec.ProbeTime = -1;
    list.push_back(rec);
  }
  ProgramState().RoomServerList.UnlockList();
  return result;
}

void SaveRoomServers() {
  auto f = OpenForRewrite(ServerFileName());
  if (!f) return;
  rtl::TByteWriter w;
  auto& list = ProgramState().RoomServerList.LockList();
  w.I32(static_cast<int32_t>(list.size())).Bytes(ProgramState().CurrentRoomServer.Pack());
  for (const auto& rec : list) w.Bytes(rec.Pack());
  ProgramState().RoomServerList.UnlockList();
  f->SetPosition(0);
  f->Write(w.Data());
  // The list may have shrunk since the last save.
  f->SetSize(f->Position());
}

// Takes a line of the form host;text1;text2. An entry equal in all three fields gets its probe
// time reset and nothing is written to disk; a known host gets the new texts; an unknown one is
// appended.
void AddRoomServer(const std::string& line) {
  std::string host = GetDelimitedField(line, 0, ";");
  std::string text1 = GetDelimitedField(line, 1, ";");
  std::string text2 = GetDelimitedField(line, 2, ";");
  bool hostKnown = false;
  auto& list = ProgramState().RoomServerList.LockList();
  for (auto& rec : list) {
    if (rec.Host == host && rec.Text1 == text1 && rec.Text2 == text2) {
      rec.ProbeTime = 0;
      ProgramState().RoomServerList.UnlockList();
      return;
    }
    if (rec.Host == host) {
      rec.Text1 = text1.substr(0, 200);
      rec.Text2 = text2.substr(0, 200);
      rec.ProbeTime = 0;
      hostKnown = true;
    }
  }
  if (!hostKnown) {
    TRoomServerRecord rec;
    rec.Host = host.substr(0, 50);
    rec.Text1 = text1.substr(0, 200);
    rec.Text2 = text2.substr(0, 200);
    list.push_back(rec);
  }
  // SaveRoomServers takes the list lock itself, so it is released here first.
  ProgramState().RoomServerList.UnlockList();
  SaveRoomServers();
}

// The emptied texts carry a meaning: a host with both texts empty is how AdoptCheckedRoomServer
// recognises a server chosen by hand, which it then leaves in place. The record keeps at most 50
// characters of the host, while the shared host string gets the whole of it.
void SetCurrentRoomServer(const std::string& host) {
  ProgramState().CurrentRoomServer.Host = host.substr(0, 50);
  ProgramState().CurrentRoomServer.Text1.clear();
  ProgramState().CurrentRoomServer.Text2.clear();
  SetCurrentRoomServerHost(host);
  SaveRoomServers();
}

void MergeRoomServerProbes(std::vector<TRoomServerRecord>& probeList) {
  auto& list = ProgramState().RoomServerList.LockList();
  for (auto& p : list) {
    auto q = std::find_if(probeList.begin(), probeList.end(), [&](const TRoomServerRecord& r) { return r.Host == p.Host; });
    if (q != probeList.end()) {
      p.RoundTripSum = SaturatingAdd(p.RoundTripSum, q->RoundTripSum);
      p.AnswerCount = SaturatingAdd(p.AnswerCount, q->AnswerCount);
    }
    // Halving both numbers keeps the average nearly the same but makes old answers weigh less
    // against new ones: a sum of 2100 over 21 answers becomes 1050 over 10, and the average goes
    // from 100 to 105.
    if (p.AnswerCount > 20) {
      p.RoundTripSum /= 2;
      p.AnswerCount /= 2;
    }
  }
  // Divides by AnswerCount, so it must not be called for an entry with none. The condition in the
  // loop tests both counts first, and short-circuiting keeps the division from running at 0.
  auto average = [](const TRoomServerRecord& r) { return r.RoundTripSum / r.AnswerCount; };
  // An exchange sort, lowest average first and servers without an answer last: after the inner
  // loop, place i holds the best of what is left. Equal averages are swapped too, so ties do not
  // keep their order.
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[i].AnswerCount <= 0 || (list[j].AnswerCount > 0 && average(list[i]) >= average(list[j])))
        std::swap(list[i], list[j]);
  ProgramState().RoomServerList.UnlockList();
  SaveRoomServers();
}

// Does nothing while the current server has a host and no texts, the mark SetCurrentRoomServer
// leaves. With no host, or with a text present, the given record replaces it and is saved.
void AdoptCheckedRoomServer(TRoomServerRecord record) {
  bool chosenByHand = !ProgramState().CurrentRoomServer.Host.empty() &&
                      ProgramState().CurrentRoomServer.Text1.empty() && ProgramState().CurrentRoomServer.Text2.empty();
  if (chosenByHand) return;
  ProgramState().CurrentRoomServer = record;
  SaveRoomServers();
}

// index counts from 0. For "a;b;c" and 1, the loop cuts "a;" and the text before the next
// delimiter, "b", is the result. With too few fields the loop ends early, done stays below index
// and the result is empty, as for "a;b" and 2. The cut steps over one character, so the delimiter
// is to be a single character.
std::string GetDelimitedField(const std::string& text, int index, const std::string& delimiter) {
  std::string copy = text;
  int done = 0;
  for (; done < index; ++done) {
    size_t at = copy.find(delimiter);
    if (at == std::string::npos) break;
    copy.erase(0, at + 1);
  }
  size_t at = copy.find(delimiter);
  if (at != std::string::npos) return copy.substr(0, at);
  return done == index ? copy : std::string();
}

// Tries rec.wav, then rec0.wav, rec1.wav and so on for a base of "rec". With deleteFirst an
// existing file is removed and its name used again; the number goes up when the file is still
// there afterwards.
std::string MakeUniqueFileName(const std::string& base, const std::string& ext, bool deleteFirst) {
  std::string candidate = base + ext;
  for (int n = 0;; ++n) {
    if (deleteFirst) rtl::DeleteFile(candidate);
    if (!rtl::FileExists(candidate)) return candidate;
    candidate = base + std::to_string(n) + ext;
  }
}

std::string BytesToHex(const void* data, int count) {
  if (count <= 0) return std::string();
  return rtl::HexOf(std::string_view(static_cast<const char*>(data), static_cast<size_t>(count)));
}

// Returns the number of bytes written, at most maxCount. "4F0x" writes 79 and stops at the second
// pair, so the result is 1; an odd last character is not read.
int32_t HexToBytes(const std::string& hexText, void* buffer, int32_t maxCount) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  int32_t pairs = std::min<int32_t>(maxCount, static_cast<int32_t>(hexText.size() / 2));
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t written = 0;
  for (int32_t i = 0; i < pairs; ++i) {
    // Stops at the first character that is not a hexadecimal digit.
    int hi = digit(hexText[2 * i]), lo = digit(hexText[2 * i + 1]);
    if (hi < 0 || lo < 0) break;
    out[written++] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return written;
}

IKeepAwake& IKeepAwake::Default() {
  class TNone : public IKeepAwake {
   public:
    void KeepAwake() override {}
  };
  static TNone none;
  return none;
}

void KeepSystemAwake() { rtl::TInstalled<IKeepAwake>::Get().KeepAwake(); }

// Turns a sound's index into a path. A content path leads to a copy under Download, fetched if it
// is not there yet; copied is true even when the copy was there before. A true result does not
// promise a file: if the source is missing, the local path is returned all the same, and
// GetBookWavFile tests for it.
bool BookWavFilePath(int index, bool& copied, std::string& path) {
  path.clear();
  copied = false;
  if (!BookWavState().WavFileNames.GetName(index, path)) return false;
  if (BookWavState().CDDir.IsContentPath(path)) {
    // A content path in the Windows form names its file under the data folder; it is
    // GBK text, so it becomes the system's bytes before its "\" are read.
    const bool dataForm = IsDataFolderPath(path);
    if (dataForm) path = rtl::GbkToUtf8(path);
    std::string local = ProgramState().DataRoot() + "Download/" + rtl::ExtractFileName(path);
    if (!rtl::FileExists(local)) {
      if (BookWavState().CDDir.Drive == 0) return false;
      // Asks for the disc until the content is found; a true answer from PromptForDisc gives up.
      while (!BookWavState().CDDir.IsContentPresent(ProgramState().AppRootPath))
        if (BookWavState().CDDir.PromptForDisc()) return false;
      std::string source = path;
      if (dataForm) source = BookWavState().CDDir.DataFolder + rtl::NormalizeSlashes(path.substr(8));
      if (rtl::FileExists(source)) rtl::CopyFile(source, local, false);
    }
    path = local;
    copied = true;
  }
  return true;
}

// fileName stays empty unless the file exists, so a caller can test that alone. stamp may be null
// and is written on success only.
void GetBookWavFile(int index, bool& copied, intptr_t /*tag*/, std::string& fileName, rtl::TFileStamp* stamp) {
  fileName.clear();
  std::string path;
  if (!BookWavFilePath(index, copied, path)) return;
  rtl::TFileStamp found;
  if (!rtl::FileExists(path, found)) return;
  fileName = path;
  if (stamp) *stamp = found;
}

std::string GetBookWavFileName(int index) {
  bool copied;
  std::string name;
  GetBookWavFile(index, copied, 0, name);
  return name;
}

}  // namespace vizu

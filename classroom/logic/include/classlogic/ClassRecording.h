#pragma once
// Class recordings kept for offline use: the names saved pages and recordings get,
// the cut of a downloaded recording to its published time range, and the clock
// that replays a saved recording's room commands at their recorded pace.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "transport/BlockFile.h"
#include "transport/ImMessage.h"

namespace vizu {

// The local file name of a page or recording address: lower case, without
// "http://" and without the video host's "host/" prefix; "/", ".", "?" and "&"
// become "_" and "=" is dropped.
std::string FlattenUrl(const std::string& Url, const std::string& VideoHost = {});
// Base: up to and including the last "/"; Name: the rest. No "/": Base empty.
void SplitUrl(const std::string& Url, std::string& Base, std::string& Name);
// Letters, digits and @ ! $ % ' ( ) * - . / : _ stay; every other byte is %XX.
std::string EscapeUrlKeepPath(const std::string& Text);
// Only these are fetched or handed to the desktop's browser.
bool IsWebUrl(const std::string& Url);

// The pages a cut recording's book links show are saved beside it. The saver
// writes Page into FileName (full path); false when it could not.
using TPageSaver = std::function<bool(const std::string& PageUrl, const std::string& FileName)>;

struct TRecordCut {
  rtl::TDateTime Start = 0;
  rtl::TDateTime End = 0;
  std::string Folder;        // ends with a separator; where the book pages go
  std::string SiteBookPage;  // the program site's own book page: left as it is
  std::string VideoHost;
  TPageSaver SavePage;       // may be empty: links are then left as they are
};

// Keeps the chat and commands recorded inside [Start, End] and every book state;
// a book state's web page becomes a saved archive and its link a work-directory
// link to it. Appends what stays to Dest (created with its empty head). False when
// Dest cannot be written.
bool CutRecordFile(const std::string& Source, const std::string& Dest, const TRecordCut& Cut);

// A page's class recording for offline use: its published time range from the
// user service (UserService ends with "/"), the recording downloaded and cut to it
// into Folder + FlattenUrl(PageName) + ".Dat", which a later call reuses. Link
// becomes "mivo://?Record=" + that name; it stays empty, and no file is kept, when
// Url names no recording or its range or recording cannot be had, so a later save
// tries again. Cut gives the book-page saving; its range and folder are set here.
void GetRecordLink(const std::string& Folder, const std::string& Url, const std::string& PageName,
                   std::string& Link, const std::string& UserService, TRecordCut Cut);

// The work-directory link of a saved file: the program's browsers resolve it
// against the saved folder.
std::string WorkDirLink(const std::string& FileName);

// Replays a saved recording's room commands. The owner calls Tick every 100 ms
// with the current time; the commands come out through OnCommand as the room
// would deliver them.
class TLocalReplay {
 public:
  enum class TState { Playing, Stopped };

  explicit TLocalReplay(std::string FileName) : fileName_(std::move(FileName)) {}

  // Stopped means the replay is over and its owner runs its exit action.
  TState Tick(rtl::TDateTime Now, const std::function<void(IM_Mivo_Message_Class&)>& OnCommand);
  // The user let go of the bar at Percent: reading goes on from that share of the
  // file and what was pending is dropped.
  void SeekToPercent(int Percent);
  // The user holds the bar: its position is left alone.
  void HoldBar(bool Held) { barHeld_ = Held; }

  bool BarVisible() const { return barVisible_; }
  int BarPosition() const { return barPosition_; }
  int64_t ReadPosition() const { return position_; }
  int64_t FileSize() const { return size_; }
  size_t Pending() const { return pending_.size(); }

  // More records than this with one time mean a damaged recording.
  static constexpr int kMaxEqualTimes = 200;

 private:
  std::string fileName_;
  int64_t size_ = 0;
  int64_t position_ = 0;
  std::vector<TBlockRecord> pending_;
  rtl::TDateTime base_ = 0;
  rtl::TDateTime lastTime_ = 0;
  int equalTimes_ = 0;
  bool barVisible_ = false;
  bool barHeld_ = false;
  int barPosition_ = 0;
};

}  // namespace vizu

#pragma once
// Course pages saved for an offline class disk: each page one archive, the
// pictures and MP3 files of the product's file hosts as local files, the pages of
// the same folder it links to, and its class recordings cut to their range. Links
// in the saved pages become work-directory links into the saved folder.
#include <functional>
#include <string>
#include <vector>

#include "classlogic/ClassRecording.h"

namespace vizu {

struct TOfflineSites {
  // Host names ("host" or "host:port"); embedded files are looked for in this order.
  std::string ImageHost, UserFileHost1, UserFileHost2, VideoHost;
  std::string UserService;   // ends with "/": recording ranges and downloads
  std::string SiteBookPage;  // the program site's own book page
};

// The browser writes an archive's pages quoted-printable: lines cut at 76 with soft
// breaks, "=" written "=3D". The saver reads and rewrites a page line by line, so
// its text parts are turned back into their plain lines (marked 8bit); other parts
// stay as they are. False when the file cannot be read or written.
bool MakeArchiveTextPlain(const std::string& FileName);

class TOfflinePageSaver {
 public:
  // Writes the page at Url as one archive into FileName; false when it could not.
  using TSaveArchive = std::function<bool(const std::string& Url, const std::string& FileName)>;
  // Shows a web address in the desktop's browser.
  using TOpenUrl = std::function<void(const std::string& Url)>;

  TOfflinePageSaver(TOfflineSites Sites, TSaveArchive SaveArchive, TOpenUrl OpenUrl)
      : sites_(std::move(Sites)), saveArchive_(std::move(SaveArchive)), openUrl_(std::move(OpenUrl)) {}

  // Saves Url as Folder + "index.mht" with what it needs; Folder ends with "/".
  // False, doing nothing, while a save runs (a page's prompt lets events run).
  bool SavePagesOffline(const std::string& Url, const std::string& Folder);
  bool Busy() const { return busy_; }

 private:
  void SavePage(const std::string& RootBase, const std::string& Folder, const std::string& BasePart,
                const std::string& NamePart, const std::string& LocalName, std::string& Link);
  // The page's archive lines; a page with MP3 audio is saved by the user instead.
  std::vector<std::string> LoadPage(const std::string& Address, const std::string& Folder, std::string& SaveName);
  void MapEmbeddedFiles(const std::string& Folder, std::string& Line);
  void FollowLink(const std::string& RootBase, const std::string& Folder, const std::string& BasePart,
                  std::string& Line);
  TRecordCut RecordCut(const std::string& Folder) const;

  TOfflineSites sites_;
  TSaveArchive saveArchive_;
  TOpenUrl openUrl_;
  bool busy_ = false;
  std::vector<std::string> savedNames_, savedAddresses_;
  std::vector<std::string> mappedRefs_, mappedFiles_;
};

}  // namespace vizu

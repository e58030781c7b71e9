#pragma once
// What a pane fetches for a page (an item, the account's reply, a book list, a word
// file) comes on a thread of its own, bounded: a page names the address, so its
// server may send without end or stall, and the window answers meanwhile. The reply
// is cut off past a size, the server given up after a connect and a stall limit; how
// far it is can be read while it comes. A download its owner lets go (or a newer one
// in its place) ends unheard.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/HttpThreads.h"

namespace bookpane {

class TPaneDownload {
 public:
  // The program's one transfer policy (vizu::TTransferState), a file's unless the owner says otherwise.
  using TLimits = vizu::TTransferLimits;
  // On the main thread, once the transfer has ended (its Status says how), outside
  // any pane's scope: the owner enters its own. The stream goes after it.
  using TDone = std::function<void(vizu::TDownloadHttpThread& done)>;

  TPaneDownload() = default;
  ~TPaneDownload() { Drop(); }
  TPaneDownload(const TPaneDownload&) = delete;
  TPaneDownload& operator=(const TPaneDownload&) = delete;

  TLimits Limits = vizu::TransferState().FileLimits;

  // The transfer of url into stream, made with the limits and not yet started: its
  // caller sets what else it wants (Tag, HexMode), then Start. One before is dropped.
  vizu::TDownloadHttpThread& Make(const std::string& url, vizu::THttpStreamRef stream, TDone done);
  // A transfer made elsewhere (a download, or an upload whose server may stall as
  // well), not yet started, taken on with the limits: its own completion and progress
  // stay; Start starts it. One before is dropped.
  void Adopt(vizu::THttpThread& transfer);
  void Start();
  bool Running() const { return transfer_ != nullptr; }
  // How much is in, in percent; -1 while the size is unknown or nothing runs.
  int Percent() const;
  // The transfer stops and frees itself; its end reaches nobody.
  void Drop();

 private:
  vizu::THttpThread* transfer_ = nullptr;  // once started, freed by itself after its OnDone
  bool started_ = false;
  std::shared_ptr<std::atomic<int>> percent_;
};

}  // namespace bookpane

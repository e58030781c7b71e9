/*
 * Holds at most one transfer, from Make or Adopt through Start to its end or Drop. The completion
 * wrapper clears the held pointer, so Running and Percent stop reporting a transfer that has
 * ended.
 */
#include "PaneDownload.h"

#include <algorithm>
#include <utility>

namespace bookpane {

vizu::TDownloadHttpThread& TPaneDownload::Make(const std::string& url, vizu::THttpStreamRef stream, TDone done) {
  auto* transfer = new vizu::TDownloadHttpThread(
      url, std::move(stream),
      [done = std::move(done)](vizu::THttpThread* sender) {
        if (done) done(*static_cast<vizu::TDownloadHttpThread*>(sender));
      },
      true, false, "", "", false);
  Adopt(*transfer);
  // The transfer's thread tells how far it is; the owner reads it on its own.
  auto percent = std::make_shared<std::atomic<int>>(-1);
  // Set after Adopt, which resets percent_. The callback shares the counter, so it outlives a
  // drop.
  percent_ = percent;
  transfer->OnProgress = [percent](vizu::THttpThread* sender, int32_t, int32_t remaining) {
    const int64_t total = static_cast<vizu::TDownloadHttpThread*>(sender)->Total;
    // With 1000 in total and 250 remaining this stores 75.
    if (total > 0) percent->store(static_cast<int>(std::clamp<int64_t>((total - remaining) * 100 / total, 0, 100)));
  };
  return *transfer;
}

void TPaneDownload::Adopt(vizu::THttpThread& transfer) {
  Drop();
  transfer.UseLimits(Limits);
  transfer.OnDone = [this, done = std::move(transfer.OnDone)](vizu::THttpThread* sender) {
    // Cleared before the callback, which may thus make a new transfer without Drop touching this
    // one.
    transfer_ = nullptr;
    if (done) done(sender);
  };
  percent_.reset();
  transfer_ = &transfer;
  started_ = false;
}

void TPaneDownload::Start() {
  if (!transfer_ || started_) return;
  started_ = true;
  transfer_->Start();
}

int TPaneDownload::Percent() const { return transfer_ && percent_ ? percent_->load() : -1; }

void TPaneDownload::Drop() {
  if (!transfer_) return;
  if (started_) {
    transfer_->OnDone = nullptr;
    transfer_->Terminate();
  } else {
    // A transfer that never started won't free itself.
    delete transfer_;
  }
  transfer_ = nullptr;
}

}  // namespace bookpane

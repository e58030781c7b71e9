/*
 * Stores gesture records under number handles and passes the program's calls to the installed
 * implementation. Binding with touch present installs the shared table; without touch, or after
 * unbinding, null is installed. The default implementation keeps nothing, gives handle 0 and fails
 * every lookup.
 */
#include "foundation/Gestures.h"

namespace vizu {

IGestureFunctions& IGestureFunctions::Default() {
  class TMissing : public IGestureFunctions {
   public:
    TGestureInfoHandle KeepGestureInfo(const TGestureInfo&) override { return 0; }
    bool GetGestureInfo(TGestureInfoHandle, TGestureInfo&) override { return false; }
    bool CloseGestureInfoHandle(TGestureInfoHandle) override { return false; }
  };
  static TMissing missing;
  return missing;
}

TGestureInfoHandle TGestureInfoTable::KeepGestureInfo(const TGestureInfo& Info) {
  std::lock_guard<std::mutex> lock(m_);
  // The counter only moves on, so closing a handle does not free its number for the next record.
  open_[++last_] = Info;
  return last_;
}

bool TGestureInfoTable::GetGestureInfo(TGestureInfoHandle Handle, TGestureInfo& Info) {
  std::lock_guard<std::mutex> lock(m_);
  auto it = open_.find(Handle);
  if (it == open_.end()) return false;
  // Copied out under the lock. The record stays until its handle is closed, so it can be read more
  // than once.
  Info = it->second;
  return true;
}

bool TGestureInfoTable::CloseGestureInfoHandle(TGestureInfoHandle Handle) {
  std::lock_guard<std::mutex> lock(m_);
  // False for an unknown handle, and so for a second close of the same one.
  return open_.erase(Handle) > 0;
}

namespace {

TGestureInfoTable gBoundTable;

}  // namespace

void BindGestureFunctions(bool TouchPresent) {
  rtl::TInstalled<IGestureFunctions>::Install(TouchPresent ? &gBoundTable : nullptr);
}

void UnbindGestureFunctions() { rtl::TInstalled<IGestureFunctions>::Install(nullptr); }

int32_t CallGetGestureInfo(TGestureInfoHandle GestureInfoHandle, TGestureInfo& GestureInfo) {
  return rtl::TInstalled<IGestureFunctions>::Get().GetGestureInfo(GestureInfoHandle, GestureInfo) ? 1 : 0;
}

int32_t CallCloseGestureInfoHandle(TGestureInfoHandle GestureInfoHandle) {
  return rtl::TInstalled<IGestureFunctions>::Get().CloseGestureInfoHandle(GestureInfoHandle) ? 1 : 0;
}

TGestureInfoHandle KeepGestureInfo(const TGestureInfo& Info) {
  return rtl::TInstalled<IGestureFunctions>::Get().KeepGestureInfo(Info);
}

}  // namespace vizu

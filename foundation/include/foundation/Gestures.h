#pragma once
// Touch gestures as the main window's gesture handler reads them: each step of a
// gesture (begin, zoom, pan, end, ...) is kept under a handle that the handler
// reads with CallGetGestureInfo and closes with CallCloseGestureInfoHandle.
//
// The window layer binds the gesture functions at start where the session has a
// touch device and feeds them from the toolkit's pinch and pan events; without
// one both calls return 0 and the handler sees no gesture information.
#include <cstdint>
#include <map>
#include <mutex>

#include "rtl/Installed.h"

namespace vizu {

enum : uint32_t {
  GID_BEGIN = 1,
  GID_END = 2,
  GID_ZOOM = 3,
  GID_PAN = 4,
  GID_ROTATE = 5,
  GID_TWOFINGERTAP = 6,
  GID_PRESSANDTAP = 7,
};

using TGestureInfoHandle = intptr_t;

struct TGestureInfo {
  uint32_t Flags = 0;
  uint32_t ID = 0;  // GID_*
  int32_t X = 0, Y = 0;  // where the gesture is, in the window's coordinates
  uint32_t InstanceID = 0;
  uint32_t SequenceID = 0;
  uint64_t Arguments = 0;  // zoom: the distance between the two fingers
};

class IGestureFunctions {
 public:
  virtual ~IGestureFunctions() = default;
  // Keeps one step of a gesture until its handle is closed; 0 when gestures are missing.
  virtual TGestureInfoHandle KeepGestureInfo(const TGestureInfo& Info) = 0;
  virtual bool GetGestureInfo(TGestureInfoHandle Handle, TGestureInfo& Info) = 0;
  virtual bool CloseGestureInfoHandle(TGestureInfoHandle Handle) = 0;
  // Gestures missing: nothing is kept, both calls fail.
  static IGestureFunctions& Default();
};

// The bound gesture functions: steps kept in a table, on any thread.
class TGestureInfoTable : public IGestureFunctions {
 public:
  TGestureInfoHandle KeepGestureInfo(const TGestureInfo& Info) override;
  bool GetGestureInfo(TGestureInfoHandle Handle, TGestureInfo& Info) override;
  bool CloseGestureInfoHandle(TGestureInfoHandle Handle) override;

 private:
  std::mutex m_;
  std::map<TGestureInfoHandle, TGestureInfo> open_;
  TGestureInfoHandle last_ = 0;
};

// Binds the gesture functions when TouchPresent, else marks them missing.
void BindGestureFunctions(bool TouchPresent);
void UnbindGestureFunctions();

// 1 with Info filled, or 0 when the functions are missing or the handle is unknown.
int32_t CallGetGestureInfo(TGestureInfoHandle GestureInfoHandle, TGestureInfo& GestureInfo);
int32_t CallCloseGestureInfoHandle(TGestureInfoHandle GestureInfoHandle);
// The window layer's side: keeps a step for the handler; 0 when gestures are missing.
TGestureInfoHandle KeepGestureInfo(const TGestureInfo& Info);

}  // namespace vizu

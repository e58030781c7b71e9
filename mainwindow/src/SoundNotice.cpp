#include "mainwindow/SoundNotice.h"

#include "foundation/UiText.h"
#include "mainwindow/Form1.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"

namespace vizu {

std::string TNoSoundNotice::Text() { return rtl::Gbk("没有找到声音设备，声音不会播放。"); }

void TNoSoundNotice::SoundHardwareGivenUp() {
  // A device may be opened on a worker's thread; a box belongs to the main thread.
  rtl::CallAfter([] {
    if (Form1)
      Form1->AfterActivation([] { ChiShowNotice(Text()); });
    else
      ChiShowNotice(Text());
  });
}

}  // namespace vizu

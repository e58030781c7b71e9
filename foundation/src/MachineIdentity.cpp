/*
 * Reads and writes settings in the machine-wide registry store and derives two texts that identify
 * the computer, one from the processor and one from a disk. The settings calls pass through the
 * Reg functions with a fixed program key. The processor text is computed once and kept, while the
 * disk serial is read again from the kernel's and udev's files at each call.
 */
#include "foundation/MachineIdentity.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "rtl/Paths.h"
#include "rtl/RegistryStore.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vizu {

const char* const kProgramSettingsKey = "Software\\Mivo\\KQ";
std::string SysBlockRoot = "/sys/block";
std::string UdevDataRoot = "/run/udev/data";

bool Is64BitWindows() { return false; }

bool OpenMachineKey(const std::string& keyPath, bool create, bool) {
  auto& store = rtl::TRegistryStore::Machine();
  return create ? store.CreateKey(keyPath) : store.KeyExists(keyPath);
}

bool RegWriteString(const std::string& keyPath, const std::string& valueName, const std::string& value, bool) {
  return rtl::TRegistryStore::Machine().WriteString(keyPath, valueName, value);
}

bool RegWriteDword(const std::string& keyPath, const std::string& valueName, uint32_t value, bool) {
  return rtl::TRegistryStore::Machine().WriteDword(keyPath, valueName, value);
}

std::string RegReadString(const std::string& keyPath, const std::string& valueName, bool) {
  std::string v;
  if (!rtl::TRegistryStore::Machine().ReadString(keyPath, valueName, v)) return std::string();
  return v;
}

// Two negative results tell the failures apart: -2 when the key is missing, -1 when the key is
// there but the value cannot be read.
int32_t RegReadDword(const std::string& keyPath, const std::string& valueName, bool) {
  auto& store = rtl::TRegistryStore::Machine();
  if (!store.KeyExists(keyPath)) return -2;
  uint32_t v;
  if (!store.ReadDword(keyPath, valueName, v)) return -1;
  return static_cast<int32_t>(v);
}

bool WriteRegSetting(const std::string& name, const std::string& value) {
  return RegWriteString(kProgramSettingsKey, name, value, true);
}

std::string ReadRegSetting(const std::string& name) { return RegReadString(kProgramSettingsKey, name, true); }

std::string GetCpuId() {
  static std::once_flag once;
  static std::string kept;
  std::call_once(once, [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__x86_64__) || defined(__i386__)
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    // Bits of the signature that differ from core to core (the initial APIC id)
    // are left out, so every core gives the same text.
    ebx &= 0x00FFFFFFu;
#endif
    char buf[40];
    // The low half of each register comes first. With eax 0x000906EA and ebx 0x00100800 the text
    // is {06EA0009-0800-0010-0000-000000000000}, 38 characters, which with the closing null fits
    // the 40 bytes.
    std::snprintf(buf, sizeof buf, "{%04X%04X-%04X-%04X-0000-000000000000}", eax & 0xFFFF, eax >> 16, ebx & 0xFFFF,
                  ebx >> 16);
    kept = buf;
  });
  return kept;
}

namespace {

std::string ReadFirstLine(const std::string& path) {
  rtl::TStringList l;
  if (!l.LoadFromFile(path) || l.Count() == 0) return std::string();
  return l[0];
}

// The disk's serial from the kernel's view of the device, or from udev's record.
std::string SerialOf(const std::string& disk) {
  std::string s = rtl::Trim(ReadFirstLine(SysBlockRoot + "/" + disk + "/device/serial"));
  if (!s.empty()) return s;
  std::string dev = rtl::Trim(ReadFirstLine(SysBlockRoot + "/" + disk + "/dev"));
  if (dev.empty()) return std::string();
  // The dev file holds the major and minor number, so 8:0 leads to the udev record b8:0.
  rtl::TStringList record;
  if (!record.LoadFromFile(UdevDataRoot + "/b" + dev)) return std::string();
  for (const auto& line : record.Lines())
    if (line.rfind("E:ID_SERIAL_SHORT=", 0) == 0) return rtl::Trim(line.substr(18));
  return std::string();
}

}  // namespace

std::string GetDiskSerial() {
  // The first physical disk: the first whole-disk device in name order that is not
  // a loop, RAM or optical device.
  auto names = rtl::ListFolder(SysBlockRoot);
  std::sort(names.begin(), names.end());
  // Only the first name that passes the filter is asked: when it has no serial the result is
  // SerialFailed, and later disks are not tried. Sorting makes the choice independent of the
  // folder's listing order, so nvme0n1 comes before sda.
  for (const auto& n : names) {
    if (n.rfind("loop", 0) == 0 || n.rfind("ram", 0) == 0 || n.rfind("sr", 0) == 0 || n.rfind("zram", 0) == 0 ||
        n.rfind("dm-", 0) == 0 || n.rfind("md", 0) == 0)
      continue;
    std::string s = SerialOf(n);
    return s.empty() ? "SerialFailed" : s;
  }
  return "SerialFailed";
}

}  // namespace vizu

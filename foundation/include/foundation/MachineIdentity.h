#pragma once
// Machine-wide settings (kept in the settings store that stands in for the
// registry) and the identity of the machine sent with log-ins and content queries.
#include <cstdint>
#include <string>

namespace vizu {

extern const char* const kProgramSettingsKey;  // "Software\Mivo\KQ"

// The program is a native 64-bit one: there is no second registry view to ask for.
bool Is64BitWindows();
bool OpenMachineKey(const std::string& keyPath, bool create, bool use64BitView);
bool RegWriteString(const std::string& keyPath, const std::string& valueName, const std::string& value, bool use64BitView);
bool RegWriteDword(const std::string& keyPath, const std::string& valueName, uint32_t value, bool use64BitView);
std::string RegReadString(const std::string& keyPath, const std::string& valueName, bool use64BitView);
// The value; -2 when the key is missing, -1 when the value cannot be read.
int32_t RegReadDword(const std::string& keyPath, const std::string& valueName, bool use64BitView);
bool WriteRegSetting(const std::string& name, const std::string& value);
std::string ReadRegSetting(const std::string& name);

// "{XXXXXXXX-XXXX-XXXX-0000-000000000000}" from the processor's signature; the
// first value computed is kept for the run.
std::string GetCpuId();
// The first disk's serial number, or "SerialFailed".
std::string GetDiskSerial();
// Where the disk serial is looked up; tests point it at a fixture tree.
extern std::string SysBlockRoot;  // "/sys/block"
extern std::string UdevDataRoot;  // "/run/udev/data"

}  // namespace vizu

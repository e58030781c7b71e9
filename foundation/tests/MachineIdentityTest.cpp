/*
 * Checks the values that identify a machine, namely a shortened MD5 text, the CPU id and the disk
 * serial, together with the registry helpers. The disk test points SysBlockRoot and UdevDataRoot
 * at a made-up tree, so its result does not depend on the real disks.
 */
#include <gtest/gtest.h>

#include <regex>

#include "foundation/MachineIdentity.h"
#include "foundation/Md5Text.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"

using namespace vizu;

TEST(Md5Text, MiddleSixteenDigits) {
  // The result is digits 9 to 24 of the usual 32: the MD5 of empty text begins d41d8cd9, and those
  // eight digits are left out.
  EXPECT_EQ(MD5Mid16(""), "8f00b204e9800998");
  EXPECT_EQ(MD5Mid16("abc"), "3cd24fb0d6963f7d");
  for (const char* t : {"", "abc", "\r\n;", "\xD6\xD0\xCE\xC4"}) EXPECT_EQ(HashMD5Mid16(t), MD5Mid16(t));
}

TEST(MachineIdentity, CpuIdHasTheGuidShapeAndIsStable) {
  std::string id = GetCpuId();
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-0000-000000000000\})"))) << id;
  std::string other;
  // The id must not depend on the thread that asks. The join comes before the comparison, so the
  // value is complete when read.
  std::thread([&] { other = GetCpuId(); }).join();
  EXPECT_EQ(other, id);
}

TEST(MachineIdentity, DiskSerialFromTheFirstDisk) {
  standin::TTempFolder folder;
  std::string root = folder.Path() + "/";
  rtl::ForceDirectories(root + "block/loop0/device");
  rtl::ForceDirectories(root + "block/sda");
  rtl::ForceDirectories(root + "block/sdb/device");
  rtl::ForceDirectories(root + "udev");
  rtl::WriteFileBytes(root + "block/loop0/device/serial", "LOOP\n");
  rtl::WriteFileBytes(root + "block/sdb/device/serial", "SECOND\n");
  // sda has no serial file of its own, so its device number 8:0 leads to the udev entry b8:0. The
  // blanks around the serial there are trimmed.
  rtl::WriteFileBytes(root + "block/sda/dev", "8:0\n");
  rtl::WriteFileBytes(root + "udev/b8:0", "S:disk/by-id/x\nE:ID_SERIAL_SHORT=  WD-123 \nE:X=1\n");
  SysBlockRoot = root + "block";
  UdevDataRoot = root + "udev";
  EXPECT_EQ(GetDiskSerial(), "WD-123");
  rtl::DeleteFile(root + "udev/b8:0");
  // With its udev entry gone, sda yields no serial, and the one on sdb is not used in its place.
  EXPECT_EQ(GetDiskSerial(), "SerialFailed");
  SysBlockRoot = root + "none";
  EXPECT_EQ(GetDiskSerial(), "SerialFailed");
}

TEST(MachineIdentity, RegistryHelpers) {
  const std::string key = "Software\\VizuTest\\Reg";
  // A missing key reads as -2, and a missing value in an existing key as -1.
  EXPECT_EQ(RegReadDword("Software\\VizuTest\\Missing", "x", true), -2);
  EXPECT_TRUE(OpenMachineKey(key, true, true));
  EXPECT_EQ(RegReadDword(key, "absent", true), -1);
  EXPECT_TRUE(RegWriteDword(key, "Level", 5, false));
  EXPECT_EQ(RegReadDword(key, "level", false), 5);
  // A setting of the test's own: the settings file is shared by every test process,
  // and the program's own settings (the parental lock's code) steer other suites.
  EXPECT_TRUE(WriteRegSetting("VizuTestSetting", "1234"));
  EXPECT_EQ(ReadRegSetting("VizuTestSetting"), "1234");
  EXPECT_EQ(RegReadString(key, "none", true), "");
  EXPECT_FALSE(Is64BitWindows());
}

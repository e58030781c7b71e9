/*
 * Checks registration, creation and error reporting with a real component library built for the
 * tests. Each test points the registration file into its own temporary folder, so a class is
 * unknown until the test registers it. The tests then follow the class from registration through
 * lookup and use to its removal, and try a library that does not exist and malformed ids.
 */
#include "com/Com.h"

#include <gtest/gtest.h>

#include "TestComponent.h"
#include "rtl/RegistryStore.h"
#include "testing/TempFolder.h"
#include "testing/BuildPaths.h"

using namespace com;

namespace {

class ComTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRegistrationFile(dir_.Path() + "/classes"); }
  void TearDown() override { SetRegistrationFile(""); }
  standin::TTempFolder dir_;
};

TEST_F(ComTest, RegisteredClassIsCreatedByClassIdAndProgIdUntilUnregistered) {
  comtest::ITestCounter* c = nullptr;
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestCounter, comtest::IID_ITestCounter, &c), REGDB_E_CLASSNOTREG);
  CLSID id;
  EXPECT_EQ(CLSIDFromProgID("Vizu.TestCounter.1", id), CO_E_CLASSSTRING);

  ASSERT_EQ(RegisterServer(standin::BuildPath("COM_TEST_COMPONENT")), S_OK);
  std::string path;
  ASSERT_TRUE(rtl::TRegistryStore(RegistrationFile())
                  .ReadString("HKCR\\CLSID\\{5E0C7A21-3B1D-4C55-9A61-207F4410B201}\\InprocServer32", "", path));
  // The stored path has to be absolute, so that the library is found whatever the working
  // directory is at creation.
  EXPECT_EQ(path.front(), '/');

  ASSERT_EQ(CLSIDFromProgID("Vizu.TestCounter.1", id), S_OK);
  EXPECT_EQ(id, comtest::CLSID_TestCounter);
  std::string progId;
  ASSERT_EQ(ProgIDFromCLSID(id, progId), S_OK);
  EXPECT_EQ(progId, "Vizu.TestCounter.1");

  ASSERT_EQ(CoCreateInstance(id, comtest::IID_ITestCounter, &c), S_OK);
  int32_t total = 0;
  c->Add(2, &total);
  c->Add(3, &total);
  EXPECT_EQ(total, 5);
  IUnknown* other = nullptr;
  EXPECT_EQ(c->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
  c->Release();

  ASSERT_EQ(UnregisterServer(standin::BuildPath("COM_TEST_COMPONENT")), S_OK);
  // The library stays loaded after it is unregistered, but creation reads the store first and so
  // fails there.
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestCounter, comtest::IID_ITestCounter, &c), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID("Vizu.TestCounter.1", id), CO_E_CLASSSTRING);
}

TEST_F(ComTest, ComponentErrorReachesTheCallingThreadOnce) {
  ASSERT_EQ(RegisterServer(standin::BuildPath("COM_TEST_COMPONENT")), S_OK);
  comtest::ITestCounter* c = nullptr;
  ASSERT_EQ(CoCreateInstance(comtest::CLSID_TestCounter, comtest::IID_ITestCounter, &c), S_OK);
  EXPECT_EQ(c->Refuse(), DISP_E_EXCEPTION);
  TErrorInfo e;
  ASSERT_TRUE(GetErrorInfo(e));
  EXPECT_EQ(e.Description, u"counter refused");
  EXPECT_EQ(e.Source, u"Vizu.TestCounter.1");
  // The first read took the error away, so the second finds none.
  EXPECT_FALSE(GetErrorInfo(e));
  c->Release();
}

TEST_F(ComTest, MissingLibraryAndBadIdsAreRefused) {
  // Writes the class entry by hand, so the lookup succeeds and the failure comes from loading the
  // library.
  rtl::TRegistryStore(RegistrationFile())
      .WriteString("HKCR\\CLSID\\{5E0C7A21-3B1D-4C55-9A61-207F4410B201}\\InprocServer32", "", dir_.Path() + "/none.so");
  comtest::ITestCounter* c = nullptr;
  EXPECT_EQ(CoCreateInstance(comtest::CLSID_TestCounter, comtest::IID_ITestCounter, &c), CO_E_DLLNOTFOUND);
  EXPECT_EQ(c, nullptr);

  GUID g;
  // Lower-case digits are read, and the text written back is in capitals.
  EXPECT_TRUE(GuidFromString("{e60f17ee-1fe2-4c07-9307-7d04eaa68c76}", g));
  EXPECT_EQ(GuidToString(g), "{E60F17EE-1FE2-4C07-9307-7D04EAA68C76}");
  // One fault each: no braces, a G among the hex digits, and a space where a dash belongs.
  for (const char* bad : {"E60F17EE-1FE2-4C07-9307-7D04EAA68C76", "{E60F17EE-1FE2-4C07-9307-7D04EAA68C7G}",
                          "{E60F17EE 1FE2-4C07-9307-7D04EAA68C76}"})
    EXPECT_FALSE(GuidFromString(bad, g)) << bad;
}

}  // namespace

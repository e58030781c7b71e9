// The e-book pane's log-in requests and how its rules read a reply.
#include <gtest/gtest.h>

#include "foundation/AppGlobals.h"
#include "rtl/Installed.h"
#include "study/Account.h"

using namespace vizu;

namespace {

// Values are percent-encoded with lower-case hex digits, and the underscore is encoded too: Tom_1
// goes out as Tom%5f1. The second input, "unused", shows up in neither address.
TEST(PaneLoginRules, TheTypedAndTheMachineLogInCarryThePanesVersionAndKeepEveryValueWhole) {
  TLoginRequestInputs in{"{0000-AB}", "unused", 0, 3, ""};
  // "&", "=" and "?" in a password must not start another query value.
  EXPECT_EQ(PaneLoginUrl("http://u", "Tom_1", "a&b=c?d", in, false),
            "http://u/Mivo_ForProduct/mivo_Check_LogIn_Control.asp?MemberName=Tom%5f1&MemberPass=a%26b%3dc%3fd"
            "&CPUID=%7b0000-AB%7d&CurProductID=0&DefaultProductID=3&VersionID=1&CurVersion=7.000290"
            "&associationID=&SaveIN=0");
  // The machine log-in is built from the same inputs, but the CPUID opens the query and no name,
  // password or SaveIN follows.
  EXPECT_EQ(PaneMachineLoginUrl("http://u", in),
            "http://u/Mivo_ForProduct/mivo_Check_LogIn_Control.asp?CPUID=%7b0000-AB%7d&CurProductID=0"
            "&DefaultProductID=3&VersionID=1&CurVersion=7.000290&associationID=");
}

TEST(PaneLoginRules, APaneReadsOnlyTheAccountLinesAndKeepsANameTo25) {
  const rtl::TStringList reply{"OK", "ID=42", "CODE=c0de", "NAME=" + std::string(60, 'n'), "PASS=pw",
                               "ALLOW_CODE=7", "<SERVERHOST>room.example;Room;Room"};
  for (TContentRules rules : {TContentRules::Program, TContentRules::BookPane}) {
    // ParseLoginReply is not handed the rules, so they must be set in the installed program state
    // before the call.
    rtl::TInstalledCopy<TProgramState> program;
    program.Rules = rules;
    const bool pane = rules == TContentRules::BookPane;
    SCOPED_TRACE(pane ? "pane" : "program");
    TLoginAccountRecord account;
    std::vector<std::string> hostNames;
    ParseLoginReply(reply, account, hostNames);
    EXPECT_EQ(account.UserID, 42);
    EXPECT_EQ(account.Code, "c0de");
    EXPECT_EQ(account.Password, "pw");
    // The 60 letters sent are cut to 25 under the pane's rules and to 55 under the program's.
    EXPECT_EQ(account.UserName, std::string(pane ? 25 : 55, 'n'));
    EXPECT_EQ(account.AllowCode, pane ? 0 : 7);
    EXPECT_EQ(program.RoomServerList.Snapshot().size(), pane ? 0u : 1u);
  }
}

}  // namespace

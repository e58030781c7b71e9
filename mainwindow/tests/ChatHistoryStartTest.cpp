// The program's start binds the chat history, and hands it to the classroom frame that
// writes the conversations: the users' folders under the program folder's "User", the
// style sheet the program ships, and a number of its own for each run, so each start
// begins a new session in a conversation's file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CompositionRoot.h"
#include "classframe/ChatFrame.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/Form1.h"
#include "classlogic/ChatHistory.h"
#include "foundation/AppGlobals.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

TEST(ChatHistoryStart, EachStartWritesANewSessionBesideTheProgramsStyleSheet) {
  rtl::TInstalledCopy<TProgramState> program;
  standin::TTempFolder folder;
  const std::string programFolder = folder.Path() + "/program/";
  rtl::ForceDirectories(programFolder + "lib");
  const std::string sheet = "<xsl:stylesheet/>\r\n";
  std::ofstream(programFolder + "lib/MessageLog.xsl", std::ios::binary) << sheet;

  static int argc = 1;
  static char name[] = "vizu";
  static char* argv[] = {name, nullptr};
  auto start = [&](int messages) {
    {
      TCompositionRoot root(vcl::Application(), argc, argv, programFolder);
      // What the classroom frame writes a conversation to: the program's history.
      TChatHistory* history = root.CreateForms().Classroom().Frame_Chat_Client1->ChatHistory;
      ASSERT_EQ(history, &root.ChatHistory());
      for (int i = 0; i < messages; ++i) ASSERT_TRUE(history->Append(7, "anna", 8, "bo", "anna", "bo", "hello"));
    }
    vcl::Application().Initialize();  // the start's end took the application down
  };
  start(2);
  start(1);

  std::string log, copied;
  ASSERT_TRUE(rtl::ReadFileBytes(programFolder + "User/anna7/bo8.xml", log));
  EXPECT_NE(log.find("LastSessionID=\"2\""), std::string::npos) << log;
  size_t first = 0, second = 0;
  for (size_t at = log.find("SessionID=\""); at != std::string::npos; at = log.find("SessionID=\"", at + 1)) {
    if (log.compare(at - 4, 4, "Last") == 0 || log.compare(at - 5, 5, "First") == 0) continue;
    const char session = log[at + 11];
    first += session == '1';
    second += session == '2';
  }
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(log.find("ApplicationHandle=\"0\""), std::string::npos);
  ASSERT_TRUE(rtl::ReadFileBytes(programFolder + "User/anna7/MessageLog.xsl", copied));
  EXPECT_EQ(copied, sheet);
}

}  // namespace

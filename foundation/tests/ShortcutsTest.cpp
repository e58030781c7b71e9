// Desktop entries in a session of the test's own: its data, configuration and
// desktop folders point into a temporary folder, and the desktop tools of the
// system check what was written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "foundation/Gestures.h"
#include "foundation/Shortcuts.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

// Each test gets its own HOME and XDG folders. The environment belongs to the whole process, so
// the former values are kept and put back afterwards, and tests using this fixture can't share a
// process in parallel.
class DesktopSession : public ::testing::Test {
 protected:
  // Variables are saved before any is changed, with nullopt marking one that was not set, so the
  // destructor can unset it instead of leaving it empty.
  DesktopSession() : Root(Folder.Path()) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "HOME"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
      else saved_.emplace_back(name, std::nullopt);
    ::setenv("HOME", Root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (Root + "/none").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
    rtl::ForceDirectories(Root + "/config");
    // The desktop folder has a non-ASCII name and is given relative to $HOME, so the code must
    // both read this file and expand the variable to find Root/桌面.
    rtl::WriteFileBytes(Root + "/config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
  }
  ~DesktopSession() override {
    for (const auto& [name, value] : saved_)
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
  }

  // An unreadable file gives an empty text, so a missing entry shows up as a failed search in the
  // caller's checks.
  static std::string Text(const std::string& path) {
    std::string s;
    rtl::ReadFileBytes(path, s);
    return s;
  }
  // What a command prints, and its exit status.
  static std::string Run(const std::string& command, int* status = nullptr) {
    // Error output is merged in, so a validator's complaints appear in the result. If the command
    // can't be started, status is left untouched, which is why callers preset it to a non-zero
    // value.
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int rc = ::pclose(p);
    if (status) *status = rc;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Single quotes carry the space in "app dir" and the non-ASCII names through the shell; the path
  // itself must contain no single quote.
  static std::string Quoted(const std::string& path) { return "'" + path + "'"; }

  // Folder must stay declared before Root, which is initialised from its path.
  standin::TTempFolder Folder;
  std::string Root;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Quotes, dollars, backticks and backslashes get a backslash, "%" is doubled because it starts a
// field code in an Exec line, and a line break is dropped since it would end the entry's line.
TEST(DesktopExec, ArgumentsAreQuotedAndEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a \"b\" $HOME `x` \\", "\"a \\\"b\\\" \\$HOME \\`x\\` \\\\\""},
      {"50%", "\"50%%\""},
      {"line\nbreak", "\"linebreak\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DesktopExecArgument(in), out) << in;
}

// The arguments go in as GBK, while the file names and the text of the entries are expected in
// UTF-8. The second pass writes "two" over "one" under the same name.
TEST_F(DesktopSession, ShortcutsGoToTheMenuFolderAndTheDesktopAndARerunOverwrites) {
  const std::string target = Root + "/app dir/vizu";
  const std::string name = "第一册 Book";
  for (const char* third : {"one", "two"}) {
    CreateShortcuts(rtl::Gbk(target), rtl::Gbk("<cddir>\\a.htm"), rtl::Gbk(name), third, "");
  }
  const std::string menuEntry = Root + "/data/applications/米沃/" + name + ".desktop";
  const std::string desktopEntry = Root + "/桌面/" + name + ".desktop";
  for (const std::string& entry : {menuEntry, desktopEntry}) {
    SCOPED_TRACE(entry);
    const std::string text = Text(entry);
    EXPECT_NE(text.find("Name=" + name + "\n"), std::string::npos);
    // One backslash in the argument becomes four in the file: quoting the argument doubles it, and
    // escaping the value of the key doubles it again.
    EXPECT_NE(text.find("Exec=\"" + target + "\" \"<cddir>\\\\\\\\a.htm\" \"" + name + "\" \"two\" \"\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Path=" + Root + "/app dir/\n"), std::string::npos);
    int status = -1;
    EXPECT_EQ(Run("desktop-file-validate " + Quoted(entry), &status), "");
    EXPECT_EQ(status, 0);
  }
}

// Unchecked, "../escape" would land in data/applications from the menu folder and in Root from the
// desktop folder, hence the two places looked at. The menu folder must stay empty, so such names
// are refused, not altered.
TEST_F(DesktopSession, ANameFromABookNeverLeavesItsFolder) {
  for (const char* name : {"../escape", "a/b", "..", ""}) {
    CreateShortcuts("/bin/vizu", "x", name, "y", "");
  }
  EXPECT_TRUE(rtl::ListFolder(Root + "/data/applications/米沃").empty());
  EXPECT_FALSE(rtl::FileExists(Root + "/data/applications/escape.desktop"));
  EXPECT_FALSE(rtl::FileExists(Root + "/escape.desktop"));
}

// Registering twice must give the same file as once: the old mivo handler is replaced in its
// place, lmivo is added a single time at the end of the section, and the other lines keep their
// text and order.
TEST_F(DesktopSession, TheProgramBecomesTheHandlerOfItsLinksAndOtherDefaultsStay) {
  rtl::WriteFileBytes(Root + "/config/mimeapps.list",
                      "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                      "x-scheme-handler/mivo=old.desktop;\ntext/html=browser.desktop;\n");
  const std::string program = Root + "/app dir/vizu";
  for (int run = 0; run < 2; ++run) ASSERT_TRUE(RegisterLinkHandler(program));

  const std::string entry = Root + "/data/applications/vizu.desktop";
  const std::string text = Text(entry);
  EXPECT_NE(text.find("Exec=\"" + program + "\" %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=x-scheme-handler/mivo;x-scheme-handler/lmivo;\n"), std::string::npos);
  EXPECT_EQ(Run("desktop-file-validate " + Quoted(entry)), "");
  EXPECT_EQ(Text(Root + "/config/mimeapps.list"),
            "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
            "x-scheme-handler/mivo=vizu.desktop;\ntext/html=browser.desktop;\nx-scheme-handler/lmivo=vizu.desktop;\n");
  for (const char* scheme : {"x-scheme-handler/lmivo", "x-scheme-handler/mivo"})
    EXPECT_EQ(Run(std::string("xdg-mime query default ") + scheme), "vizu.desktop") << scheme;
}

// With the functions missing, every call returns 0 and the record passed in keeps its initial
// Arguments of 0. With them bound, a handle can be read until it is closed, after which reading it
// returns 0.
TEST(GestureFunctions, BoundTheyHandOutEachStepOnceAndMissingTheyGiveNothing) {
  TGestureInfo info;
  info.ID = GID_ZOOM;
  info.Arguments = 240;
  for (bool touch : {true, false}) {
    SCOPED_TRACE(touch);
    BindGestureFunctions(touch);
    const TGestureInfoHandle handle = KeepGestureInfo(info);
    // Declared inside the loop so that the 240 read in the bound pass can't be mistaken for a
    // result of the unbound one.
    TGestureInfo read;
    EXPECT_EQ(CallGetGestureInfo(handle, read), touch ? 1 : 0);
    EXPECT_EQ(read.Arguments, touch ? 240u : 0u);
    EXPECT_EQ(CallCloseGestureInfoHandle(handle), touch ? 1 : 0);
    EXPECT_EQ(CallGetGestureInfo(handle, read), 0) << "closed";
  }
  UnbindGestureFunctions();
}

}  // namespace

/*
 * Writes .desktop entries that start the program from the menu and the desktop, and makes the
 * program the handler of its two link schemes. CreateShortcuts and RegisterLinkHandler find the
 * user's folders through GetSpecialFolderPath and EnvFolder, build the entry as UTF-8 text and
 * write it through WriteEntry, which skips a file that is already right. Command texts go through
 * two escapes in a fixed order, first for the command line, then for the entry value.
 */
#include "foundation/Shortcuts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"

extern char** environ;

namespace vizu {

namespace {

constexpr const char* kLinkSchemes[] = {"x-scheme-handler/mivo", "x-scheme-handler/lmivo"};

std::string EnvFolder(const char* name, const char* underHome) {
  // Only an absolute path in the variable counts; otherwise the folder under HOME is used. Without
  // HOME the result is empty, which callers take as failure.
  if (const char* v = std::getenv(name); v && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  return home && home[0] ? std::string(home) + underHome : std::string();
}

// What a program prints on its standard output (without the last line break);
// empty when it cannot be run or fails.
std::string ReadProgramOutput(const char* program, const char* argument) {
  int pipeFds[2];
  // With O_CLOEXEC both pipe ends close in the child at exec, while the copy that dup2 makes as
  // standard output stays open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  // The parent's own write end is closed by now, or read would never see the end. Reading comes
  // before waitpid because a child that fills the pipe would block and never exit.
  if (spawned == 0) {
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A value of an entry's key: one line, the backslash escaped as the format asks.
std::string EntryValue(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    // Dropping control characters keeps a line break in a name from starting a new key in the
    // entry.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

bool IsBareName(const std::string& utf8) {
  // The text becomes a file or folder name, so a separator or dot-dot would lead out of the target
  // folder.
  if (utf8.empty() || utf8 == "." || utf8 == ".." || utf8.find_first_of("/\\") != std::string::npos) return false;
  for (unsigned char c : utf8)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// A file that already holds the text is left as it is: every start asks for the
// same entries.
bool SameFileBytes(const std::string& path, const std::string& text) {
  std::string old;
  return rtl::ReadFileBytes(path, old) && old == text;
}

bool WriteEntry(const std::string& path, const std::string& text) {
  if (SameFileBytes(path, text)) return true;
  if (!rtl::ReplaceFileBytes(path, text)) {
    rtl::LogError("Desktop entry " + path + " not written Err");
    return false;
  }
  // Desktops start only entries the user may run.
  ::chmod(path.c_str(), 0755);
  return true;
}

}  // namespace

bool GetSpecialFolderPath(int32_t Csidl, std::string& Path) {
  Path.clear();
  if (Csidl == CSIDL_COMMON_PROGRAMS) {
    const std::string data = EnvFolder("XDG_DATA_HOME", "/.local/share");
    if (!data.empty()) Path = data + "/applications";
  } else if (Csidl == CSIDL_COMMON_DESKTOPDIRECTORY) {
    Path = ReadProgramOutput("xdg-user-dir", "DESKTOP");
    if (!Path.empty() && Path[0] != '/') Path.clear();
  }
  return !Path.empty();
}

// Quotes one Exec argument. The percent sign is doubled because a single one starts a field code:
// 50% becomes 50%% between the quotes.
std::string DesktopExecArgument(const std::string& Utf8Text) {
  std::string out = "\"";
  for (char c : Utf8Text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

void CreateShortcutFile(const std::string& Target, const std::string& Description, const std::string& Arguments,
                        const std::string& LinkName, const std::string& SubFolder, int32_t Csidl) {
  const std::string name = rtl::GbkToUtf8(LinkName);
  const std::string sub = rtl::GbkToUtf8(SubFolder);
  if (!IsBareName(name) || (!sub.empty() && !IsBareName(sub))) {
    rtl::LogError("Shortcut \"" + name + "\" not made: not a bare name");
    return;
  }
  std::string folder;
  if (!GetSpecialFolderPath(Csidl, folder)) return;
  if (!sub.empty()) folder += "/" + sub;
  if (!rtl::DirectoryExists(folder)) rtl::ForceDirectories(folder);
  const std::string target = rtl::GbkToUtf8(Target);
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(name) + "\n";
  if (!Description.empty()) entry += "Comment=" + EntryValue(rtl::GbkToUtf8(Description)) + "\n";
  // Arguments must arrive quoted and in UTF-8, unlike the other texts, which are converted here
  // from GBK. A dollar sign in the target becomes \$ from the quoting and \\$ in the file, and a
  // reader undoes the two steps in reverse.
  entry += "Exec=" + EntryValue(DesktopExecArgument(target) + (Arguments.empty() ? "" : " " + Arguments)) + "\n";
  const std::string workFolder = rtl::ExtractFilePath(target);
  if (!workFolder.empty()) entry += "Path=" + EntryValue(workFolder) + "\n";
  entry += "Terminal=false\n";
  WriteEntry(folder + "/" + name + ".desktop", entry);
}

void CreateShortcuts(const std::string& Target, const std::string& Arg1, const std::string& Arg2,
                     const std::string& Arg3, const std::string& Arg4) {
  std::string arguments;
  // An empty argument is written as an empty pair of quotes, so the program gets four arguments
  // and each keeps its position.
  for (const std::string* arg : {&Arg1, &Arg2, &Arg3, &Arg4})
    arguments += (arguments.empty() ? "" : " ") + DesktopExecArgument(rtl::GbkToUtf8(*arg));
  CreateShortcutFile(Target, "", arguments, Arg2, rtl::Gbk("米沃"), CSIDL_COMMON_PROGRAMS);
  CreateShortcutFile(Target, "", arguments, Arg2, "", CSIDL_COMMON_DESKTOPDIRECTORY);
}

bool RegisterLinkHandler(const std::string& ProgramPath) {
  std::string applications;
  const std::string config = EnvFolder("XDG_CONFIG_HOME", "/.config");
  if (!GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS, applications) || config.empty()) return false;
  rtl::ForceDirectories(applications);
  // The %u field, which the desktop replaces with the opened link, is added outside
  // DesktopExecArgument, which would double its percent sign.
  const std::string entry = "[Desktop Entry]\nType=Application\nName=vizu\nExec=" +
                            EntryValue(DesktopExecArgument(ProgramPath) + " %u") +
                            "\nMimeType=x-scheme-handler/mivo;x-scheme-handler/lmivo;\nTerminal=false\n";
  if (!WriteEntry(applications + "/vizu.desktop", entry)) return false;

  // The defaults of the two schemes become ours; every other line stays as it was.
  const std::string listPath = config + "/mimeapps.list";
  std::string old;
  rtl::ReadFileBytes(listPath, old);
  rtl::TStringList lines;
  lines.SetText(old);
  int section = 0;
  while (section < lines.Count() && lines[section] != "[Default Applications]") ++section;
  if (section == lines.Count()) lines.Add("[Default Applications]");
  // The section runs to the next line that opens with a bracket, or to the end of the file. A
  // section that was missing has just been added as the last line, so it is empty.
  int sectionEnd = section + 1;
  while (sectionEnd < lines.Count() && (lines[sectionEnd].empty() || lines[sectionEnd][0] != '[')) ++sectionEnd;
  for (const char* scheme : kLinkSchemes) {
    const std::string key = std::string(scheme) + "=";
    const std::string line = key + "vizu.desktop;";
    bool replaced = false;
    // Each line of the key inside the section is replaced, duplicates too. The equals sign in the
    // key keeps a longer scheme name from matching.
    for (int i = section + 1; i < sectionEnd; ++i)
      if (lines[i].rfind(key, 0) == 0) {
        lines[i] = line;
        replaced = true;
      }
    // Inserting moves the section's end down by one, so the second scheme still searches the whole
    // section.
    if (!replaced) lines.Insert(sectionEnd++, line);
  }
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\n";
  if (text == old) return true;
  rtl::ForceDirectories(config);
  if (!rtl::ReplaceFileBytes(listPath, text)) {
    rtl::LogError("Link handler not made the default: " + listPath + " not written Err");
    return false;
  }
  return true;
}

}  // namespace vizu

#pragma once
// Desktop entries of the learner's own session: a shortcut that starts the program
// with a book's arguments (in the menu's "米沃" folder and on the desktop), and the
// program's own entry, which makes it the handler of the product's links.
//
// Texts are GBK inside and UTF-8 in the entries. A shortcut's name comes from a
// book, so it is used only as a bare file name; every argument is quoted and
// escaped, so no text can add a command or a field code.
#include <cstdint>
#include <string>

namespace vizu {

// The special folders the shortcuts go to: the Programs menu and the desktop.
constexpr int32_t CSIDL_COMMON_PROGRAMS = 23;
constexpr int32_t CSIDL_COMMON_DESKTOPDIRECTORY = 25;

// The folder of Csidl: the menu's entries ($XDG_DATA_HOME/applications) or the
// desktop (what `xdg-user-dir DESKTOP` says). False and empty when unknown.
bool GetSpecialFolderPath(int32_t Csidl, std::string& Path);

// One argument of an entry's Exec line: in double quotes, with the characters the
// quoting reserves escaped, "%" doubled and control characters dropped.
std::string DesktopExecArgument(const std::string& Utf8Text);

// Writes Folder(Csidl)[/SubFolder]/LinkName.desktop starting Target with Arguments
// (already quoted) in Target's folder. Nothing is written when the folder is
// unknown or LinkName is no bare file name; failures are logged, never raised.
void CreateShortcutFile(const std::string& Target, const std::string& Description, const std::string& Arguments,
                        const std::string& LinkName, const std::string& SubFolder, int32_t Csidl);
// The four arguments, each quoted, joined with spaces; one shortcut named Arg2 in
// the menu's "米沃" folder and one on the desktop, replacing earlier ones.
void CreateShortcuts(const std::string& Target, const std::string& Arg1, const std::string& Arg2,
                     const std::string& Arg3, const std::string& Arg4);

// The program's own entry "vizu.desktop" (Exec: ProgramPath and the link), made the
// default handler of the mivo: and lmivo: links in the user's mimeapps.list,
// whose other entries stay. False when either file could not be written.
bool RegisterLinkHandler(const std::string& ProgramPath);

}  // namespace vizu

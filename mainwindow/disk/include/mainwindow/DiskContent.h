#pragma once
// Book lists and books installed from a content disc, and the small text
// helpers the main window builds its links and service addresses with.
#include <string>

#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace vizu {

class TCDDirClass;

// The place holder of a course disc's content folder in a start parameter (any case).
inline constexpr const char* kCourseDiscMarker = "<cddir>";

using rtl::PercentEncode;

// Parameter Index (from 1) of a text of quoted parameters ("a" "b" ); "" when
// the text has fewer.
std::string GetQuotedParam(const std::string& Params, int Index);

// Ends a non-empty folder path with a separator.
void EnsureTrailingBackslash(std::string& Path);

// Copies every file of Source into Target (created when missing), overwriting,
// and every sub-folder likewise; false when something could not be copied.
bool CopyFolder(const std::string& Source, const std::string& Target);

// Copies the disc's books that the list ListFile names into the program
// folder's Download/ (a missing book falls back to its .mivm twin or the disc's
// .mp3). Only bare file names are taken from the list. False for a file that is
// not a book list, or when the learner gives up waiting for the disc.
bool InstallDiskList(TCDDirClass& Disc, const std::string& AppFolder, const std::string& ListFile);

// Installs every book list of the disc (lib/List*.mivo) into the program
// folder's lib/, their books and their word lists; InstalledListIds gets the id
// part of each list installed. False when the learner gives up waiting for the
// disc.
bool InstallDiskContent(TCDDirClass& Disc, const std::string& AppFolder, rtl::TStringList& InstalledListIds);

}  // namespace vizu

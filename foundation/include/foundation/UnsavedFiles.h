#pragma once
// What the learner is told when a file of theirs could not be written: once a session
// for each kind of file, in words that say what was not saved and why, never a box at
// every save attempt.
#include <cstdint>
#include <string>

namespace vizu {

enum class TUnsavedFile : uint8_t { StudyRecord, Settings, WordRecords, Book, Count };

struct TUnsavedFileNotices {
  static TUnsavedFileNotices& Default();
  void Reset() { *this = TUnsavedFileNotices{}; }

  // Kinds already told about in this session (bit per kind).
  uint32_t Told = 0;
  // Nobody is there to close a box (the program ends on a signal): the log alone.
  bool LogOnly = false;
};
inline TUnsavedFileNotices& UnsavedFileNotices() { return TUnsavedFileNotices::Default(); }

// The text the learner reads: what was not saved, the file, and why, from the failed
// call's errno (0: not known).
std::string UnsavedFileText(TUnsavedFile what, const std::string& path, int code);
// Logs the failure every time and, the first time for its kind in this session, shows
// the text. The file on disk is as it was before: the caller never wrote it in place.
void ReportUnsavedFile(TUnsavedFile what, const std::string& path, int code = 0);

}  // namespace vizu

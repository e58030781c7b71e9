#pragma once
// Every private conversation is kept on disk: one XML file per own user and partner,
// one message a line, read by a browser through the style sheet beside it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"

namespace vizu {

// True for a name that can stand as one part of a file name: not empty, no "/",
// "\", "..", nor control bytes. A partner's name comes from the wire, so it must not
// reach outside the user's folder.
bool IsBareName(std::string_view Name);

// The value of the first attribute called Name in an XML line ("" when absent).
std::string GetXmlAttribute(std::string_view Line, std::string_view Name);
// The line with that attribute's value replaced; unchanged when Name is absent.
std::string SetXmlAttribute(std::string_view Line, std::string_view Name, std::string_view Value);
// The line with the part between the first StartMarker and the EndMarker after it
// escaped (an escaped part stays as it is).
std::string EscapeBetween(std::string_view Line, std::string_view StartMarker, std::string_view EndMarker);

class TChatHistory {
 public:
  // Root: the folder of all users' folders; StyleSheet: the program's MessageLog.xsl;
  // ApplicationHandle: the number of this run, which starts a new session in a file.
  TChatHistory(std::string Root, std::string StyleSheet, int64_t ApplicationHandle);

  // The file of (own user, partner), or "" when a name cannot be part of a path.
  std::string FileOf(int32_t OwnId, std::string_view OwnName, int32_t PeerId, std::string_view PeerName) const;

  // Appends one message (GBK texts; Rtf, when given, in place of Text). The first
  // message of a run in a file starts its session: the file is written whole to a
  // temporary file that then replaces it; the run's later ones are written in place of
  // the closing line. A file that does not end in "</Log>" is kept as .bak and a new
  // one started. False when a name is not bare or the file cannot be written.
  bool Append(int32_t OwnId, std::string_view OwnName, int32_t PeerId, std::string_view PeerName,
              std::string_view FromName, std::string_view ToName, std::string_view Text, std::string_view Rtf = {});
  // As Append, on the history's own thread, in the order asked, with the time it was
  // asked at: the window goes on while the disk works.
  void AppendLater(int32_t OwnId, std::string OwnName, int32_t PeerId, std::string PeerName, std::string FromName,
                   std::string ToName, std::string Text, std::string Rtf = {});
  // Returns once every message asked for is in its file (before a file is read).
  void Drain() const;

  // The user's own folder (made when missing), "" when the name cannot be part of a
  // path or the folder cannot be made.
  std::string FolderOf(int32_t UserId, std::string_view UserName) const;
  // The style sheet beside the histories of File, copied there when missing.
  void CopyStyleSheetFor(const std::string& File) const;

  // The user's self-description (GBK), one text file in the user's folder.
  bool SaveSelfContent(int32_t UserId, std::string_view UserName, std::string_view Text) const;
  // "" when the user never saved one; its lines joined by CR LF.
  std::string LoadSelfContent(int32_t UserId, std::string_view UserName) const;

  // Before a file is shown: message lines written without escaping (by an older
  // writer) get their names and text escaped and their control characters shown as
  // pictures, and the file is saved when any line changed, so the browser gets valid
  // XML. False when the file cannot be read.
  static bool RepairForShow(const std::string& File);

  std::function<rtl::TDateTime()> Now = rtl::Now;

 private:
  class TWriter;
  bool Write(rtl::TDateTime now, int32_t OwnId, std::string_view OwnName, int32_t PeerId, std::string_view PeerName,
             std::string_view FromName, std::string_view ToName, std::string_view Text, std::string_view Rtf) const;
  static constexpr int64_t kHeadBytes = 4096;  // the log's first lines, its head among them
  // The session the file's head gives when this run started it, else 0.
  int64_t SessionOfThisRun(const std::string& File) const;
  // Line put in place of the closing line; false, nothing changed, where the file
  // does not end in it.
  bool AppendInPlace(const std::string& File, const std::string& Line) const;

  std::string root_, style_sheet_;
  int64_t handle_;
  std::shared_ptr<TWriter> writer_;  // made with the first AppendLater
};

// A number for this run of the program, drawn afresh at each start and never 0 (the
// value a new file holds), so the next run's first message starts a new session.
int64_t DrawApplicationHandle();

// The program's history: the users' folders under "User" of the learner's files, the
// style sheet the program ships as "lib/MessageLog.xsl", and this run's number.
// Both folders end with "/".
TChatHistory ProgramChatHistory(const std::string& ProgramFolder, const std::string& DataFolder);

}  // namespace vizu

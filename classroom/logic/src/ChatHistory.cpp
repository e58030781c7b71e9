#include "classlogic/ChatHistory.h"

#include <limits>
#include <random>
#include <vector>

#include "classlogic/RtfCodec.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

const char kEnd[] = "</Log>";
const char kSelfContent[] = "SelfContent.mivo";

std::vector<std::string> NewLog() {
  return {"<?xml version=\"1.0\"?>", "<?xml-stylesheet type='text/xsl' href='MessageLog.xsl'?>",
          "<Log FirstSessionID=\"1\" LastSessionID=\"0\" ApplicationHandle=\"0\">", kEnd};
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<rtl::TLineSpan> spans;
  rtl::SplitLines(bytes, spans);
  std::vector<std::string> lines;
  for (const auto& span : spans) lines.push_back(bytes.substr(span.From, span.Length));
  return lines;
}

// Every line ends in CR LF. The whole file goes to a temporary file renamed over
// it: a stop in the middle leaves the old file whole.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return rtl::ReplaceFileBytes(path, out);
}

// The control characters no XML 1.0 document may hold, a line break among them, become
// the pictures Unicode keeps for them (U+2400 and on, U+2421 for DEL): the log stays
// one valid message a line and the viewer shows where they were. A tab stays. The
// bytes are UTF-8, whose characters beyond ASCII hold no byte below 0x80.
std::string PictureControls(std::string_view Line) {
  std::string out;
  out.reserve(Line.size());
  for (const char c : Line) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 0x20 && b != 0x7F) || b == '\t') {
      out += c;
      continue;
    }
    const unsigned picture = b == 0x7F ? 0x2421 : 0x2400 + b;
    out += static_cast<char>(0xE0 | (picture >> 12));
    out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (picture & 0x3F));
  }
  return out;
}

}  // namespace

bool IsBareName(std::string_view Name) {
  if (Name.empty() || Name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string GetXmlAttribute(std::string_view Line, std::string_view Name) {
  if (Name.empty()) return {};
  size_t at = Line.find(Name);
  if (at == std::string_view::npos) return {};
  at = Line.find('=', at + Name.size());
  if (at == std::string_view::npos) return {};
  at = Line.find('"', at);
  if (at == std::string_view::npos) return {};
  const size_t end = Line.find('"', at + 1);
  return std::string(Line.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
}

std::string SetXmlAttribute(std::string_view Line, std::string_view Name, std::string_view Value) {
  if (Name.empty()) return std::string(Line);
  size_t at = Line.find(Name);
  if (at == std::string_view::npos) return std::string(Line);
  at = Line.find('=', at + Name.size());
  if (at != std::string_view::npos) at = Line.find('"', at);
  if (at == std::string_view::npos) return std::string(Line);
  const size_t end = Line.find('"', at + 1);
  std::string out(Line.substr(0, at + 1));
  out += Value;
  if (end != std::string_view::npos) out += Line.substr(end);
  return out;
}

std::string EscapeBetween(std::string_view Line, std::string_view StartMarker, std::string_view EndMarker) {
  if (StartMarker.empty() || EndMarker.empty()) return std::string(Line);
  const size_t start = Line.find(StartMarker);
  if (start == std::string_view::npos) return std::string(Line);
  const size_t from = start + StartMarker.size();
  const size_t end = Line.find(EndMarker, from);
  if (end == std::string_view::npos) return std::string(Line);
  const std::string part(Line.substr(from, end - from));
  const std::string escaped = rtl::XmlEscape(part);
  if (escaped == part) return std::string(Line);
  return std::string(Line.substr(0, from)) + escaped + std::string(Line.substr(end));
}

TChatHistory::TChatHistory(std::string Root, std::string StyleSheet, int64_t ApplicationHandle)
    : root_(std::move(Root)), style_sheet_(std::move(StyleSheet)), handle_(ApplicationHandle) {}

std::string TChatHistory::FileOf(int32_t OwnId, std::string_view OwnName, int32_t PeerId,
                                 std::string_view PeerName) const {
  if (!IsBareName(OwnName) || !IsBareName(PeerName)) return {};
  return root_ + "/" + rtl::GbkToUtf8(OwnName) + rtl::IntToStr(OwnId) + "/" + rtl::GbkToUtf8(PeerName) +
         rtl::IntToStr(PeerId) + ".xml";
}

bool TChatHistory::Append(int32_t OwnId, std::string_view OwnName, int32_t PeerId, std::string_view PeerName,
                          std::string_view FromName, std::string_view ToName, std::string_view Text,
                          std::string_view Rtf) {
  const std::string file = FileOf(OwnId, OwnName, PeerId, PeerName);
  if (file.empty()) return false;
  if (FolderOf(OwnId, OwnName).empty()) return false;
  CopyStyleSheetFor(file);

  std::string bytes;
  std::vector<std::string> lines;
  if (rtl::ReadFileBytes(file, bytes)) {
    lines = SplitLines(bytes);
    if (lines.size() < 4 || lines.back() != kEnd) {
      // Not a log this program finished: keep it for the user, start anew.
      rtl::RenameFile(file, file + ".bak");
      lines.clear();
    }
  }
  if (lines.empty()) lines = NewLog();

  std::string& head = lines[2];
  int64_t session = rtl::StrToInt64Def(GetXmlAttribute(head, "LastSessionID"), 0);
  if (rtl::StrToInt64Def(GetXmlAttribute(head, "ApplicationHandle"), 0) != handle_) {
    ++session;
    head = SetXmlAttribute(head, "ApplicationHandle", rtl::IntToStr(handle_));
    head = SetXmlAttribute(head, "LastSessionID", rtl::IntToStr(session));
  }

  const std::string text =
      Rtf.empty() ? std::string(Text) : rtl::ReplaceAll(RtfCodec::PlainText(RtfCodec::Read(Rtf)), "\r\n", "");
  const rtl::TDateTime now = Now();
  const std::string message = "<Message Date=\"" + rtl::DateToStr(now) + "\" Time=\"" + rtl::TimeToStr(now) +
                              "\" DateTime=\"" + rtl::DateTimeToStr(now) + "\" SessionID=\"" +
                              rtl::IntToStr(session) + "\"><From><User FriendlyName=\"" +
                              rtl::XmlEscape(FromName) + "\"/></From><To><User FriendlyName=\"" +
                              rtl::XmlEscape(ToName) + "\"/></To><Text>" + rtl::XmlEscape(text) +
                              "</Text></Message>";
  lines.back() = PictureControls(rtl::GbkToUtf8(message));
  lines.push_back(kEnd);
  return WriteLines(file, lines);
}

std::string TChatHistory::FolderOf(int32_t UserId, std::string_view UserName) const {
  if (!IsBareName(UserName)) return {};
  const std::string folder = root_ + "/" + rtl::GbkToUtf8(UserName) + rtl::IntToStr(UserId) + "/";
  if (!rtl::DirectoryExists(folder) && !rtl::ForceDirectories(folder)) return {};
  return folder;
}

void TChatHistory::CopyStyleSheetFor(const std::string& File) const {
  const std::string sheet = rtl::ExtractFilePath(File) + "MessageLog.xsl";
  if (!rtl::FileExists(sheet)) rtl::CopyFile(style_sheet_, sheet, true);  // unstyled without it, still kept
}

bool TChatHistory::SaveSelfContent(int32_t UserId, std::string_view UserName, std::string_view Text) const {
  const std::string folder = FolderOf(UserId, UserName);
  return !folder.empty() && rtl::ReplaceFileBytes(folder + kSelfContent, std::string(Text) + "\r\n");
}

std::string TChatHistory::LoadSelfContent(int32_t UserId, std::string_view UserName) const {
  const std::string folder = FolderOf(UserId, UserName);
  std::string bytes;
  if (folder.empty() || !rtl::ReadFileBytes(folder + kSelfContent, bytes)) return {};
  std::string text;
  for (const auto& line : SplitLines(bytes)) text += line + "\r\n";
  if (!text.empty()) text.resize(text.size() - 2);
  return text;
}

bool TChatHistory::RepairForShow(const std::string& File) {
  std::string bytes;
  if (!rtl::ReadFileBytes(File, bytes)) return false;
  std::vector<std::string> lines = SplitLines(bytes);
  bool changed = false;
  for (size_t i = 3; lines.size() >= 5 && i + 1 < lines.size(); ++i) {
    std::string line = EscapeBetween(lines[i], "<From><User FriendlyName=\"", "\"/></From><To>");
    line = EscapeBetween(line, "</From><To><User FriendlyName=\"", "\"/></To>");
    line = PictureControls(EscapeBetween(line, "\"/></To><Text>", "</Text></Message>"));
    if (line != lines[i]) lines[i] = std::move(line), changed = true;
  }
  return !changed || WriteLines(File, lines);
}

int64_t DrawApplicationHandle() {
  std::random_device seed;
  std::uniform_int_distribution<int64_t> draw(1, std::numeric_limits<int32_t>::max());
  return draw(seed);
}

TChatHistory ProgramChatHistory(const std::string& ProgramFolder, const std::string& DataFolder) {
  return TChatHistory(DataFolder + "User", ProgramFolder + "lib/MessageLog.xsl", DrawApplicationHandle());
}

}  // namespace vizu

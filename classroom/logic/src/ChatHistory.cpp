/*
 * Keeps chat conversations as XML log files, one for each pair of user and peer, and a small text
 * file for each user beside them. A message reaches its log either at once on the caller's thread
 * or later on a writer thread that takes requests in order; both ways meet in Write. Write first
 * tries to put the message over the closing line of a log this run has already opened a session
 * in, and otherwise reads, changes and replaces the whole file. The session number and the handle
 * of the run are kept in the log's third line, so the file itself tells which way applies.
 */
#include "classlogic/ChatHistory.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <random>
#include <vector>

#include "classlogic/RtfCodec.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// The closing line also marks a finished log: Write and AppendInPlace go on with a file when it
// ends in exactly this.
const char kEnd[] = "</Log>";
const char kSelfContent[] = "SelfContent.mivo";

// The head is line index 2 and the closing line index 3, positions Write and SessionOfThisRun
// count on. Handle 0 and last session 0 make the first message of a run with another handle open
// session 1.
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
  return rtl::ReplaceFileBytes(path, out, 0600);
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
    // A bell, 0x07, becomes U+2407 and goes out as the three UTF-8 bytes E2 90 87; DEL becomes E2
    // 90 A1.
    const unsigned picture = b == 0x7F ? 0x2421 : 0x2400 + b;
    out += static_cast<char>(0xE0 | (picture >> 12));
    out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (picture & 0x3F));
  }
  return out;
}

}  // namespace

// The name becomes one part of a path below root_, so a separator or ".." would lead out of the
// user's folder. FileOf and FolderOf answer a refused name with an empty path, and nothing is read
// or written then.
bool IsBareName(std::string_view Name) {
  if (Name.empty() || Name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// A plain text search, not a parser: it takes the first place Name occurs, then the next '=' and
// the next quoted text. Asking for "SessionID" in the log's head would therefore hit
// "FirstSessionID". The value comes back as it stands, with no entities decoded, and without a
// closing quote it runs to the end of the line.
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

// Finds its place as GetXmlAttribute does and returns the line unchanged when there is none. Value
// goes in unescaped, so a caller must pass text without quotes or markup; Write passes decimal
// numbers.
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

// Works on the first StartMarker and the first EndMarker after it; if either is missing the line
// comes back as it was. The markers themselves are never escaped.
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

// With root "R", user ann 5 and peer bob 7 the file is "R/ann5/bob7.xml". The ids keep people of
// the same name apart. Names come in as GBK and the path is UTF-8.
std::string TChatHistory::FileOf(int32_t OwnId, std::string_view OwnName, int32_t PeerId,
                                 std::string_view PeerName) const {
  if (!IsBareName(OwnName) || !IsBareName(PeerName)) return {};
  return root_ + "/" + rtl::GbkToUtf8(OwnName) + rtl::IntToStr(OwnId) + "/" + rtl::GbkToUtf8(PeerName) +
         rtl::IntToStr(PeerId) + ".xml";
}

// One thread that writes the messages asked for, one after another; it ends once
// they are all written.
class TChatHistory::TWriter {
 public:
  TWriter() : thread_([this] { Run(); }) {}
  // Messages already posted are still written: stop_ ends Run once the queue is empty, and join
  // waits for that.
  ~TWriter() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }
  // An empty queue is not enough: the job being written has already left it, and busy_ stands for
  // that one.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      // The wait ends on a stop or on work, so an empty queue here means a stop with nothing left
      // to write.
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      // The job runs without the lock, so Post does not wait for the disk.
      lock.unlock();
      job();
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false, stop_ = false;
  // Declared last, so the mutex, the conditions, the queue and the flags exist before Run starts
  // to use them.
  std::thread thread_;
};

// The time is taken here, so the message carries the moment it was asked for, not the moment it is
// written. The strings are taken by value because the job outlives the call. The caller learns of
// no failure; it goes to the program log. No lock guards the making of writer_, so two threads
// must not call this on one object at once.
void TChatHistory::AppendLater(int32_t OwnId, std::string OwnName, int32_t PeerId, std::string PeerName,
                               std::string FromName, std::string ToName, std::string Text, std::string Rtf) {
  if (!writer_) writer_ = std::make_shared<TWriter>();
  // The writer's own copy of where the files are: this object may be moved meanwhile.
  writer_->Post([files = TChatHistory(root_, style_sheet_, handle_), now = Now(), OwnId, OwnName = std::move(OwnName),
                 PeerId, PeerName = std::move(PeerName), FromName = std::move(FromName), ToName = std::move(ToName),
                 Text = std::move(Text), Rtf = std::move(Rtf)] {
    // Write, not Append, which drains the queue first: a job that waited for its own queue would
    // never end. The copy in files has no writer_ of its own either.
    if (!files.Write(now, OwnId, OwnName, PeerId, PeerName, FromName, ToName, Text, Rtf))
      rtl::Log("Chat history: a message could not be kept Err");
  });
}

// Needed before a log is read or repaired elsewhere, since RepairForShow does not wait for queued
// messages itself.
void TChatHistory::Drain() const {
  if (writer_) writer_->Drain();
}

bool TChatHistory::Append(int32_t OwnId, std::string_view OwnName, int32_t PeerId, std::string_view PeerName,
                          std::string_view FromName, std::string_view ToName, std::string_view Text,
                          std::string_view Rtf) {
  Drain();  // after the messages asked for before
  return Write(Now(), OwnId, OwnName, PeerId, PeerName, FromName, ToName, Text, Rtf);
}

// Runs on the caller's thread or on the writer's, and works on nothing but its arguments, the
// object's fixed settings and the files. It returns false when a name is refused, the folder
// cannot be made or the log cannot be written.
bool TChatHistory::Write(rtl::TDateTime now, int32_t OwnId, std::string_view OwnName, int32_t PeerId,
                         std::string_view PeerName, std::string_view FromName, std::string_view ToName,
                         std::string_view Text, std::string_view Rtf) const {
  const std::string file = FileOf(OwnId, OwnName, PeerId, PeerName);
  if (file.empty()) return false;
  // Called for its side effect: it makes the folder that the style sheet and the log go into.
  if (FolderOf(OwnId, OwnName).empty()) return false;
  CopyStyleSheetFor(file);

  // Rtf wins over Text when both are given. Its line breaks are taken out because a message must
  // stay on one line of the log.
  const std::string text =
      Rtf.empty() ? std::string(Text) : rtl::ReplaceAll(RtfCodec::PlainText(RtfCodec::Read(Rtf)), "\r\n", "");
  // The session is a parameter because the two ways of writing find it differently: one reads it
  // from the file, the other may have to raise it first.
  auto messageOf = [&](int64_t session) {
    const std::string message = "<Message Date=\"" + rtl::DateToStr(now) + "\" Time=\"" + rtl::TimeToStr(now) +
                                "\" DateTime=\"" + rtl::DateTimeToStr(now) + "\" SessionID=\"" +
                                rtl::IntToStr(session) + "\"><From><User FriendlyName=\"" +
                                rtl::XmlEscape(FromName) + "\"/></From><To><User FriendlyName=\"" +
                                rtl::XmlEscape(ToName) + "\"/></To><Text>" + rtl::XmlEscape(text) +
                                "</Text></Message>";
    // The pictures are UTF-8 bytes, so they must be put in after the conversion; before it they
    // would be read as GBK.
    return PictureControls(rtl::GbkToUtf8(message));
  };
  // Within a session a message goes in place of the closing line, which follows it
  // again: a line costs the same however long the conversation is.
  if (const int64_t session = SessionOfThisRun(file); session > 0 && AppendInPlace(file, messageOf(session)))
    return true;

  // Reached when the log is new, was last written by another run, or could not be extended in
  // place.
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

  // This refers into lines, so it must not be used after the push_back below, which may move the
  // strings.
  std::string& head = lines[2];
  int64_t session = rtl::StrToInt64Def(GetXmlAttribute(head, "LastSessionID"), 0);
  // Another handle means another run, which opens a session: a log left at session 4 goes on with
  // 5. Both attributes are stored, so the next message of this run finds its own handle and can be
  // added in place.
  if (rtl::StrToInt64Def(GetXmlAttribute(head, "ApplicationHandle"), 0) != handle_) {
    ++session;
    head = SetXmlAttribute(head, "ApplicationHandle", rtl::IntToStr(handle_));
    head = SetXmlAttribute(head, "LastSessionID", rtl::IntToStr(session));
  }

  // The message takes the place of the closing line, which is then added again behind it.
  lines.back() = messageOf(session);
  lines.push_back(kEnd);
  return WriteLines(file, lines);
}

// Answers 0 when the file cannot be opened, its head is not found in the first kHeadBytes, or the
// head belongs to another run. Write takes 0 as the sign to go through the whole file.
int64_t TChatHistory::SessionOfThisRun(const std::string& File) const {
  // The head is the third line, near the start: only the start is read.
  auto f = rtl::TFileStream::TryOpen(File, rtl::TFileMode::OpenRead);
  if (!f) return 0;
  std::string start(kHeadBytes, '\0');
  // A failed read may answer below zero; it is taken as nothing read, which leaves too few lines.
  start.resize(static_cast<size_t>(std::max<int64_t>(f->Read(start.data(), kHeadBytes), 0)));
  const std::vector<std::string> lines = SplitLines(start);
  // The last piece may be cut off by the buffer's end. A fourth piece shows that the third line,
  // the head, was read whole.
  if (lines.size() < 4) return 0;
  if (rtl::StrToInt64Def(GetXmlAttribute(lines[2], "ApplicationHandle"), 0) != handle_) return 0;
  return rtl::StrToInt64Def(GetXmlAttribute(lines[2], "LastSessionID"), 0);
}

// Changes nothing unless the file ends in exactly the closing line and its CR LF, 8 bytes. In a
// file of 500 bytes these are read at 492, and the message with a new closing line is written from
// there.
bool TChatHistory::AppendInPlace(const std::string& File, const std::string& Line) const {
  auto f = rtl::TFileStream::TryOpen(File, rtl::TFileMode::OpenReadWrite);
  if (!f) return false;
  const std::string end = std::string(kEnd) + "\r\n";
  const int64_t at = f->Size() - static_cast<int64_t>(end.size());
  std::string tail(end.size(), '\0');
  if (at <= 0 || f->ReadFrom(at, tail.data(), static_cast<int64_t>(tail.size())) != static_cast<int64_t>(tail.size()) ||
      tail != end)
    return false;
  // Cut short by a stop halfway, the file no longer ends in "</Log>": the next line
  // keeps it as .bak for the learner and starts anew, as for any unfinished log.
  const std::string added = Line + "\r\n" + end;
  // Back to the start of the old closing line, which the message overwrites. What is written is
  // longer than what it covers, so nothing old remains behind it.
  f->SetPosition(at);
  return f->Write(added.data(), static_cast<int64_t>(added.size())) == static_cast<int64_t>(added.size());
}

// Makes the folder if it is missing, even when the caller wants to read. The path ends in a slash,
// so callers add the file name directly; it is empty when the name is refused or the folder cannot
// be made.
std::string TChatHistory::FolderOf(int32_t UserId, std::string_view UserName) const {
  if (!IsBareName(UserName)) return {};
  const std::string folder = root_ + "/" + rtl::GbkToUtf8(UserName) + rtl::IntToStr(UserId) + "/";
  if (!rtl::DirectoryExists(folder) && !rtl::ForceDirectories(folder)) return {};
  return folder;
}

// The log names its style sheet without a path, so the sheet must lie beside it. A sheet already
// there is left as it is, even if the program's own has changed.
void TChatHistory::CopyStyleSheetFor(const std::string& File) const {
  const std::string sheet = rtl::ExtractFilePath(File) + "MessageLog.xsl";
  if (!rtl::FileExists(sheet)) rtl::CopyFile(style_sheet_, sheet, true);  // unstyled without it, still kept
}

bool TChatHistory::SaveSelfContent(int32_t UserId, std::string_view UserName, std::string_view Text) const {
  const std::string folder = FolderOf(UserId, UserName);
  return !folder.empty() && rtl::ReplaceFileBytes(folder + kSelfContent, std::string(Text) + "\r\n", 0600);
}

std::string TChatHistory::LoadSelfContent(int32_t UserId, std::string_view UserName) const {
  const std::string folder = FolderOf(UserId, UserName);
  std::string bytes;
  if (folder.empty() || !rtl::ReadFileBytes(folder + kSelfContent, bytes)) return {};
  std::string text;
  for (const auto& line : SplitLines(bytes)) text += line + "\r\n";
  // Takes off the line end that SaveSelfContent added: "a", CR LF, "b" comes back without a break
  // at its end.
  if (!text.empty()) text.resize(text.size() - 2);
  return text;
}

// True means the file can be shown, also when nothing had to be changed; false means it could not
// be read or written back.
bool TChatHistory::RepairForShow(const std::string& File) {
  std::string bytes;
  if (!rtl::ReadFileBytes(File, bytes)) return false;
  std::vector<std::string> lines = SplitLines(bytes);
  bool changed = false;
  // The three head lines and the closing line are left alone, so a log needs at least five lines
  // to hold a message.
  for (size_t i = 3; lines.size() >= 5 && i + 1 < lines.size(); ++i) {
    // The markers take in the tags around the name, so a quote within the name is not mistaken for
    // its end.
    std::string line = EscapeBetween(lines[i], "<From><User FriendlyName=\"", "\"/></From><To>");
    line = EscapeBetween(line, "</From><To><User FriendlyName=\"", "\"/></To>");
    line = PictureControls(EscapeBetween(line, "\"/></To><Text>", "</Text></Message>"));
    if (line != lines[i]) lines[i] = std::move(line), changed = true;
  }
  return !changed || WriteLines(File, lines);
}

// Never 0, which is the handle in a new log's head and the value read from a head without one: a
// run with 0 would not open a session there.
int64_t DrawApplicationHandle() {
  std::random_device seed;
  std::uniform_int_distribution<int64_t> draw(1, std::numeric_limits<int32_t>::max());
  return draw(seed);
}

// DataFolder and ProgramFolder must end in a separator, since the names are added directly. Each
// call draws a new handle, so a second object made in the same run opens new sessions.
TChatHistory ProgramChatHistory(const std::string& ProgramFolder, const std::string& DataFolder) {
  return TChatHistory(DataFolder + "User", ProgramFolder + "lib/MessageLog.xsl", DrawApplicationHandle());
}

}  // namespace vizu

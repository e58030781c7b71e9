/*
 * Saves a course page and the pages it links to into a folder, with references turned to the local
 * copies. SavePagesOffline starts a recursion through SavePage: LoadPage gets a page's lines,
 * MapEmbeddedFiles fetches files from the configured hosts, and FollowLink saves linked pages or
 * recordings and rewrites the link. The lists of saved pages and mapped references are shared by
 * the whole run, which stops pages that link to each other from looping, and are cleared at its
 * end. MakeArchiveTextPlain works separately on one archive file, decoding its quoted-printable
 * text parts.
 */
#include "classlogic/OfflinePages.h"

#include "foundation/BlockingTransfers.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr size_t kMaxRef = 500;
constexpr int kDownloadAttempts = 4;

int IndexOfText(const std::vector<std::string>& List, const std::string& S) {
  for (size_t i = 0; i < List.size(); ++i)
    if (rtl::SameText(List[i], S)) return static_cast<int>(i);
  return -1;
}

// Every occurrence of From, found ignoring letter case, becomes To.
std::string ReplaceAllText(const std::string& S, const std::string& From, const std::string& To) {
  if (From.empty()) return S;
  // The search runs on lower-case copies and the text is cut from the original, so lower-casing
  // must not change byte positions.
  const std::string lower = rtl::LowerCase(S), lowerFrom = rtl::LowerCase(From);
  std::string out;
  size_t at = 0;
  // The search resumes after the hit in the source text, so a To that contains From is not
  // replaced again.
  for (size_t hit; (hit = lower.find(lowerFrom, at)) != std::string::npos; at = hit + From.size())
    out += S.substr(at, hit - at) + To;
  return out + S.substr(at);
}

// The reference cut right after the first of each file type, searched in turn.
std::string CutAfterFileType(std::string Ref) {
  // The order of types matters less than the repeated cut: "a.mp3?b.jpg" is kept whole by ".jpg"
  // and then becomes "a.mp3". The 4 below is the length of each type.
  for (const char* ext : {".jpg", ".png", ".gif", ".mp3"}) {
    const size_t at = rtl::LowerCase(Ref).find(ext);
    if (at != std::string::npos) Ref.resize(at + 4);
  }
  return Ref;
}

std::vector<std::string> ReadLines(const std::string& FileName) {
  rtl::TStringList list;
  list.LoadFromFile(FileName);
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Quoted-printable body lines back to their text: soft breaks joined, =XX decoded.
std::string DecodeQuotedPrintable(const std::vector<std::string>& Lines) {
  std::string out;
  for (const std::string& line : Lines) {
    // A '=' at the end of a line is a soft break: it is dropped and no line end is written, so the
    // next line joins on.
    const bool soft = !line.empty() && line.back() == '=';
    const size_t end = soft ? line.size() - 1 : line.size();
    for (size_t i = 0; i < end; ++i) {
      // Both digits must lie inside the line. "=3D" gives 3 * 16 + 13 = 61, the '=' sign itself; a
      // '=' without two hex digits after it stays as it is.
      const int hi = line[i] == '=' && i + 2 < end ? HexDigit(line[i + 1]) : -1;
      const int lo = hi >= 0 ? HexDigit(line[i + 2]) : -1;
      if (lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
      } else {
        out += line[i];
      }
    }
    if (!soft) out += "\r\n";
  }
  return out;
}

// The boundary parameter of the archive's top header ("" when none).
std::string ArchiveBoundary(const std::vector<std::string>& Lines) {
  for (const std::string& line : Lines) {
    // The first empty line ends the top header, so a boundary named further down is not taken.
    if (line.empty()) break;
    const size_t at = rtl::LowerCase(line).find("boundary=");
    if (at == std::string::npos) continue;
    std::string b = rtl::Trim(line.substr(at + 9));
    // Takes what stands between the quotes; without a closing quote the rest of the line is used.
    if (!b.empty() && b.front() == '"') b = b.substr(1, b.find('"', 1) - 1);
    return b;
  }
  return {};
}

}  // namespace

// Returns false for a file without lines or when writing fails. A file without a boundary is left
// untouched and counts as done.
bool MakeArchiveTextPlain(const std::string& FileName) {
  std::vector<std::string> lines = ReadLines(FileName);
  if (lines.empty()) return false;
  const std::string boundary = ArchiveBoundary(lines);
  if (boundary.empty()) return true;
  const std::string delimiter = "--" + boundary;
  // This is a prefix test, so the closing delimiter, which has two more dashes, also matches.
  auto atDelimiter = [&](size_t i) { return rtl::StartsText(delimiter, lines[i]); };
  std::string out;
  size_t i = 0;
  for (; i < lines.size() && !atDelimiter(i); ++i) out += lines[i] + "\r\n";
  while (i < lines.size()) {
    out += lines[i++] + "\r\n";
    std::vector<std::string> head, body;
    for (; i < lines.size() && !lines[i].empty(); ++i) head.push_back(lines[i]);
    // The empty line after the part's header goes into the body, so it is written back and still
    // separates the two.
    for (; i < lines.size() && !atDelimiter(i); ++i) body.push_back(lines[i]);
    bool text = false;
    int quoted = -1;
    for (size_t h = 0; h < head.size(); ++h) {
      const std::string lower = rtl::LowerCase(head[h]);
      text = text || rtl::StartsText("content-type: text/", lower);
      if (rtl::StartsText("content-transfer-encoding:", lower) && lower.find("quoted-printable") != std::string::npos)
        quoted = static_cast<int>(h);
    }
    // Other parts, such as encoded images, pass through unchanged. A decoded part also gets a new
    // encoding header, or a reader would decode its text a second time.
    const bool decode = text && quoted >= 0;
    if (decode) head[static_cast<size_t>(quoted)] = "Content-Transfer-Encoding: 8bit";
    for (const std::string& line : head) out += line + "\r\n";
    if (decode) {
      out += DecodeQuotedPrintable(body);
    } else {
      for (const std::string& line : body) out += line + "\r\n";
    }
  }
  return rtl::WriteFileBytes(FileName, out);
}

bool TOfflinePageSaver::SavePagesOffline(const std::string& Url, const std::string& Folder) {
  // Saving pumps window messages in LoadPage and between download attempts, so a second request
  // can arrive midway. The flag turns it away before it touches the shared lists.
  if (busy_) return false;
  busy_ = true;
  std::string base, name, link;
  SplitUrl(Url, base, name);
  // Folder is joined by plain concatenation here and below, so it must end with a path separator.
  rtl::ForceDirectories(Folder + "Files");
  SavePage(base, Folder, base, name, "index.mht", link);
  // The lists belong to one run. Clearing them also restarts the numbering of embedded files at 1.
  savedNames_.clear();
  savedAddresses_.clear();
  mappedRefs_.clear();
  mappedFiles_.clear();
  busy_ = false;
  ChiShowMessage("ok");
  return true;
}

TRecordCut TOfflinePageSaver::RecordCut(const std::string& Folder) const {
  TRecordCut cut;
  cut.Folder = Folder;
  cut.SiteBookPage = sites_.SiteBookPage;
  cut.VideoHost = sites_.VideoHost;
  cut.SavePage = saveArchive_;
  return cut;
}

// Link is set whichever way the call ends, including for a page saved earlier, so the caller can
// always put it into its line.
void TOfflinePageSaver::SavePage(const std::string& RootBase, const std::string& Folder,
                                 const std::string& BasePart, const std::string& NamePart,
                                 const std::string& LocalName, std::string& Link) {
  Link = WorkDirLink(LocalName);
  // A link without a base part is taken relative to the folder of the starting page.
  const std::string address = (BasePart.empty() ? RootBase : BasePart) + NamePart;
  const int known = IndexOfText(savedAddresses_, address);
  if (known >= 0) {
    Link = WorkDirLink(savedNames_[static_cast<size_t>(known)]);
    return;
  }
  // The page is noted before its links are followed: when page A links to B and B back to A, the
  // second visit to A ends at the check above.
  savedNames_.push_back(LocalName);
  savedAddresses_.push_back(address);

  std::string saveName = LocalName;
  std::vector<std::string> lines = LoadPage(address, Folder, saveName);
  if (saveName != LocalName) {
    Link = WorkDirLink(saveName);
    // The last entry is still this page's, because FollowLink, which may add others, has not run
    // yet.
    savedNames_.back() = saveName;
  }
  for (std::string& line : lines) {
    if (rtl::StartsText("content-location: ", line)) {
      line.clear();
      continue;
    }
    MapEmbeddedFiles(Folder, line);
    FollowLink(RootBase, Folder, BasePart, line);
  }
  rtl::TStringList out;
  for (const std::string& line : lines) out.Add(line);
  out.SaveToFile(Folder + saveName);
}

std::vector<std::string> TOfflinePageSaver::LoadPage(const std::string& Address, const std::string& Folder,
                                                     std::string& SaveName) {
  // SaveName goes in as the archive's name and is changed if a page saved by hand takes its place,
  // which SavePage then uses for links and output.
  saveArchive_(Address, Folder + SaveName);
  std::vector<std::string> lines = ReadLines(Folder + SaveName);
  rtl::ProcessMessages();
  for (const std::string& line : lines) {
    const std::string lower = rtl::LowerCase(line);
    if (lower.find(".mp3") == std::string::npos || lower.find("http://") == std::string::npos) continue;
    // The archive leaves MP3 audio out: the user saves the complete page from the
    // browser under the name shown. Only a web page is handed to the desktop.
    if (!IsWebUrl(Address)) break;
    const std::string byHand = rtl::ChangeFileExt(SaveName, ".htm");
    // Repeats until the file is there or the user cancels, opening the page again on each turn. A
    // file already present needs no prompt.
    while (!rtl::FileExists(Folder + byHand)) {
      if (openUrl_) openUrl_(Address);
      std::string shown = Folder + byHand;
      // A user who cancels keeps the archive as it is, without the audio.
      if (!rtl::Services().InputBox(rtl::Gbk("保存全部页面"), rtl::Gbk("保存文件名"), shown)) return lines;
    }
    SaveName = byHand;
    return ReadLines(Folder + byHand);
  }
  return lines;
}

// Each pass maps one reference and replaces it throughout the line, so the next pass finds a
// different one. The work ends when no configured host is left in the line or a reference has no
// usable file type.
void TOfflinePageSaver::MapEmbeddedFiles(const std::string& Folder, std::string& Line) {
  std::vector<std::string> prefixes;
  for (const std::string* host : {&sites_.ImageHost, &sites_.UserFileHost1, &sites_.UserFileHost2})
    if (!host->empty()) prefixes.push_back("http://" + rtl::LowerCase(*host) + "/");
  for (;;) {
    const std::string lower = rtl::LowerCase(Line);
    size_t p = std::string::npos;
    // The first configured host found in the line wins, even if another host appears further left.
    for (const std::string& prefix : prefixes)
      if ((p = lower.find(prefix)) != std::string::npos) break;
    if (p == std::string::npos) return;
    const std::string ref = CutAfterFileType(Line.substr(p, kMaxRef));
    std::string localFile;
    const int known = IndexOfText(mappedRefs_, ref);
    if (known >= 0) {
      localFile = mappedFiles_[static_cast<size_t>(known)];
    } else {
      const std::string ext = rtl::ExtractFileExt(ref);
      // A '/' in the extension means the last dot belongs to an earlier part, such as the host
      // name, so the reference names no file type.
      if (ext.find('/') != std::string::npos || ext.empty()) return;
      // Numbers follow the count of mapped references: the first file might be "Files/1.jpg", the
      // next "Files/2.png".
      localFile = "Files/" + std::to_string(mappedRefs_.size() + 1) + ext;
      // "=20" in the reference becomes "%20" for the request. The reference itself stays as
      // written, since it must still match the text in the line.
      const std::string source = EscapeUrlKeepPath(rtl::ReplaceAll(ref, "=", "%"));
      // The file's presence is the test of success, so an attempt that leaves no file is repeated,
      // up to the limit.
      for (int attempt = 0; attempt < kDownloadAttempts && !rtl::FileExists(Folder + localFile); ++attempt) {
        if (attempt > 0) rtl::ProcessMessages();
        try {
          HttpGetToFile(source, Folder + localFile);
        } catch (const rtl::EFileError&) {
          break;  // the folder cannot take it: the user is shown what to fetch
        }
      }
      // Shown so that the user can fetch it by hand; the page points at it anyway.
      if (!rtl::FileExists(Folder + localFile)) {
        std::string shown = source;
        rtl::Services().InputBox("", localFile, shown);
      }
      // Noted even when the download failed, so the user is asked about one reference once per
      // run.
      mappedRefs_.push_back(ref);
      mappedFiles_.push_back(localFile);
    }
    Line = rtl::ReplaceAll(Line, ref, localFile);
  }
}

void TOfflinePageSaver::FollowLink(const std::string& RootBase, const std::string& Folder,
                                   const std::string& BasePart, std::string& Line) {
  // Follows the first href in the line. The 6 below is the length of the text searched for.
  const size_t href = rtl::LowerCase(Line).find("href=\"");
  if (href == std::string::npos) return;
  const size_t from = href + 6;
  const size_t quote = Line.find('"', from);
  const std::string target = Line.substr(from, quote == std::string::npos ? std::string::npos : quote - from);
  if (target.empty()) return;
  for (const char* kept : {"cid:", "javascript:", "#"})
    if (rtl::StartsText(kept, target)) return;
  std::string base, name, link;
  SplitUrl(target, base, name);
  if (!rtl::StartsText("mivo://", target)) {
    // Only the pages of the same folder belong to the course.
    if (!base.empty() && base != BasePart && (!BasePart.empty() || base != RootBase)) return;
    const std::string localName = FlattenUrl(name, sites_.VideoHost) + ".mht";
    SavePage(RootBase, Folder, base, name, localName, link);
    Line = ReplaceAllText(Line, target, link);
    // A task page has a companion video page with the same query. It is saved under a matching
    // name, while the line keeps pointing to the task page.
    if (rtl::LowerCase(target).find("task.aspx?") != std::string::npos) {
      std::string videoLink;
      SavePage(RootBase, Folder, base, ReplaceAllText(name, "task.aspx?", "taskvideo.aspx?"),
               rtl::ReplaceAll(localName, "task_aspx_", "taskvideo_aspx_"), videoLink);
    }
    return;
  }
  if (rtl::LowerCase(target).find("recordid=") == std::string::npos) return;
  GetRecordLink(Folder, target, name, link, sites_.UserService, RecordCut(Folder));
  // An empty link means there is no local recording to point to, so the original address stays.
  if (!link.empty()) Line = ReplaceAllText(Line, target, link);
}

}  // namespace vizu

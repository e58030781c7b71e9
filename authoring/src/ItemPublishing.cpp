// Item and word publishing. The registration is a request nobody answers, so an
// item is registered only once what it links to has been uploaded.
#include "authoring_tools/ItemPublishing.h"

#include <cstring>
#include <set>

#include "authoring_tools/Publishing.h"
#include "book/BookListFile.h"
#include "book/SentenceText.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// Looks at the first byte alone, so "Apple" passes as readily as "A"; empty text does not pass.
bool StartsWithChoice(const std::string& text) {
  return !text.empty() && (text[0] == '0' || (text[0] >= 'A' && text[0] <= 'E'));
}

// Gives the number ItemAnswerString writes behind an answer. The text matters for kinds -12 to -8
// alone: kind -9 with "B" gives 7, with "dog" 8. A kind no case names gives 8 too.
int32_t AnswerCode(const TItemQuestion& q) {
  if (q.Kind == 0) return 2;
  if (q.Kind >= 1 && q.Kind <= 5) return 1;
  if (q.Kind >= -12 && q.Kind <= -8) return StartsWithChoice(q.Text) ? 7 : 8;
  switch (q.Kind) {
    case -4: return 6;
    case -3: return 4;
    case -2: return 5;
    case -1: return 3;
    default: return 8;
  }
}

// Ten rounds of a short sleep with the messages handled: the files just written
// settle before they are read again.
void ShortWait(int ms) {
  // The argument is one round's sleep, so ShortWait(200) takes about two seconds.
  for (int i = 0; i < 10; ++i) {
    rtl::Services().Sleep(ms);
    rtl::ProcessMessages();
  }
}

// The upload's address, the server's own folder turned into the host's address;
// empty when the upload failed.
std::string UploadItemFile(const std::string& path, const std::string& name, int32_t bookId) {
  rtl::TStringList reply;
  bool uploaded = false;
  try {
    uploaded = HttpUploadFile(BookListState().MediaMirrorRootUrl + "/Upload_HomeWorkFile.php", path, reply,
                              "List" + Id4(bookId), name);
  } catch (const std::exception& e) {
    // A thrown transfer error ends here: uploaded stays false and the caller sees an empty
    // address, the same as for a refused upload.
    rtl::LogError("UploadItemFile: " + std::string(e.what()));
  }
  // The address is the reply's first line, cut at a line break should the entry still hold one.
  const std::string line = reply.Empty() ? std::string() : reply[0].substr(0, reply[0].find_first_of("\r\n"));
  if (!uploaded || line.empty()) return {};
  // With this a reply of "/usr/local/apache2/htdocs/a.mp3" becomes the media root followed by
  // "/a.mp3".
  return rtl::ReplaceAll(line, "/usr/local/apache2/htdocs", BookListState().MediaMirrorRootUrl);
}

// Sends the request without waiting for its outcome. The answer string arrives with its texts
// already percent-encoded and is encoded once more here, so decoding the query once still leaves
// its inner encoding in place. A width of 550 or less is sent as 555.
void Register(int32_t bookId, int32_t unitId, int32_t number, int32_t numberN, int32_t typeId, const std::string& mp3,
              const std::string& item, const std::string& answer, int32_t height, int32_t width) {
  HttpGetAsync(BookListState().UserServiceRootUrl + "/Mivo_ForProduct/Update_Book_Items.asp?BookID=" +
                   std::to_string(bookId) + "&UnitID=" + std::to_string(unitId) + "&Number=" + std::to_string(number) +
                   "&Number_N=" + std::to_string(numberN) + "&TypeID=" + std::to_string(typeId) +
                   "&Link_mp3=" + rtl::PercentEncode(mp3) + "&Link_Mivo=" + rtl::PercentEncode(item) +
                   "&AnswerString=" + rtl::PercentEncode(answer) + "&Height=" + std::to_string(height) +
                   "&Width=" + std::to_string(width <= 550 ? 555 : width),
               "");
}

}  // namespace

// Seen types 4 and 5 map straight to 3 and 4. For seen type 6 the group's first question decides:
// the result is 2 where AnswerCode would give 1, 2, 5, 6 or 7 for the same text, otherwise 1. An
// empty group gives 1.
int32_t ItemTypeId(int32_t seenType, const std::vector<TItemQuestion>& group) {
  if (seenType == 4) return 3;
  if (seenType == 5) return 4;
  if (seenType != 6 || group.empty()) return 1;
  const TItemQuestion& first = group.front();
  if (first.Kind == 0 || (first.Kind >= 1 && first.Kind <= 5) || first.Kind == -4 || first.Kind == -2) return 2;
  if (first.Kind >= -12 && first.Kind <= -8) return StartsWithChoice(first.Text) ? 2 : 1;
  return 1;
}

// Joins the answers as text, underscore, code, parted by semicolons: kind 1 with "cat" and kind -9
// with "B" give "cat_1;B_7", if normalizing leaves the texts as they are.
std::string ItemAnswerString(const std::vector<TItemQuestion>& group) {
  std::string key;
  for (const TItemQuestion& q : group) {
    std::string text;
    NormalizeSentenceText(q.Text, text);
    // The code is judged on the normalized text, the same text that goes into the key.
    key += rtl::PercentEncode(text) + "_" + std::to_string(AnswerCode({q.Kind, text})) + ";";
  }
  if (!key.empty()) key.pop_back();
  return key;
}

// Overwrites the item file's first four bytes with the type, in the machine's byte order, and
// leaves the rest alone. A file shorter than that is refused.
bool StampItemType(const std::string& itemFile, int32_t typeId) {
  std::string bytes;
  if (!rtl::ReadFileBytes(itemFile, bytes) || bytes.size() < 4) return false;
  const uint32_t type = static_cast<uint32_t>(typeId);
  std::memcpy(bytes.data(), &type, 4);
  return rtl::ReplaceFileBytes(itemFile, bytes);
}

// Stamps the type, uploads the sound, uploads the item file and registers last. The first failure
// returns false before the registration, though a sound already uploaded is not withdrawn.
bool PublishBookItem(const TBookItem& item, const std::function<std::string(const std::string&, const std::string&)>& encodeMp3,
                     const TMemoLine& memo) {
  auto report = [&](const std::string& what) {
    if (memo) memo(what + " " + std::to_string(item.UnitId) + "--" + std::to_string(item.BookId) + " Err");
  };
  if (!rtl::FileExists(item.ItemFile)) {
    report("Item file missing");
    return false;
  }
  // Must come before the upload, so that the bytes sent carry this type. A file published under
  // several types is stamped anew for each.
  if (!StampItemType(item.ItemFile, item.TypeId)) {
    report("Item file not written");
    return false;
  }
  // Unit 12 with number 3 gives "File12_3"; with number 0, NumberN 7 and type 5 it gives
  // "File12_7_5".
  const std::string stem = "File" + std::to_string(item.UnitId) + "_" +
                           (item.Number != 0 ? std::to_string(item.Number)
                                             : std::to_string(item.NumberN) + "_" + std::to_string(item.TypeId));
  ShortWait(20);
  // Registered as the sound's link when the item has no wave file, which is no failure. Once a
  // wave file exists, a failed encoding or upload ends the publishing.
  std::string mp3Link = "Mp3err";
  if (!item.WaveFile.empty() && rtl::FileExists(item.WaveFile)) {
    ShortWait(200);
    const std::string mp3 = encodeMp3 ? encodeMp3(item.WaveFile, rtl::ChangeFileExt(item.WaveFile, ".mp3")) : "";
    ShortWait(200);
    mp3Link = mp3.empty() ? std::string() : UploadItemFile(mp3, stem + ".mp3", item.BookId);
    // The MP3 was made for the upload alone and goes whether or not that succeeded.
    if (!mp3.empty()) rtl::DeleteFile(mp3);
    if (mp3Link.empty()) {
      report("Mp3 upload failed");
      return false;
    }
  }
  ShortWait(20);
  const std::string itemLink = UploadItemFile(item.ItemFile, stem + ".mivo", item.BookId);
  if (itemLink.empty()) {
    report("Item upload failed");
    return false;
  }
  // A notice and nothing more: the item is still registered with the whole string.
  if (item.AnswerString.size() > 990 && memo)
    memo("AnswerString Too Long " + std::to_string(item.UnitId) + "--" + std::to_string(item.BookId));
  ShortWait(20);
  Register(item.BookId, item.UnitId, item.Number, item.NumberN, item.TypeId, mp3Link, itemLink, item.AnswerString,
           item.Height, item.Width);
  return true;
}

// Publishes one section as five items of types 4 to 8 and stops at the first failure. numberN is
// raised before each attempt: from 10, a full run uses 11 to 15 and leaves 15, and a failed item
// has used up its number.
bool PublishSectionItems(const std::string& mp3Package, const std::string& silentPackage,
                         const std::string& sentenceWave, int32_t sectionHeight, TBookItem base, int32_t& numberN,
                         const std::function<std::string(const std::string&, const std::string&)>& encodeMp3,
                         const TMemoLine& memo) {
  struct TEntry {
    int32_t Type;
    const std::string* File;
    const std::string* Wave;
    int32_t Height;
  };
  const std::string none;
  // For a section height of 400 the heights are 485, 485, 300, 705 and 485. Four entries share the
  // silent package, which works because they are published one after another, each stamping its
  // own type first.
  const TEntry entries[5] = {{4, &mp3Package, &none, sectionHeight + 85},
                             {5, &silentPackage, &none, sectionHeight + 85},
                             {6, &silentPackage, &sentenceWave, 300},
                             {7, &silentPackage, &none, sectionHeight + 305},
                             {8, &silentPackage, &none, sectionHeight + 85}};
  // With number 0 the uploaded names carry NumberN and the type, which keeps the five apart.
  base.Number = 0;
  for (const TEntry& e : entries) {
    WaitSeconds(1);
    base.TypeId = e.Type;
    base.ItemFile = *e.File;
    base.WaveFile = *e.Wave;
    base.Height = e.Height;
    base.NumberN = ++numberN;
    if (!PublishBookItem(base, encodeMp3, memo)) return false;
  }
  return true;
}

// Fetches the list's word file, reads its records and registers one item per unit, linked to that
// same file with the unit as ContentID. True means the requests were sent, not that they were
// accepted.
bool PublishWordList(int32_t listId, const TMemoLine& memo) {
  const std::string id4 = Id4(listId);
  const std::string url = BookListState().MediaMirrorRootUrl + "/Mivo_ForProduct/MivoWordFile/Word" + id4 + ".mivo";
  const std::string file = ProgramState().DataRoot() + "temp/Word" + id4 + ".mivo";
  rtl::ForceDirectories(ProgramState().DataRoot() + "temp");
  try {
    HttpGetToFile(url, file);
  } catch (const std::exception& e) {
    rtl::LogError("PublishWordList: " + std::string(e.what()));
  }
  WaitSeconds(10);
  std::string bytes;
  if (!rtl::ReadFileBytes(file, bytes)) return false;
  rtl::DeleteFile(file);
  // Copies the bytes out because a record may lie unaligned. It checks no bounds: the size tests
  // below have to come before the reads they cover.
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  if (bytes.size() < 12) return false;
  const int32_t count = i32(0), offset = i32(4), size = i32(8);
  // The header's three numbers are the record count and the place and size of the word text;
  // records of 28 bytes follow from byte 12. Sums are taken in 64 bits, since 100,000,000 records
  // would already overflow 32.
  if (count < 0 || offset < 0 || size < 0 || int64_t{offset} + size > static_cast<int64_t>(bytes.size()) ||
      12 + int64_t{count} * 28 > static_cast<int64_t>(bytes.size())) {
    if (memo) memo("Word" + id4 + ".mivo Err");
    return false;
  }
  rtl::TStringList words;
  words.SetText(std::string_view(bytes).substr(static_cast<size_t>(offset), static_cast<size_t>(size)));
  std::set<int32_t> done;
  // Runs from the last record back and takes a unit when first met: units 1, 1, 2, 1 are
  // registered as 1, then 2.
  for (int32_t r = count - 1; r >= 0; --r) {
    const int32_t unit = i32(12 + static_cast<size_t>(r) * 28);
    if (!done.insert(unit).second) continue;
    std::string key;
    // The unit's words are gathered in file order from wherever its records lie. A word index
    // outside the list is skipped, and a unit left without words is registered with an empty
    // answer.
    for (int32_t k = 0; k < count; ++k) {
      if (i32(12 + static_cast<size_t>(k) * 28) != unit) continue;
      const int32_t word = i32(16 + static_cast<size_t>(k) * 28);
      if (word >= 0 && word < words.Count()) key += rtl::PercentEncode(words[word]) + "_10;";
    }
    if (!key.empty()) key.pop_back();
    WaitSeconds(10);
    HttpGetAsync(BookListState().UserServiceRootUrl + "/Mivo_ForProduct/Update_Book_Items.asp?BookID=" +
                     std::to_string(listId) + "&UnitID=" + std::to_string(unit) +
                     "&Number=0&Number_N=5000&TypeID=9&Link_Mivo=" +
                     rtl::PercentEncode(url + "?ContentID=" + std::to_string(unit)) +
                     "&AnswerString=" + rtl::PercentEncode(key) + "&Height=400&Width=555",
                 "");
  }
  return true;
}

}  // namespace vizu

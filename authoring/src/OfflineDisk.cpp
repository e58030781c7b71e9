// Offline disks and one-lesson packages. Names from the lists and the books end up in
// paths, pages and scripts: they go through BareFileName, HTML escaping and the script
// escaping before they are used.
#include "authoring_tools/OfflineDisk.h"

#include <algorithm>

#include "authoring_tools/ClassDisk.h"
#include "authoring_tools/Publishing.h"
#include "book/BookListFile.h"
#include "book/ListNames.h"
#include "book/OperationRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// Decides whether a sentence goes into the one-lesson package. The extra bytes are read as an
// operation record: type 3 is left out whatever its section, section 0 is always kept, and a
// positive section needs a nonzero entry in SectionShown. A negative section, or one past the end
// of SectionShown, counts as hidden.
bool Included(const TLessonPackageSource& s, const TSentenceExtra& seen) {
  const TOperationRecord op{seen.Bytes.data()};
  if (op.Type() == 3) return false;
  const int section = op.Section();
  return section == 0 || (section > 0 && static_cast<size_t>(section) < s.SectionShown.size() &&
                          s.SectionShown[static_cast<size_t>(section)] != 0);
}

// Flags count only when the word is negative, and they are then the bits of its magnitude: -5 with
// mask 1 tests 5 & 1 and gives true, -4 gives false, and so does a plain 5. Widening to 64 bits
// before the negation keeps the lowest 32-bit value from overflowing.
bool Flagged(int32_t word, int32_t mask) { return word < 0 && (-int64_t{word} & mask) != 0; }

// Escapes for element text and for attributes in double quotes; a single quote passes through
// unchanged. Going byte by byte does not break GBK text, because the second byte of a GBK
// character is 0x40 or higher and all four escaped characters lie below that.
std::string HtmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string LessonPackagePath() { return ProgramState().DataRoot() + "Temp_Mivoa.mivo"; }

// Builds a book of one lesson from s, which stays unchanged. The steps depend on their order: the
// sentences are chosen first, then the pictures they and the kept exercise items use are marked,
// and only then are the unmarked pictures blanked.
TBookContent BuildLessonPackage(const TLessonPackageSource& s) {
  TBookContent book;
  // The package carries 512 zero bytes in place of the lesson's sound, and the entry's audio range
  // below is set to cover exactly these.
  book.Samples.assign(512, '\0');
  book.SpeedMarks = {0};
  book.Info = s.Info;
  TBookLesson lesson;
  lesson.Entry = s.Entry;
  lesson.Entry.AudioStart = 0;
  lesson.Entry.AudioLength = static_cast<int32_t>(book.Samples.size());
  lesson.Strings = s.Strings;
  lesson.Strings2 = s.Strings2;

  // A SEEN table that does not match the lesson's sentences is not trusted.
  const TSentenceExtra none{};
  const bool seenFits = s.SeenCount == static_cast<int32_t>(s.Sentences.size());
  std::vector<TSentenceExtra> seen;
  // lesson.Sentences and seen grow together, one entry each per kept sentence, so that index i
  // means the same sentence in both when the extras are written.
  for (size_t i = 0; i < s.Sentences.size(); ++i) {
    const TSentenceExtra& extra = seenFits && i < s.Seen.size() ? s.Seen[i] : none;
    if (!Included(s, extra)) continue;
    TSentenceRecord r = s.Sentences[i];
    // The starts follow the new position and not the old one: the first three kept sentences get
    // 48, 52 and 56, however many were skipped between them.
    r.Start = static_cast<int32_t>(48 + 4 * lesson.Sentences.size());
    r.Length = 0;
    lesson.Sentences.push_back(r);
    seen.push_back(extra);
  }
  if (lesson.Sentences.empty()) {
    TSentenceRecord empty{};
    empty.Start = 48;
    empty.EnglishTextIndex = static_cast<int16_t>(lesson.Strings.Add(""));
    lesson.Sentences.push_back(empty);
    seen.push_back(none);
  }

  std::vector<bool> keepPicture(s.Pictures.size(), false);
  // Picture numbers count from 1 and keepPicture from 0. Zero, negative and too large numbers are
  // ignored, so the callers below can pass them without a check of their own.
  auto keep = [&](int32_t number) {
    if (number >= 1 && static_cast<size_t>(number) <= keepPicture.size()) keepPicture[static_cast<size_t>(number - 1)] = true;
  };
  for (const TSentenceRecord& r : lesson.Sentences) keep(r.PictureNumber);
  for (int k = 1; k <= s.Entry.PageFlag; ++k) keep(k);
  // The last four pictures are kept too: of 10 pictures these are 7 to 10. With fewer than four
  // the loop starts at 1 and keeps them all, and with none it does not run.
  for (size_t k = keepPicture.size() >= 4 ? keepPicture.size() - 3 : 1; k <= keepPicture.size(); ++k)
    keep(static_cast<int32_t>(k));

  if (Flagged(s.Entry.Flags, 1)) {
    lesson.ExerciseHeader = s.ExerciseHeader;
    auto inRange = [&](int32_t top) { return top >= 0 && top <= s.ShownHeight; };
    // Leaving items out shifts the numbers of those after them. If only items 2 and 4 of four are
    // kept, itemNumber[2] becomes 1 and itemNumber[4] becomes 2. Slot 0 is unused because item
    // numbers start at 1.
    std::vector<int16_t> itemNumber(s.Items.size() + 1, 0);  // old number -> new
    std::vector<bool> wanted(s.Items.size() + 1, false);
    for (const TExerciseGroup& g : s.Groups) {
      if (!inRange(g.Top()) || g.Kind() == -7) continue;
      lesson.Groups.push_back(g);
      for (int j = 1; j <= g.MemberCount(); ++j)
        if (g.Member(j) >= 1 && static_cast<size_t>(g.Member(j)) <= s.Items.size()) wanted[static_cast<size_t>(g.Member(j))] = true;
    }
    // An item stays if a kept group names it, even when its own top is outside the shown height.
    // This is why the groups are gone through first, and why no valid member of a kept group ends
    // up with number 0.
    for (size_t i = 1; i <= s.Items.size(); ++i) {
      if (!wanted[i] && !inRange(s.Items[i - 1].Top())) continue;
      lesson.Items.push_back(s.Items[i - 1]);
      itemNumber[i] = static_cast<int16_t>(lesson.Items.size());
      keep(s.Items[i - 1].PictureNumber());
    }
    for (TExerciseGroup& g : lesson.Groups)
      for (int j = 1; j <= g.MemberCount(); ++j)
        if (g.Member(j) >= 1 && static_cast<size_t>(g.Member(j)) <= s.Items.size())
          g.SetMember(j, itemNumber[static_cast<size_t>(g.Member(j))]);
  }
  // Pictures left out keep their place and only get the black image. Removing them would shift the
  // picture numbers held by the sentences and items.
  for (size_t k = 0; k < s.Pictures.size(); ++k) {
    TBookPicture p = s.Pictures[k];
    if (!keepPicture[k]) p.Jpeg = s.BlackJpeg;
    lesson.Pictures.push_back(std::move(p));
  }
  lesson.Extras = TExtrasWriter().Seen(seen).Npwd(s.PageWidth).Data();
  book.Lessons.push_back(std::move(lesson));
  return book;
}

// Builds a one-lesson book around real sound. Only sentences of type 0 are taken, and their starts
// are moved to count from the beginning of samples, which is cut at audioStart. All pictures are
// copied, so picture numbers need no change.
TBookContent BuildCoursewareBook(const TLessonPackageSource& s, std::string samples, int32_t audioStart,
                                 int32_t audioLength) {
  TBookContent book;
  book.Samples = std::move(samples);
  book.Info = s.Info;
  TBookLesson lesson;
  lesson.Entry = s.Entry;
  lesson.Entry.Flags = 0;  // the exercise records stay behind
  // The samples may run on past the lesson (the export copies a margin after it):
  // the lesson keeps its own length.
  lesson.Entry.AudioStart = 0;
  // Holds the length between 0 and the bytes present: 9000 asked of 8000 gives 8000, and a
  // negative length gives 0.
  lesson.Entry.AudioLength = static_cast<int32_t>(std::clamp<int64_t>(audioLength, 0, book.Samples.size()));
  lesson.Strings = s.Strings;
  lesson.Strings2 = s.Strings2;
  const int64_t shift = audioStart;
  const TSentenceExtra none{};
  std::vector<TSentenceExtra> seen;
  for (size_t i = 0; i < s.Sentences.size(); ++i) {
    // This is a copy, because its bytes are changed below and s must stay as it is. Sentences past
    // the end of Seen get a zeroed entry.
    TSentenceExtra extra = i < s.Seen.size() ? s.Seen[i] : none;
    if (TOperationRecord{extra.Bytes.data()}.Type() != 0) continue;
    TSentenceRecord r = s.Sentences[i];
    r.Kind = 0;
    // With audioStart 1000, a start of 1500 becomes 500, and one of 900 becomes 0 and not
    // negative. The subtraction is done in 64 bits so it cannot overflow.
    r.Start = static_cast<int32_t>(std::max<int64_t>(int64_t{r.Start} - shift, 0));
    PokeI16(extra.Bytes.data(), 0, 0);
    lesson.Sentences.push_back(r);
    seen.push_back(extra);
  }
  if (lesson.Sentences.empty()) {
    TSentenceRecord empty{};
    empty.EnglishTextIndex = static_cast<int16_t>(lesson.Strings.Add(""));
    lesson.Sentences.push_back(empty);
    seen.push_back(none);
  }
  lesson.Pictures = s.Pictures;
  lesson.Extras = TExtrasWriter().Seen(seen).Npwd(s.PageWidth).Data();
  book.Lessons.push_back(std::move(lesson));
  return book;
}

// Inserts one book's block right after the first line that equals the marker for this kind of
// page. Without a readable page or a marker line it returns false and writes nothing. The marker
// stays, so another call puts its block above the earlier one.
bool EditDiskIndexPage(const std::string& path, const std::string& listFileName, int32_t listId,
                       const std::string& title, bool demo) {
  rtl::TStringList page;
  if (!page.LoadFromFile(path)) return false;
  const std::string marker = demo ? "<div class=\"disk_box\"><div class=\"disk_img\"><IMG alt=\"\" src=\"Images/home_form1.jpg\"></div>"
                                  : "<body><table id=\"diskBook\"><tr>";
  int at = -1;
  for (int i = 0; i < page.Count() && at < 0; ++i)
    if (rtl::SameText(page[i], marker)) at = i;
  if (at < 0) return false;
  const std::string a = "<A href=\"mivo://<cddir>/lib/" + HtmlText(BareFileName(listFileName)) + "\">";
  const std::string id4 = Id4(listId);
  const std::string t = HtmlText(title);
  std::vector<std::string> lines;
  if (demo) {
    // Short titles take a second line break so the picture stays level with long ones.
    lines = {"<div class=\"disk_body\">", t + "<br />" + (title.size() < 46 ? "<br>" : ""),
             a + "<IMG src=\"Images/IMG" + id4 + ".jpg\" alt=\"" + t + "\" class=\"pic_line\"></A>",
             "<div>" + a + "<img src=\"Images/home_an2.jpg\" title=\"" + rtl::Gbk("免费试用") + "\" alt=\"" +
                 rtl::Gbk("免费试用") + "\"></a></div>",
             "</div>"};
  } else {
    lines = {"<td>", a, "<IMG alt=\"\" src=\"Images/IMG" + id4 + ".jpg\"></A> <br />", a, t + "</a> ", "<br />",
             a + rtl::Gbk("点击进入") + "</a>", "</td>"};
  }
  // Each line goes one place further down, which keeps the block in order: with the marker at 10
  // the lines land at 11, 12 and so on.
  for (size_t k = 0; k < lines.size(); ++k) page.Insert(at + 1 + static_cast<int>(k), lines[k]);
  return rtl::ReplaceFileBytes(path, page.Text());
}

std::string DefaultBookDiskFolder(int32_t listId, bool demo) {
  return ProgramState().DataRoot() + "Download/Mivo_" + Id4(listId) + (demo ? "_demo" : "");
}

// Fills the disk folder: list, picture, word file, info.ini, index page, scripts and books. An
// empty job.Folder is set to the default, so the caller can read the place back. The result covers
// info.ini, the two scripts and the book files; trouble with the list, the downloads or the index
// page does not make it false.
bool MakeBookDisk(TBookDiskJob& job) {
  const std::string root = ProgramState().DataRoot();
  const std::string id4 = Id4(job.ListId);
  if (job.Folder.empty()) job.Folder = DefaultBookDiskFolder(job.ListId, job.Demo);
  const std::string folder = job.Folder;
  // Drops the first five characters, the length of "Mivo_": Mivo_0012_demo gives 0012_demo. The
  // min keeps substr from throwing on a shorter folder name, which gives an empty id.
  const std::string diskId = rtl::ExtractFileName(folder).substr(std::min<size_t>(5, rtl::ExtractFileName(folder).size()));
  for (const char* sub : {"", "/data", "/lib", "/BookList/Images"}) rtl::ForceDirectories(folder + sub);

  // The list on the disk names only the chosen books.
  const std::string listName = BareFileName(rtl::ExtractFileName(job.ListPath));
  const std::string listCopy = folder + "/lib/" + listName;
  if (!listName.empty() && rtl::ReplaceFileWithCopy(listCopy, job.ListPath)) {
    // Reading a list file fills the program's open list, so that list and its path are saved here
    // and put back after the copy has been trimmed.
    const TOpenBookList kept = BookListState().OpenBookList;
    const std::string keptPath = BookListState().LastOpenedListPath;
    if (ReadBookListFile(listCopy)) {
      TOpenBookList& list = BookListState().OpenBookList;
      // The indexes count from 1 and include both ends: 3 to 5 takes records[2] to records[4].
      // They are held to the list's range, and a start past the end leaves an empty list with
      // count 0.
      const int32_t first = std::max(job.StartIndex, 1);
      const int32_t last = std::min<int32_t>(job.EndIndex, static_cast<int32_t>(list.Records.size()));
      std::vector<TBookListRecord> chosen;
      for (int32_t k = first; k <= last; ++k) chosen.push_back(list.Records[static_cast<size_t>(k - 1)]);
      list.Records = std::move(chosen);
      list.Header.RecordCount = static_cast<int32_t>(list.Records.size());
      WriteBookListFile(listCopy);
    }
    BookListState().OpenBookList = kept;
    BookListState().LastOpenedListPath = keptPath;
  }

  const std::string media = BookListState().MediaMirrorRootUrl;
  // An exception here is only logged and the disk is still made. Both downloads share the try, so
  // one from the first also skips the second.
  try {
    HttpGetToFile(media + "/Web/ProductImage_" + (job.Demo ? "M" : "S") + "/IMG" + id4 + ".jpg",
                  folder + "/BookList/Images/IMG" + id4 + ".jpg");
    HttpGetToFile(media + "/Mivo_ForProduct/MivoWordFile/Word" + id4 + ".mivo", folder + "/lib/Word" + id4 + ".mivo");
  } catch (const std::exception& e) {
    rtl::LogError("MakeBookDisk: " + std::string(e.what()));
  }

  const std::string product = rtl::Gbk(job.Demo ? "米沃产品演示 - " : "米沃 - ") + job.ProductName;
  rtl::TStringList info;
  info.Add(DiskStartLine("mivo://<cddir>/BookList/index.htm", product, ": [" + rtl::ExtractFileName(folder) + "]"));
  info.Add(job.InfoLine);
  bool ok = rtl::ReplaceFileBytes(folder + "/info.ini", info.Text());
  EditDiskIndexPage(folder + "/BookList/index.htm", listName, job.ListId, job.ProductName, job.Demo);
  for (const char* v : {"V", "X"})
    ok = WriteDiskScript(root + "Download/MivoDisk7_" + v + ".nsi",
                         folder + "/MivoDisk7_" + rtl::ExtractFileName(folder) + "_" + v + ".nsi",
                         {product, diskId, false, job.Demo}) && ok;

  for (const std::string& book : job.BookPaths) {
    if (book.empty()) continue;
    const std::string name = BareFileName(rtl::ExtractFileName(book));
    if (name.empty()) continue;
    // A book need not have both files; one that is there is copied whole or not at all.
    const std::string forms[2][2] = {{rtl::ChangeFileExt(book, ".mivm"), rtl::ChangeFileExt(name, ".mivm")},
                                     {book + "s", name + "s"}};
    // For Unit1.mivo the two files are Unit1.mivm and Unit1.mivos. The copy stands before "&& ok"
    // so that an earlier failure does not stop the remaining books from being copied.
    for (const auto& [from, to] : forms)
      if (rtl::FileExists(from)) ok = rtl::ReplaceFileWithCopy(folder + "/data/" + to, from) && ok;
  }
  return ok;
}

}  // namespace vizu

// Book lists (binary and text form), the word records and word books. The first
// byte picks the reader, the rest is the file. A list and the word records read are
// written back and read again: what comes back is what was read.
#include <algorithm>
#include <array>
#include <filesystem>

#include "FuzzTarget.h"
#include "book/BookListFile.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "rtl/ByteRecord.h"
#include "rtl/Installed.h"
#include "rtl/Streams.h"

namespace {

enum : uint8_t { kList, kWordRecords, kWordBook, kReaders };

std::string Seed(uint8_t reader, std::string_view file) { return std::string(1, static_cast<char>(reader)) + std::string(file); }

// A word book: header, entries, texts (word, meaning and choice line per word), sounds.
std::string WordBookBytes(const std::vector<std::string>& words) {
  rtl::TStringList texts;
  for (const auto& w : words) {
    texts.Add(w);
    texts.Add("meaning of " + w);
    texts.Add("choice " + w);
  }
  const std::string text = texts.Text();
  const int32_t textsOffset = 12 + static_cast<int32_t>(words.size() * vizu::TWordBookEntry::kSize);
  int32_t soundAt = textsOffset + static_cast<int32_t>(text.size());
  rtl::TByteWriter w;
  w.I32(static_cast<int32_t>(words.size())).I32(textsOffset).I32(static_cast<int32_t>(text.size()));
  for (size_t i = 0; i < words.size(); ++i) {
    vizu::TWordBookEntry e;
    e.Group = static_cast<int32_t>(i % 2 + 1);
    e.WordLine = static_cast<int32_t>(3 * i);
    e.MeaningLine = e.WordLine + 1;
    e.ChoiceLine = e.WordLine + 2;
    e.SoundOffset = soundAt + static_cast<int32_t>(4 * i);
    e.SoundSize = 4;
    w.Bytes(e.Pack());
  }
  w.Bytes(text);
  for (size_t i = 0; i < words.size(); ++i) w.Bytes("S" + std::to_string(i % 10) + "..");
  return w.Data();
}

// The list's parts: the header without the places of its parts (the writer lays
// them out afresh), the cover, the mirrors, the service addresses, the records.
std::array<std::string, 5> ListParts(const vizu::TOpenBookList& list) {
  vizu::TBookListHeader header = list.Header;
  header.CoverOffset = header.CoverSize = header.ServiceUrlsOffset = header.ServiceUrlsSize = 0;
  header.RecordCount = header.RecordsOffset = header.MirrorsOffset = header.MirrorsSize = 0;
  std::string records;
  for (const auto& rec : list.Records) records += rec.Pack();
  return {header.Pack(), list.Cover, list.MirrorList.Text(), list.ServiceUrls.Text(), records};
}

// The list written as the program writes the open list, and read again.
std::string WrittenList(const vizu::TOpenBookList& list, vizu::TOpenBookList& back) {
  rtl::TInstalledCopy<vizu::TBookListState> lists;
  lists.OpenBookList = list;
  const std::string path = vizu::fuzz::ScratchFolder() + "list.mivo";
  vizu::WriteBookListFile(path);
  std::string bytes;
  rtl::ReadFileBytes(path, bytes);
  bool binary = false;
  vizu::fuzz::ExpectSame(vizu::ParseBookList(bytes, back, binary).Ok() && binary, "written list read back");
  return bytes;
}

void ListRoundTrip(std::string_view file) {
  vizu::TOpenBookList read;
  bool binary = false;
  if (!vizu::ParseBookList(file, read, binary)) return;
  vizu::TOpenBookList back, again;
  const std::string written = WrittenList(read, back);
  const auto was = ListParts(read), is = ListParts(back);
  const char* const names[] = {"header", "cover", "mirrors", "service addresses", "records"};
  for (size_t k = 0; k < was.size(); ++k)
    vizu::fuzz::ExpectSame(is[k] == was[k], std::string("book list's ") + names[k]);
  vizu::fuzz::ExpectSame(WrittenList(back, again) == written, "book list written again");
}

// The records as a multiset: a save puts them in word order, and records of the same
// word may change places.
std::vector<std::string> RecordSet(const vizu::TWordState& words) {
  std::vector<std::string> set;
  for (const auto& rec : words.WordRecords) set.push_back(rec.Pack(words.RecordSize));
  std::sort(set.begin(), set.end());
  return set;
}

// The word-record file read, every record saved as this writer's change, and read again.
void WordRecordsRoundTrip(std::string_view file) {
  rtl::TInstalledCopy<vizu::TProgramState> program;
  program.AppRootPath = vizu::fuzz::ScratchFolder();
  std::filesystem::create_directories(program.AppRootPath + "User");
  rtl::TInstalledCopy<vizu::TWordState> words;
  rtl::ReplaceFileBytes(vizu::WordRecordsFileName(), std::string(file));
  if (!vizu::LoadWordRecords()) return;
  words.SavedRecords.clear();
  vizu::SaveWordRecords();
  std::string written;
  rtl::ReadFileBytes(vizu::WordRecordsFileName(), written);
  vizu::TWordState back;
  vizu::fuzz::ExpectSame(vizu::ParseWordRecords(written, back).Ok(), "written word records read back");
  vizu::fuzz::ExpectSame(back.RecordSize == words.RecordSize, "word record size");
  vizu::fuzz::ExpectSame(RecordSet(back) == RecordSet(words), "word records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto file = vizu::fuzz::Bytes(data + 1, size - 1);
  rtl::TInstalledCopy<vizu::TWordState> words;
  switch (data[0] % kReaders) {
    case kList: {
      vizu::TOpenBookList list;
      bool binary = false;
      vizu::ParseBookList(file, list, binary);
      ListRoundTrip(file);
      break;
    }
    case kWordRecords:
      vizu::ParseWordRecords(file, words);
      WordRecordsRoundTrip(file);
      break;
    case kWordBook: {
      rtl::TMemoryStream book{std::string(file)};
      if (vizu::ImportWordBook(book, 7)) {
        vizu::TWordQuestion question;
        vizu::PickNextWordQuestion(question);
      }
      break;
    }
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  rtl::TInstalledCopy<vizu::TBookListState> lists;
  auto& list = lists.OpenBookList;
  list.Header.FileType = "Mivo_List";
  list.Header.ListId = 7;
  list.Header.Title = "A list";
  list.Cover = "JPEG";
  list.MirrorList = {"[mirror one]http://m1.example/media/", "[mirror two]http://m2.example/"};
  list.ServiceUrls = vizu::DefaultServiceUrls();
  for (int32_t id : {101, 102, 205}) {
    vizu::TBookListRecord rec;
    rec.BookId = id;
    rec.Name = "Book " + std::to_string(id);
    rec.FileName = "B" + std::to_string(id) + ".mivo";
    rec.FileSize = 1000 + id;
    rec.Version = 46000.5;
    list.Records.push_back(rec);
  }
  const auto path = (dir / "list.tmp").string();
  vizu::WriteBookListFile(path);
  std::string bytes;
  rtl::ReadFileBytes(path, bytes);
  std::filesystem::remove(path);
  vizu::fuzz::WriteSeed(dir, "list-binary", Seed(kList, bytes));
  vizu::TBookListHeader claims = vizu::TBookListHeader::Unpack(bytes);
  claims.RecordCount = 8'000'000;
  vizu::fuzz::WriteSeed(dir, "list-claims-millions", Seed(kList, claims.Pack() + bytes.substr(claims.kSize)));
  // A service-address part that ends at once: it holds no address, as an empty one.
  std::string noServices = bytes;
  noServices[static_cast<size_t>(claims.ServiceUrlsOffset)] = '\0';
  vizu::fuzz::WriteSeed(dir, "list-services-end-at-once", Seed(kList, noServices));
  vizu::fuzz::WriteSeed(dir, "list-text",
                        Seed(kList, "<FileType>Mivo_List\r\n<File_LessonID>101\r\n<File_LessonName>Book 101\r\n"
                                    "<File_FileName>B101.mivo\r\n<File_LessonID>102\r\n"));

  rtl::TByteWriter records;
  records.I32(3);
  for (const char* word : {"apple", "banana", "cherry"}) {
    vizu::TWordRecord rec;
    rec.BookId = 7;
    rec.Group = 1;
    rec.WordNumber = static_cast<uint16_t>(records.Size());
    rec.Active = 1;
    rec.Word = word;
    records.Bytes(rec.Pack());
  }
  vizu::fuzz::WriteSeed(dir, "word-records", Seed(kWordRecords, records.Data()));
  // The pane's 27-byte records, out of word order, two of the same word.
  rtl::TByteWriter pane;
  pane.I32(3);
  for (const char* word : {"pear", "apple", "pear"}) {
    vizu::TWordRecord rec;
    rec.BookId = 9;
    rec.WordNumber = static_cast<uint16_t>(pane.Size());
    rec.Word = word;
    pane.Bytes(rec.Pack(vizu::TWordRecord::kPaneSize));
  }
  vizu::fuzz::WriteSeed(dir, "word-records-pane", Seed(kWordRecords, pane.Data()));
  // Counts that claim millions of entries in a few bytes.
  std::string claim = records.Data();
  claim.replace(0, 4, std::string("\x80\xf0\xfa\x02", 4));  // 50,000,000 records
  vizu::fuzz::WriteSeed(dir, "word-records-claim-millions", Seed(kWordRecords, claim));
  vizu::fuzz::WriteSeed(dir, "word-book", Seed(kWordBook, WordBookBytes({"apple", "banana", "cherry", "date", "egg"})));
}

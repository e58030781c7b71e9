// Book lists (binary and text form), the word records and word books. The first
// byte picks the reader, the rest is the file.
#include "FuzzTarget.h"
#include "book/BookListFile.h"
#include "book/WordRecords.h"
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
      break;
    }
    case kWordRecords:
      vizu::ParseWordRecords(file, words);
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
  vizu::fuzz::WriteSeed(dir, "word-book", Seed(kWordBook, WordBookBytes({"apple", "banana", "cherry", "date", "egg"})));
}

// Makes lib/Default.mivo, the book every fresh program folder lists: a short
// dialogue of our own with Chinese translations, spoken by espeak-ng sentence by
// sentence (so every sentence's start and length in the audio is exact). The book
// holds texts only, no page picture: the page view lays out and draws the English
// pane and, from the book's Chinese texts, the Chinese pane beside it, with its own
// title line and role labels. Behind it comes the study lesson (StudyLesson.h),
// whose words make the word book written beside. The default book list names that
// word book, so the program imports it at start as it imports any list's word book.
// The book list of the book's own lessons (100 to 103) is what the e-book pane
// opens first.
//
//   MakeDefaultBook <output .mivo> <work folder> <output word book> <output default list>
//                   <output book list>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/BookWriter.h"
#include "authoring/PitchMarks.h"
#include "book/BookListFile.h"
#include "Speech.h"
#include "StudyLesson.h"
#include "rtl/ByteRecord.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

using namespace vizu;

namespace {

struct TLine {
  int Role;  // 0 title, 1 Li Ming, 2 Anna
  const char* English;
  const char* Chinese;  // UTF-8 here, GBK in the book
};

// The book's own name, which its lists carry and the title bar shows while one of its
// lessons is open: no lesson's title, so the bar never names a lesson that is not open.
constexpr char kBookTitle[] = "Everyday English";

const TLine kLesson[] = {
    {0, "At the Library", "在图书馆"},
    {1, "Good morning, Anna. Where are you going?", "早上好，安娜。你要去哪儿？"},
    {2, "Good morning, Li Ming. I am going to the library.", "早上好，李明。我要去图书馆。"},
    {1, "What do you want to read today?", "你今天想读什么？"},
    {2, "I want to find a book about animals.", "我想找一本关于动物的书。"},
    {1, "That sounds interesting. Can I come with you?", "听起来很有意思。我可以和你一起去吗？"},
    {2, "Of course. The library opens at nine o'clock.", "当然可以。图书馆九点开门。"},
    {1, "It is half past eight now.", "现在是八点半。"},
    {2, "Then we have time for breakfast.", "那我们还有时间吃早饭。"},
    {1, "Good idea. I would like some bread and milk.", "好主意。我想吃点面包，喝点牛奶。"},
    {2, "Let's go to the small shop near the school.", "我们去学校附近的小商店吧。"},
    {1, "Great. After breakfast, we can read together.", "太好了。吃完早饭，我们可以一起读书。"},
};
const char* const kRoles[] = {"Li Ming", "Anna"};
const char* const kVoices[] = {"en-us", "en-us+m3", "en-us+f3"};

constexpr int kRate = 22050;
constexpr int kPageWidth = 550;  // page units; the lesson's extras record it

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: MakeDefaultBook <output .mivo> <work folder> <output word book> <output default list> "
                 "<output book list>\n");
    return 2;
  }
  const std::string output = argv[1], work = argv[2], wordBook = argv[3], defaultList = argv[4], bookList = argv[5];
  std::filesystem::create_directories(work + "/study");
  TBookContent book;
  book.SampleRate = kRate;
  TBookLesson lesson;
  std::vector<std::string> speech;
  const int n = static_cast<int>(std::size(kLesson));
  const std::string lead(kRate * 2 * 4 / 10, '\0'), gap(kRate * 2 * 6 / 10, '\0');
  book.Samples = lead;
  for (int k = 0; k < n; ++k) {
    std::string samples;
    const TLine& line = kLesson[k];
    if (!tools::Speak(work, "s" + std::to_string(k + 1), kVoices[line.Role], line.English, kRate, samples)) {
      std::fprintf(stderr, "MakeDefaultBook: speaking line %d failed (espeak-ng and sox are needed)\n", k + 1);
      return 1;
    }
    TSentenceRecord s{};
    s.Kind = kLesson[k].Role == 0 ? 2 : 4;
    s.Tag = static_cast<int16_t>(kLesson[k].Role);
    s.Start = static_cast<int32_t>(book.Samples.size());
    s.Length = static_cast<int32_t>(samples.size());
    book.Samples += samples;
    book.Samples += gap;
    s.EnglishTextIndex = static_cast<int16_t>(lesson.Strings.Add(kLesson[k].English));
    s.ChineseTextIndex = static_cast<int16_t>(lesson.Strings.Add(rtl::Gbk(kLesson[k].Chinese)));
    lesson.Sentences.push_back(s);
  }

  // Not 0: a study block that was never written has lesson id 0 in the study record,
  // and reading it back would pass it to a lesson of that id.
  lesson.Entry.LessonId = 100;
  lesson.Entry.PageFlag = 0;  // flowing text, laid out by the page view
  lesson.Entry.BackColor = 0xFFFFFF;
  // Start and length counted as the sentences' positions are, from the first audio
  // byte: the book holds more lessons behind this one, so the range must end where
  // this lesson's audio does.
  lesson.Entry.AudioStart = 0;
  lesson.Entry.AudioLength = static_cast<int32_t>(book.Samples.size());
  lesson.Entry.Title1 = kLesson[0].English;
  lesson.Entry.Title2 = rtl::Gbk(kLesson[0].Chinese);
  lesson.Strings2 = rtl::TStringList{kRoles[0], kRoles[1]};
  lesson.Extras = TExtrasWriter().Seen(std::vector<TSentenceExtra>(static_cast<size_t>(n))).Npwd(kPageWidth).Data();

  rtl::PutShortString(reinterpret_cast<char*>(book.Info.Bytes.data()) + 4, 188, kBookTitle);
  book.Info.SetVersionTime(rtl::EncodeDate(2026, 1, 1));
  book.Lessons.push_back(std::move(lesson));

  std::string error;
  std::vector<TWordBookWord> words;
  if (!tools::AddStudyLesson(book, work + "/study", words, error)) {
    std::fprintf(stderr, "MakeDefaultBook: %s\n", error.c_str());
    return 1;
  }
  book.SpeedMarks = PitchPeriodMarks(book.Samples, kRate);

  std::string temp = output + ".tmp";
  if (!WriteBookFile(temp, book, &error) || std::rename(temp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "MakeDefaultBook: %s\n", error.c_str());
    return 1;
  }
  // The player reads the marks from a copy beside the book, made when a lesson is
  // first read: an older book's copy would stand for the new book's marks.
  std::remove((output + "s").c_str());

  if (!WriteWordBook(temp, words, &error) || std::rename(temp.c_str(), wordBook.c_str()) != 0) {
    std::fprintf(stderr, "MakeDefaultBook: %s\n", error.c_str());
    return 1;
  }

  // A list of no books of its own: its id is the word book's number.
  TBookListHeader list;
  list.FileType = "Mivo_List";
  list.ListId = tools::kStudyWordBookId;
  list.Title = kBookTitle;
  list.RecordsOffset = static_cast<int32_t>(TBookListHeader::kSize);
  list.HasWordBook = 1;
  list.WordBookSize = static_cast<int32_t>(std::filesystem::file_size(wordBook));
  if (!rtl::WriteFileBytes(temp, list.Pack()) || std::rename(temp.c_str(), defaultList.c_str()) != 0) {
    std::fprintf(stderr, "MakeDefaultBook: %s cannot be written\n", defaultList.c_str());
    return 1;
  }

  // Every lesson of the book as a row of its own list, all in the one book file.
  TOpenBookList& lessons = BookListState().OpenBookList;
  lessons.Header.FileType = "Mivo_List";
  lessons.Header.ListId = tools::kStudyWordBookId;
  lessons.Header.Title = kBookTitle;
  // The lessons' list names the word book too: its lessons open with the word drill.
  lessons.Header.HasWordBook = list.HasWordBook;
  lessons.Header.WordBookSize = list.WordBookSize;
  const int32_t sizeKb = static_cast<int32_t>(std::filesystem::file_size(output) / 1024);
  for (const TBookLesson& l : book.Lessons) {
    TBookListRecord r;
    r.BookId = l.Entry.LessonId;
    r.Name = l.Entry.Title1;
    r.Version = rtl::EncodeDate(2026, 1, 1);
    r.FileSize = sizeKb;
    r.FileName = std::filesystem::path(output).filename().string();
    lessons.Records.push_back(r);
  }
  lessons.Header.RecordCount = static_cast<int32_t>(lessons.Records.size());
  // The media mirrors a learner chooses between (never reached: the default book is
  // here already).
  lessons.MirrorList = rtl::TStringList{"[Media 1]http://media1.mivo.example/Mivo_ForProduct/MivoMediaFile/",
                                        "[Media 2]http://media2.mivo.example/Mivo_ForProduct/MivoMediaFile/"};
  if (!WriteBookListFile(bookList)) {
    std::fprintf(stderr, "MakeDefaultBook: %s cannot be written\n", bookList.c_str());
    return 1;
  }
  return 0;
}

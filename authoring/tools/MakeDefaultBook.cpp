// Makes lib/Default.mivo, the book every fresh program folder lists: a short
// dialogue of our own with Chinese translations, spoken by espeak-ng sentence by
// sentence (so every sentence's start and length in the audio is exact), and one
// page picture with the texts drawn where the sentences' word boxes say.
//
//   MakeDefaultBook <output .mivo> <work folder>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "authoring/BookWriter.h"
#include "rtl/ByteRecord.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"

using namespace vizu;

namespace {

struct TLine {
  int Role;  // 0 title, 1 Li Ming, 2 Anna
  const char* English;
  const char* Chinese;  // UTF-8 here, GBK in the book
};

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
constexpr int kPageWidth = 550;
constexpr int kTextLeft = 110;  // dialogue lines; the role's name stands left of it
constexpr int kTextRight = 530;

bool Run(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Speaks one line and gives its samples: 16-bit mono at kRate.
bool Speak(const std::string& folder, int index, const TLine& line, std::string& samples) {
  std::string text = folder + "/s" + std::to_string(index) + ".txt";
  std::string raw = folder + "/s" + std::to_string(index) + "-espeak.wav";
  std::string wav = folder + "/s" + std::to_string(index) + ".wav";
  if (!rtl::WriteFileBytes(text, line.English)) return false;
  if (!Run({"espeak-ng", "-v", kVoices[line.Role], "-s", "140", "-f", text, "-w", raw})) return false;
  if (!Run({"sox", raw, "-r", std::to_string(kRate), "-c", "1", "-b", "16", "-e", "signed-integer", wav})) return false;
  audio::TWaveFormatEx format;
  if (!audio::ReadWavFile(wav, format, samples)) return false;
  if (format.wFormatTag != 1 || format.nSamplesPerSec != kRate || format.nChannels != 1) return false;
  samples.resize(samples.size() & ~size_t{1});
  return !samples.empty();
}

// Splits text into runs that fit the width, at blanks where possible; at most four.
struct TRun {
  int From, Len, Width;
};
std::vector<TRun> Runs(const QString& text, const QFontMetrics& fm, int width, bool gbkBytes) {
  std::vector<TRun> runs;
  int start = 0;
  while (start < text.size() && runs.size() < 4) {
    int end = text.size();
    while (end > start && fm.horizontalAdvance(text.mid(start, end - start)) > width) {
      int blank = text.lastIndexOf(' ', end - 1);
      end = blank > start ? blank : end - 1;
    }
    if (end == start) end = start + 1;
    QString piece = text.mid(start, end - start);
    // Boxes count characters as the stored text does: GBK bytes.
    int from = gbkBytes ? static_cast<int>(rtl::Utf8ToGbk(text.left(start).toStdString()).size()) : start;
    int len = gbkBytes ? static_cast<int>(rtl::Utf8ToGbk(piece.toStdString()).size()) : piece.size();
    runs.push_back(TRun{from + 1, len, fm.horizontalAdvance(piece)});
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  return runs;
}

// The font the page view draws a word box in: the Chinese face at a whole-cell
// height (ascent and descent) in pixels.
QFont PageViewFont(int cellHeight, bool bold) {
  QFont f("WenQuanYi Micro Hei");
  f.setPixelSize(cellHeight);
  QFontMetrics m(f);
  if (m.height() > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(double(cellHeight) * cellHeight / m.height()))));
  f.setBold(bold);
  return f;
}

void DrawBookIcon(QPainter& p, int x, int y) {
  p.setPen(QPen(QColor(40, 90, 160), 2));
  p.setBrush(QColor(220, 232, 248));
  p.drawRect(x, y, 34, 44);
  p.drawRect(x + 34, y, 34, 44);
  p.setPen(QPen(QColor(40, 90, 160), 1));
  for (int k = 0; k < 4; ++k) {
    p.drawLine(x + 6, y + 10 + 8 * k, x + 28, y + 10 + 8 * k);
    p.drawLine(x + 40, y + 10 + 8 * k, x + 62, y + 10 + 8 * k);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: MakeDefaultBook <output .mivo> <work folder>\n");
    return 2;
  }
  const std::string output = argv[1], work = argv[2];
  std::filesystem::create_directories(work);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  // The page view draws a sentence's word boxes in the sentence's own face and height
  // (font code 0 and a height of 18 or 26 whole-cell pixels: the Chinese face stands
  // in); the boxes are measured in the same font, so the text fits them.
  QFont english = PageViewFont(18, false);
  QFont title = PageViewFont(26, true);
  QFont role("Liberation Sans");
  role.setPixelSize(15);
  role.setBold(true);
  QFont chinese = english;
  QFontMetrics fmEnglish(english), fmTitle(title);

  TBookContent book;
  book.SampleRate = kRate;
  TBookLesson lesson;
  std::vector<std::string> speech;
  const int n = static_cast<int>(std::size(kLesson));
  const std::string lead(kRate * 2 * 4 / 10, '\0'), gap(kRate * 2 * 6 / 10, '\0');
  book.Samples = lead;
  for (int k = 0; k < n; ++k) {
    std::string samples;
    if (!Speak(work, k + 1, kLesson[k], samples)) {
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

  // Lay the page out: the title centred under a small picture of a book, then each
  // line with its speaker's name, the English text and the translation below it.
  int y = 88;
  for (int k = 0; k < n; ++k) {
    TSentenceRecord& s = lesson.Sentences[static_cast<size_t>(k)];
    bool isTitle = kLesson[k].Role == 0;
    QString en = QString::fromUtf8(kLesson[k].English), zh = QString::fromUtf8(kLesson[k].Chinese);
    const QFontMetrics& fm = isTitle ? fmTitle : fmEnglish;
    int left = isTitle ? (kPageWidth - fm.horizontalAdvance(en)) / 2 : kTextLeft;
    s.PageX = static_cast<int16_t>(left);
    s.PageY = static_cast<int16_t>(y);
    s.PageFontHeight = static_cast<int16_t>(isTitle ? 26 : 18);
    s.StyleBits = isTitle ? 1 : 0;
    int dy = 0;
    auto en_runs = Runs(en, fm, kTextRight - left, false);
    for (size_t r = 0; r < en_runs.size(); ++r, dy += fm.height()) {
      s.EnglishBoxes[r] = TWordBox{static_cast<int16_t>(en_runs[r].From), static_cast<int16_t>(en_runs[r].Len), 0,
                                   static_cast<int16_t>(dy), static_cast<int16_t>(en_runs[r].Width),
                                   static_cast<int16_t>(fm.height())};
    }
    int zhLeft = isTitle ? (kPageWidth - fm.horizontalAdvance(zh)) / 2 - left : 0;
    auto zh_runs = Runs(zh, fm, kTextRight - left, true);
    for (size_t r = 0; r < zh_runs.size(); ++r, dy += fm.height()) {
      s.ChineseBoxes[r] = TWordBox{static_cast<int16_t>(zh_runs[r].From), static_cast<int16_t>(zh_runs[r].Len),
                                   static_cast<int16_t>(zhLeft), static_cast<int16_t>(dy),
                                   static_cast<int16_t>(zh_runs[r].Width), static_cast<int16_t>(fm.height())};
    }
    s.LineX = 0;
    s.LineTop = 0;
    s.LineW = static_cast<int16_t>(kTextRight - left);
    s.LineHeight = static_cast<int16_t>(dy);
    y += dy + (isTitle ? 22 : 14);
  }
  const int pageHeight = y + 100;

  QImage page(kPageWidth, pageHeight, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawBookIcon(p, (kPageWidth - 68) / 2, 24);
    for (int k = 0; k < n; ++k) {
      const TSentenceRecord& s = lesson.Sentences[static_cast<size_t>(k)];
      bool isTitle = kLesson[k].Role == 0;
      const QFontMetrics& fm = isTitle ? fmTitle : fmEnglish;
      if (!isTitle) {
        p.setFont(role);
        p.setPen(kLesson[k].Role == 1 ? QColor(30, 110, 60) : QColor(170, 60, 40));
        p.drawText(20, s.PageY + fm.ascent(), QString::fromUtf8(kRoles[kLesson[k].Role - 1]) + ":");
      }
      // The English is the page view's to draw (and to highlight); the translation is
      // printed under it in grey, exactly where the view would draw it.
      p.setFont(isTitle ? title : chinese);
      p.setPen(QColor(120, 120, 120));
      std::string gbk = rtl::Gbk(kLesson[k].Chinese);
      for (const TWordBox& b : s.ChineseBoxes) {
        if (b.Len == 0) break;
        QString piece = QString::fromStdString(rtl::GbkToUtf8(gbk.substr(static_cast<size_t>(b.From - 1), static_cast<size_t>(b.Len))));
        p.drawText(s.PageX + b.X, s.PageY + b.Y + fm.ascent(), piece);
      }
    }
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!page.save(&buffer, "JPG", 90)) {
    std::fprintf(stderr, "MakeDefaultBook: cannot encode the page picture as JPEG\n");
    return 1;
  }
  lesson.Pictures.push_back(TBookPicture{0, std::string(jpeg.constData(), static_cast<size_t>(jpeg.size()))});

  lesson.Entry.LessonId = 0;
  lesson.Entry.PageFlag = 1;
  lesson.Entry.BackColor = 0xFFFFFF;
  lesson.Entry.AudioStart = kWaveHeaderSize;
  lesson.Entry.AudioLength = static_cast<int32_t>(kWaveHeaderSize + book.Samples.size());
  lesson.Entry.Title1 = kLesson[0].English;
  lesson.Entry.Title2 = rtl::Gbk(kLesson[0].Chinese);
  lesson.Strings2 = rtl::TStringList{kRoles[0], kRoles[1]};
  lesson.Extras = TExtrasWriter().Seen(std::vector<TSentenceExtra>(static_cast<size_t>(n))).Npwd(kPageWidth).Data();

  rtl::PutShortString(reinterpret_cast<char*>(book.Info.Bytes.data()) + 4, 188, kLesson[0].English);
  book.Info.SetVersionTime(rtl::EncodeDate(2026, 1, 1));
  book.Lessons.push_back(std::move(lesson));

  std::string error;
  std::string temp = output + ".tmp";
  if (!WriteBookFile(temp, book, &error) || std::rename(temp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "MakeDefaultBook: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

#pragma once
// The lesson shapes the load benches share, the books made of them, what the program
// does to open a lesson, and the median timing of two works side by side.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BenchClocks.h"
#include "BookFixtures.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "study/StudyState.h"

namespace bench {

using namespace vizu;

// A picture of about size bytes: a small JPEG with filler after its end marker.
inline std::string Picture(size_t size) {
  std::string jpeg = fixtures::MakeSolidJpeg(550, 800, 255);
  return jpeg + std::string(size > jpeg.size() ? size - jpeg.size() : 0, '\x11');
}

struct TShape {
  const char* Name;
  int Lessons;  // in its book; one more closes the last one's bytes
  int Sentences;
  int Pictures;
  size_t PictureBytes;
  bool SentenceExtras;  // a per-sentence exercise and extra record for every sentence
  bool ShortLines = false;  // a few words a sentence in place of a line of text
};

constexpr TShape kShapes[] = {
    {"40 KB", 16, 40, 1, 26000, false},
    {"1 MB of pictures", 12, 200, 3, 350000, false},
    {"10 MB", 6, 200, 10, 1000000, false},
    {"1,600 sentences", 12, 1600, 1, 26000, true},
    {"1,600 short lines, no extras", 12, 1600, 1, 26000, false, true},
};

inline TBookLesson ShapedLesson(const TShape& shape) {
  TBookLesson model = fixtures::SampleBook().Lessons[0];
  const TSentenceRecord sentence = model.Sentences[1];
  model.Sentences.assign(static_cast<size_t>(shape.Sentences), sentence);
  model.Strings.Clear();
  for (int k = 0; k < shape.Sentences; ++k) {
    model.Sentences[static_cast<size_t>(k)].EnglishTextIndex = static_cast<int16_t>(2 * k);
    model.Sentences[static_cast<size_t>(k)].ChineseTextIndex = static_cast<int16_t>(2 * k + 1);
    model.Sentences[static_cast<size_t>(k)].PageY = static_cast<int16_t>(20 + 10 * k);
    if (shape.ShortLines) {
      model.Strings.Add("Line " + std::to_string(k + 1) + ".");
      model.Strings.Add(std::to_string(k + 1));
    } else {
      model.Strings.Add("This is sentence number " + std::to_string(k + 1) + " of the lesson, as the learner reads it.");
      model.Strings.Add("Sentence " + std::to_string(k + 1) + " in the learner's own language.");
    }
  }
  if (shape.SentenceExtras) {
    std::vector<TSentenceExercise> seex(static_cast<size_t>(shape.Sentences));
    for (TSentenceExercise& e : seex)
      for (int kind = 1; kind <= 4; ++kind) e.SetKindOn(kind, 1);
    std::vector<TSentenceExtra> seen(static_cast<size_t>(shape.Sentences));
    for (size_t k = 0; k < seen.size(); ++k) seen[k].Bytes[0] = static_cast<uint8_t>(k);
    model.Extras = TExtrasWriter().Seex(seex).Seen(seen).Npwd(600).Data();
  }
  model.Pictures.assign(static_cast<size_t>(shape.Pictures), TBookPicture{0, Picture(shape.PictureBytes)});
  return model;
}

// A book of lessons of one shape, in the program's book file list.
struct TShapeBook {
  const TShape& Shape;
  int Index = 0;
  std::string Path;
  std::vector<int64_t> From, To;  // lesson k's bytes: [From[k - 1], To[k - 1])
  // The directory's bytes behind the audio, from the speed-mark count to the last
  // lesson entry's end; the RIFF header's length word tells where they start.
  int64_t DirectoryFrom = 0, DirectoryTo = 0;

  TShapeBook(const TShape& shape, fixtures::TFixtureFolder& folder, const std::string& name) : Shape(shape) {
    TBookContent book = fixtures::SampleBook();
    TBookLesson model = ShapedLesson(shape);
    book.Lessons.clear();
    for (int k = 1; k <= shape.Lessons + 1; ++k) {
      model.Entry.LessonId = 1000 + k;
      book.Lessons.push_back(model);
    }
    Index = folder.AddBook(name, book);
    Path = folder.Path(name);
    TBookFileReader reader;
    if (!reader.Open(Path)) std::abort();
    DirectoryFrom = reader.SpeedMarksOffset - 4;
    DirectoryTo = reader.DirectoryEnd;
    for (int k = 0; k < shape.Lessons; ++k) {
      From.push_back(reader.Entries[static_cast<size_t>(k)].SentencesOffset);
      To.push_back(reader.Entries[static_cast<size_t>(k) + 1].SentencesOffset);
    }
  }
  int64_t Bytes(int lesson) const { return To[static_cast<size_t>(lesson - 1)] - From[static_cast<size_t>(lesson - 1)]; }
};

// What the program does when it starts with the book in its library, or takes the
// book in: the lessons are listed from the book's directory, its reader left open.
inline bool ReadLibrary(int bookIndex) {
  InitLessonDirectory();
  return static_cast<bool>(ReadBookDirectory(bookIndex));
}

// What the program does to open a lesson of a book it has listed (ReadLibrary): the
// main window and the pane both load the lesson alone, the directory as it was read.
inline bool LoadLesson(int lesson) {
  StudyState().CurLessonIndex = lesson;
  return static_cast<bool>(LoadLessonData(lesson));
}

// Both: a lesson of a book the library has just listed.
inline bool OpenAndLoad(int bookIndex, int lesson) { return ReadLibrary(bookIndex) && LoadLesson(lesson); }

inline double Median(std::vector<double> t) {
  std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
  return t[t.size() / 2];
}

// The median times of both works over runs each. They run in alternating blocks, so
// that both meet the machine as it is (other load comes and goes during a run);
// within a block each keeps its own caches warm, as a run of its own would. before,
// when given, runs untimed before each of a's runs.
inline std::pair<double, double> MedianSeconds(const std::function<void()>& a, const std::function<void()>& b, int runs,
                                               const std::function<void()>& before = {}) {
  constexpr int kBlock = 10;
  std::vector<double> ta, tb;
  auto time = [](const std::function<void()>& work, int n, std::vector<double>& t,
                 const std::function<void()>& first = {}) {
    for (int i = 0; i < n; ++i) {
      if (first) first();
      const double start = bench::WallSeconds();
      work();
      t.push_back(bench::WallSeconds() - start);
    }
  };
  for (int done = 0; done < runs; done += kBlock) {
    time(a, std::min(kBlock, runs - done), ta, before);
    time(b, std::min(kBlock, runs - done), tb);
  }
  return {Median(ta), Median(tb)};
}

}  // namespace bench

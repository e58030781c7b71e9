#pragma once
// The default book's study lesson: a dialogue of three roles in three sections,
// with an exercise page, question blocks, a timed script and an accompaniment,
// and the word book of its words.
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/BookWriter.h"
#include "authoring/WordBookWriter.h"

namespace vizu::tools {

// The same sentences, texts and extras under three lesson entries, because a
// lesson's two flag words say either how its exercise page is used or where its
// accompaniment lies, never both: a test lesson (its page answered in the test
// modes), an operation page (the page itself, with the timed script) and a lesson
// recited over its accompaniment.
constexpr int32_t kTestLessonId = 101;
constexpr int32_t kPageLessonId = 102;
constexpr int32_t kMusicLessonId = 103;
// The word book's id: its file is Word0001.mivo.
constexpr int32_t kStudyWordBookId = 1;

// Speaks the lesson behind book.Samples (16-bit mono at book.SampleRate), adds the
// accompaniment behind it and the three entries; words receives the word book's
// words with their spoken sounds. work is a scratch folder.
bool AddStudyLesson(TBookContent& book, const std::string& work, std::vector<TWordBookWord>& words,
                    std::string& error);

}  // namespace vizu::tools

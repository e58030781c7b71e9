#pragma once
// What the item pane hands the hosting page, and what it checks before taking a
// download as a word list: window-free, on the pane's installed owners (the open
// item's page model and its word records).
#include <cstdint>
#include <string>

#include "book/WordRecords.h"

namespace itempane {

// The written item's answer: one entry per answer field, the answer and whether it
// is right ("_1"), wrong ("_0") or left to a teacher ("_2"), entries joined by ";".
// An empty label choice is stored as "0" on the way.
std::string FieldAnswerString();

// The word item's answer: per word record of the list `contentId` names, the meaning
// score div 10, right answers and tries, then the same of the spelling; nothing for
// a negative id.
std::string WordItemStatistics(int32_t contentId);

// Whether a downloaded file is a word list the item can drill: a header, its records
// and its texts all inside the file, every text number a text of it, and (content id
// above 1) a record of that word book. A negative count is refused like one above 3000.
bool IsWordList(const std::string& fileName, int32_t contentId);

// The drill panel's tallies of one drill kind since the pane was made.
struct TWordTally {
  int32_t Passed10 = 0, Passed30 = 0;  // words scored at least 10, at least 30
  int32_t Count = 0, RightCount = 0;   // answers, right answers
};

// The score step of an answer: 5 with both helps shown, 7 with one, 10 with none.
int32_t WordAnswerStep(bool help1, bool help2);
// One answer to the word of `record`: its score moves by the step (kept in 0..100),
// its tries and right answers grow (at most 100), the tally follows the score across
// 10 and 30. Meaning: the meaning-choice counters, else the spelling ones.
void CountWordAnswer(vizu::TWordRecord& record, bool meaning, bool right, int32_t step, TWordTally& tally);

}  // namespace itempane

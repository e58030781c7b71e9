#pragma once
// Publishing a book list's content to the product's services: each homework item as
// a small book file with its audio and answer key, a page section as five entries,
// and the word lists per unit. Progress and failures go to the memo line sink.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vizu {

using TMemoLine = std::function<void(const std::string& line)>;

// A question of a group as the answer key reads it.
struct TItemQuestion {
  int32_t Kind = 0;
  std::string Text;  // the lesson string, GBK
};

// The entry type of a homework item from its SEEN type; a question group takes it
// from its first question.
int32_t ItemTypeId(int32_t seenType, const std::vector<TItemQuestion>& group);
// The answer key of a question group: each question's compacted, percent-encoded
// text, "_" and its answer code, joined by ";".
std::string ItemAnswerString(const std::vector<TItemQuestion>& group);

struct TBookItem {
  std::string ItemFile;  // the item's book file; its first four bytes get the type
  std::string WaveFile;  // its audio; empty or missing: none
  int32_t TypeId = 1;
  std::string AnswerString;
  int32_t Width = 550;   // the page width; up to 550 it is sent as 555
  int32_t Height = 0;
  int32_t NumberN = 0, Number = 0;
  int32_t UnitId = 0, BookId = 0;
};

// The item's entry type written over the first four bytes of its file, where the
// item pane reads it; false when the file is too short or cannot be written.
bool StampItemType(const std::string& itemFile, int32_t typeId);

// Uploads the item's MP3 (when it has audio) and its file to the book-file host and
// registers them with the user service. An upload that fails registers nothing and
// is reported (false); an item without audio is registered with "Mp3err".
// encodeMp3(wav, mp3) makes the MP3 beside the wave and gives its name, empty on
// failure.
bool PublishBookItem(const TBookItem& item, const std::function<std::string(const std::string&, const std::string&)>& encodeMp3,
                     const TMemoLine& memo);

// A page section's five entries (types 4 to 8): the MP3 package for the first, the
// silent package for the others, the sentence-by-sentence wave for type 6. numberN
// runs on by one per entry. False at the first entry that fails.
bool PublishSectionItems(const std::string& mp3Package, const std::string& silentPackage,
                         const std::string& sentenceWave, int32_t sectionHeight, TBookItem base, int32_t& numberN,
                         const std::function<std::string(const std::string&, const std::string&)>& encodeMp3,
                         const TMemoLine& memo);

// The list's word file, fetched into the program folder's temp/, published per unit
// (from the last record's unit back); false when the file does not arrive or does not
// read.
bool PublishWordList(int32_t listId, const TMemoLine& memo);

}  // namespace vizu

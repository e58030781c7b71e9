/*
 * Builds an English-Chinese word list by turning a Chinese-English dictionary round.
 * ParseCedictModule reads the entries out of a script module. MakeDictionaryWords makes headwords
 * of the English words in their glosses, ranks the entries by how well they translate each word
 * and keeps the best few. WrapDictLine cuts the resulting GBK text into lines of limited length.
 */
#include "authoring/DictionaryMaker.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "rtl/Gbk.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

bool IsWordChar(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '\''; }

// The words of a text as the page view cuts them when a word is clicked, without
// apostrophes at their ends (quotes).
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && IsWordChar(text[j])) ++j;
    std::string_view w = text.substr(i, j - i);
    while (!w.empty() && w.front() == '\'') w.remove_prefix(1);
    while (!w.empty() && w.back() == '\'') w.remove_suffix(1);
    if (!w.empty()) words.emplace_back(w);
    i = j;
  }
  return words;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Glosses that only point elsewhere translate nothing.
bool IsReference(std::string_view gloss) {
  for (std::string_view p : {"variant of", "old variant of", "CL:", "see ", "see also", "also written", "also pr.",
                             "used in", "erhua variant"})
    if (StartsWith(gloss, p)) return true;
  return false;
}

// The gloss's own words: no parenthesised remarks, no leading "to" of a verb nor article.
std::vector<std::string> CoreWords(std::string_view gloss) {
  std::string plain;
  int depth = 0;
  for (char c : gloss) {
    if (c == '(') ++depth;
    else if (c == ')') depth = std::max(0, depth - 1);
    else if (depth == 0) plain += c;
  }
  std::vector<std::string> words = Words(plain);
  for (auto& w : words) w = rtl::UpperCase(w);
  // "to run (a shop)" leaves TO and RUN here, hence RUN. A gloss of one word keeps it, even if
  // that is "a".
  if (words.size() > 1 && (words[0] == "TO" || words[0] == "A" || words[0] == "AN" || words[0] == "THE"))
    words.erase(words.begin());
  return words;
}

// A possible translation of one word. Word and Entry are indexes, not copies, and a lower Rank is
// better.
struct TCandidate {
  uint32_t Word;
  uint32_t Entry;
  int Rank;
  int Gloss;  // which of the entry's glosses holds the word
};

bool HasGbkForm(const std::string& utf8) {
  // Relies on the conversion putting '?' for a character GBK lacks, so a different number of
  // question marks shows a loss.
  const std::string gbk = rtl::Utf8ToGbk(utf8);
  return std::count(gbk.begin(), gbk.end(), '?') == std::count(utf8.begin(), utf8.end(), '?');
}

}  // namespace

// Accepts script around the object by cutting from the first { to the last }. Rows with a wrong
// shape or no gloss are skipped; having none left is an error. entries is cleared only once the
// list is found, so earlier failures leave it as it was.
bool ParseCedictModule(std::string_view text, std::vector<TCedictEntry>& entries, std::string& error) {
  const size_t open = text.find('{'), close = text.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    error = "no object in the module";
    return false;
  }
  const auto json = nlohmann::json::parse(text.substr(open, close - open + 1), nullptr, false);
  if (json.is_discarded() || !json.contains("all") || !json["all"].is_array()) {
    error = "the module holds no \"all\" list";
    return false;
  }
  entries.clear();
  for (const auto& e : json["all"]) {
    if (!e.is_array() || e.size() < 4 || !e[1].is_string() || !e[2].is_string()) continue;
    TCedictEntry entry{e[1].get<std::string>(), e[2].get<std::string>(), {}};
    if (e[3].is_string()) {
      entry.Glosses.push_back(e[3].get<std::string>());
    } else if (e[3].is_array()) {
      for (const auto& g : e[3])
        if (g.is_string()) entry.Glosses.push_back(g.get<std::string>());
    }
    if (!entry.Glosses.empty()) entries.push_back(std::move(entry));
  }
  if (entries.empty()) {
    error = "the module lists no entries";
    return false;
  }
  return true;
}

// Splits GBK text into pieces of at most kDictLineMax bytes without separating the two bytes of a
// character. A cut goes to the last space if that lies past the middle, and the space is dropped;
// otherwise it is made where the piece is full. With a limit of 40, a space 25 bytes in would be
// used and one 15 bytes in would not.
std::vector<std::string> WrapDictLine(const std::string& line) {
  std::vector<std::string> pieces;
  size_t from = 0;
  while (line.size() - from > kDictLineMax) {
    size_t end = from;
    while (end < line.size()) {
      const size_t n = static_cast<unsigned char>(line[end]) >= 0x81 && end + 1 < line.size() ? 2 : 1;
      if (end + n - from > kDictLineMax) break;
      end += n;
    }
    const size_t space = line.rfind(' ', end - 1);
    size_t next = end;
    if (space != std::string::npos && space > from + kDictLineMax / 2) end = space, next = space + 1;
    pieces.push_back(line.substr(from, end - from));
    from = next;
  }
  pieces.push_back(line.substr(from));
  return pieces;
}

std::vector<TDictWord> MakeDictionaryWords(const std::vector<TCedictEntry>& entries) {
  std::unordered_map<std::string, uint32_t> ids;  // upper-cased word
  std::vector<std::unordered_map<std::string, int>> spellings;
  std::vector<TCandidate> candidates;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const TCedictEntry& e = entries[i];
    if (!HasGbkForm(e.Simplified)) continue;
    const bool properName = !e.Pinyin.empty() && std::isupper(static_cast<unsigned char>(e.Pinyin[0]));
    for (size_t g = 0; g < e.Glosses.size(); ++g) {
      const std::string& gloss = e.Glosses[g];
      if (IsReference(gloss)) continue;
      const std::vector<std::string> core = CoreWords(gloss);
      const bool remote = StartsWith(gloss, "surname ") || StartsWith(gloss, "abbr.");
      for (const std::string& w : Words(gloss)) {
        if (w.size() > kDictWordMax) continue;
        const std::string key = rtl::UpperCase(w);
        // The id is the size before the insertion, so it is the index of the spellings slot added
        // next.
        auto [it, added] = ids.emplace(key, static_cast<uint32_t>(spellings.size()));
        if (added) spellings.emplace_back();
        ++spellings[it->second][w];
        // Lower is better. For RUN, "to run" ranks 0, "run away" 3 (1 plus two core words) and "to
        // go for a run" 14 (10 plus four); a word outside the core stays at 40.
        int rank = 40;  // only in a remark
        if (core.size() == 1 && core[0] == key) rank = 0;
        else if (!core.empty() && core[0] == key) rank = 1 + static_cast<int>(std::min<size_t>(core.size(), 9));
        else if (std::find(core.begin(), core.end(), key) != core.end())
          rank = 10 + static_cast<int>(std::min<size_t>(core.size(), 20));
        if (gloss.find('(') != std::string::npos) rank += 1;  // a qualified sense
        if (remote) rank += 20;
        // A name translates a common word only by chance.
        if (properName && !std::isupper(static_cast<unsigned char>(w[0]))) rank += 5;
        candidates.push_back({it->second, i, rank, static_cast<int>(g)});
      }
    }
  }
  // Between equal matches: the sense named first, then the word of more senses (a
  // common word has many, a rare character one), then the shorter Chinese.
  std::sort(candidates.begin(), candidates.end(), [&](const TCandidate& a, const TCandidate& b) {
    if (a.Word != b.Word) return a.Word < b.Word;
    if (a.Rank != b.Rank) return a.Rank < b.Rank;
    if (a.Gloss != b.Gloss) return a.Gloss < b.Gloss;
    const size_t na = entries[a.Entry].Glosses.size(), nb = entries[b.Entry].Glosses.size();
    if (na != nb) return na > nb;
    const size_t la = entries[a.Entry].Simplified.size(), lb = entries[b.Entry].Simplified.size();
    if (la != lb) return la < lb;
    // The index as last resort makes the result independent of how sort leaves equal items.
    return a.Entry < b.Entry;
  });

  std::vector<TDictWord> words(spellings.size());
  std::vector<std::vector<uint32_t>> chosen(spellings.size());
  for (const TCandidate& c : candidates) {
    auto& list = chosen[c.Word];
    // The candidates come best first, so the first distinct entries win; a word that occurs twice
    // in an entry yields two candidates but one line.
    if (list.size() < kDictLinesPerWord && std::find(list.begin(), list.end(), c.Entry) == list.end())
      list.push_back(c.Entry);
  }
  for (uint32_t id = 0; id < spellings.size(); ++id) {
    // The spelling the glosses use most; lower case where they tie.
    const auto best = std::max_element(spellings[id].begin(), spellings[id].end(), [](const auto& a, const auto& b) {
      // ASCII lower case sorts after upper case, so at equal counts "china" beats "China".
      return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    TDictWord& word = words[id];
    word.Word = best->first;
    for (uint32_t i : chosen[id]) {
      const TCedictEntry& e = entries[i];
      std::string line = e.Simplified + " [" + e.Pinyin + "] ";
      for (size_t g = 0; g < e.Glosses.size(); ++g) line += (g ? "; " : "") + e.Glosses[g];
      std::string text;
      for (const std::string& piece : WrapDictLine(rtl::Utf8ToGbk(line))) text += piece + "\r\n";
      // Only whole entries go in, and the first that does not fit ends the word, even if a shorter
      // one follows.
      if (word.Text.size() + text.size() > kDictTextMax) break;
      word.Text += text;
    }
  }
  // Words whose first entry was already too long have no text.
  std::erase_if(words, [](const TDictWord& w) { return w.Text.empty(); });
  return words;
}

}  // namespace vizu

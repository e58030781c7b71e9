#pragma once
// The seven tag texts of an encoder object, laid out as an ID3v1 record and an
// ID3v2.3 tag. The texts are in the system code page.
#include <array>
#include <string>

namespace qormp3 {

struct TTagTexts {
  std::string Title, Artist, Album, Year, Genre, TrackNo, Comment;
  bool Empty() const;
};

// The decimal number at the start of a text: leading blanks skipped, an optional
// sign, digits up to the first other character; no number gives 0.
long long LeadingNumber(const std::string& text);

constexpr int kGenreCount = 148;
extern const std::array<const char*, kGenreCount> kGenreNames;
// 255 when the text names no genre.
int GenreIndex(const std::string& genre);

// 128 bytes: "TAG", the texts cut to their fields, version 1.1 with a track number.
std::string BuildId3v1(const TTagTexts& tags);
// The whole tag, padded to 1024 bytes; empty when it would pass 16384 bytes.
std::string BuildId3v2(const TTagTexts& tags);

}  // namespace qormp3

/*
 * Turns one set of tag texts into the bytes of an ID3v1 record and an ID3v2.3 tag, returned as
 * strings for the caller to place in the file. The two builders are independent and keep no state.
 * The ID3v1 builder cuts texts to fixed fields and reduces genre and track to one byte each
 * through the number parser, while the ID3v2 builder stores the texts whole or gives up on the
 * entire tag.
 */
#include "AudioTags.h"

#include <cctype>
#include <cstdint>

namespace qormp3 {

// The ID3v1 genres with the Winamp extensions, spelled as that list spells them.
const std::array<const char*, kGenreCount> kGenreNames = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel",
    "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock",
    "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk",
    "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop",
};

namespace {

constexpr size_t kId3v2Limit = 16384;
constexpr size_t kId3v2Padded = 1024;

// Replaces as many bytes as it copies, so the record keeps its length. A shorter text leaves the
// zero bytes behind it as padding; a longer one is cut at width bytes.
void PutField(std::string& rec, size_t at, size_t width, const std::string& text) {
  rec.replace(at, std::min(width, text.size()), text, 0, std::min(width, text.size()));
}

void PutU32BE(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}

}  // namespace

// BuildId3v2 doesn't make this test itself: for empty texts it still returns 1024 bytes, a header
// with padding and no frames.
bool TTagTexts::Empty() const {
  return Title.empty() && Artist.empty() && Album.empty() && Year.empty() && Genre.empty() && TrackNo.empty() &&
         Comment.empty();
}

// Stops at the first non-digit, so "3/12" gives 3 and "-12x" gives -12. Once the value reaches
// 1000000000000, further digits are skipped, which rules out overflow.
long long LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    if (n < 1000000000000LL) n = n * 10 + (text[i] - '0');
  return negative ? -n : n;
}

// Takes a number or a name. A text with a nonzero leading number is judged by that number alone:
// "17" gives 17 (Rock), "200" gives 255. Names must match exactly, including case.
int GenreIndex(const std::string& genre) {
  if (genre.empty()) return 255;
  long long n = LeadingNumber(genre);
  if (n != 0) return n >= 0 && n < kGenreCount ? static_cast<int>(n) : 255;
  // LeadingNumber gives 0 for plain names too, so a genuine zero has to be recognised by its text.
  if (genre == "0") return 0;
  for (int i = 0; i < kGenreCount; ++i)
    if (genre == kGenreNames[i]) return i;
  return 255;
}

std::string BuildId3v1(const TTagTexts& t) {
  std::string rec(128, '\0');
  rec.replace(0, 3, "TAG");
  PutField(rec, 3, 30, t.Title);
  PutField(rec, 33, 30, t.Artist);
  PutField(rec, 63, 30, t.Album);
  PutField(rec, 93, 4, t.Year);
  // With a track number the comment gives up its last two bytes: a zero at 125 marks version 1.1
  // and 126 holds the track. Only the low byte fits, so 300 is stored as 44.
  if (t.TrackNo.empty()) {
    PutField(rec, 97, 30, t.Comment);
  } else {
    PutField(rec, 97, 28, t.Comment);
    rec[125] = 0;
    rec[126] = static_cast<char>(LeadingNumber(t.TrackNo) & 0xFF);
  }
  rec[127] = static_cast<char>(GenreIndex(t.Genre));
  return rec;
}

std::string BuildId3v2(const TTagTexts& t) {
  std::string frames;
  bool fits = true;
  // Appends one frame: id, size, two zero flag bytes, body. A body of one byte or less is skipped.
  // The first frame that would pass the limit clears fits, and then the whole tag is dropped, not
  // just that frame.
  auto add = [&](const char* id, const std::string& body) {
    if (body.size() <= 1 || !fits) return;
    if (10 + frames.size() + 10 + body.size() > kId3v2Limit) {
      fits = false;
      return;
    }
    frames += id;
    // In version 2.3 a frame's size is a plain big-endian number, unlike the 7-bit bytes of the
    // tag header below.
    PutU32BE(frames, static_cast<uint32_t>(body.size()));
    frames += std::string(2, '\0');
    frames += body;
  };
  // The leading zero is the encoding byte that a text frame starts with.
  auto text = [](const std::string& s) { return s.empty() ? std::string() : std::string(1, '\0') + s; };
  add("TCON", text(t.Genre));
  add("TRCK", text(t.TrackNo));
  // The body is the encoding byte, a three-letter language, an empty description ended by its zero
  // byte, then the comment.
  add("COMM", t.Comment.empty() ? std::string() : std::string(1, '\0') + "eng" + std::string(1, '\0') + t.Comment);
  add("TYER", text(t.Year));
  add("TIT2", text(t.Title));
  add("TPE1", text(t.Artist));
  add("TALB", text(t.Album));
  if (!fits) return std::string();
  // Zero bytes after the last frame are padding: frames grow to 1014 bytes, which with the header
  // makes 1024.
  if (10 + frames.size() < kId3v2Padded) frames.resize(kId3v2Padded - 10, '\0');
  const uint32_t size = static_cast<uint32_t>(frames.size());
  std::string tag = "ID3";
  tag += static_cast<char>(3);
  tag += static_cast<char>(0);
  tag += static_cast<char>(0);
  // Writes the size without the header, 7 bits per byte, high byte first: 1014 becomes 0, 0, 7,
  // 118. beWriteVBRHeader decodes the same form to skip the tag.
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>(size >> shift & 0x7F);
  return tag + frames;
}

}  // namespace qormp3

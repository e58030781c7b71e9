/*
 * Converts between RTF text in GBK and a list of runs, where a run is a stretch of text with one
 * look. Reading walks the input once: braces save and restore a group state, control words change
 * the look or the destination, and characters end up in the font table, the color table or the
 * runs. Writing goes over the runs twice, first to collect the fonts and colors, then to emit the
 * text with indexes into those tables. Input that is cut short still gives the runs read before
 * the cut.
 */
#include "classlogic/RtfCodec.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "rtl/Gbk.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// Destinations whose text is no part of what the user wrote.
const std::set<std::string> kSkippedDestinations = {
    "stylesheet", "info",      "pict",     "header",     "footer",     "headerl",   "headerr",  "footerl",
    "footerr",    "listtable", "revtbl",   "rsidtbl",    "generator",  "xmlnstbl",  "themedata", "object",
    "datastore",  "latentstyles", "colorschememapping", "listoverridetable", "fldinst", "nonshppict"};

// Where text goes at the moment. It is part of the group state, so the brace that closes a group
// also ends its destination.
enum class TDest { Body, FontTable, ColorTable, Skip };

// Copied to the stack at '{' and put back at the matching '}', so a look set inside a group ends
// with it. The font and color tables and the runs stay outside, since they must outlive the group
// that fills them.
struct TGroupState {
  TDest Dest = TDest::Body;
  TRtfRun Look;
  int SkipAfterUnicode = 1;  // \ucN
};

// Good for one Read, which moves the runs out. It holds a view, so the caller's bytes must stay
// alive until Read returns.
class TReader {
 public:
  explicit TReader(std::string_view rtf) : s_(rtf) {}

  TRtfRuns Read() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '{') {
        ++at_;
        // The state is saved but not reset: a nested group inherits the look and the destination,
        // so text nested in a skipped group is skipped too.
        stack_.push_back(state_);
        starting_ = true;
        continue;
      }
      if (c == '}') {
        ++at_;
        if (stack_.empty()) break;  // the document's end
        state_ = stack_.back();
        stack_.pop_back();
        // A fallback ends with its group; a skip left over here would eat characters after the
        // brace.
        pending_skip_ = 0;
        starting_ = false;
        continue;
      }
      if (c == '\\') {
        if (!ControlWord()) break;  // cut inside an escape
        continue;
      }
      ++at_;
      starting_ = false;
      // Raw line breaks only lay out the source; real ones come as \par or \line. They are dropped
      // before Char, so they do not use up a pending skip.
      if (c == '\r' || c == '\n') continue;
      Char(std::string(1, c));
    }
    // A body cut between the two bytes of a character ends before that character.
    if (!runs_.empty()) {
      // Cutting at the full length can take away just a dangling half; a run that held nothing
      // else is removed rather than returned empty.
      auto& last = runs_.back().Text;
      last = rtl::CutGbk(last, last.size());
      if (last.empty()) runs_.pop_back();
    }
    return std::move(runs_);
  }

 private:
  // One control word or symbol at at_; false when the text ends inside it.
  bool ControlWord() {
    if (at_ + 1 >= s_.size()) return false;
    const char c = s_[at_ + 1];
    // Taken before the flag is cleared: \* and the skipped destination names count only as the
    // first thing in a group.
    const bool first = starting_;
    starting_ = false;
    if (c == '\'') {
      // The escape is four bytes long, so one that starts at 10 needs a size of at least 14.
      if (at_ + 4 > s_.size()) return false;
      const std::string hex(s_.substr(at_ + 2, 2));
      if (!std::isxdigit(static_cast<unsigned char>(hex[0])) || !std::isxdigit(static_cast<unsigned char>(hex[1])))
        return false;
      at_ += 4;
      // A double-byte character comes as two escapes of one byte each; the halves join when both
      // are appended to the same run.
      Char(std::string(1, char(std::stoi(hex, nullptr, 16))));
      return true;
    }
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      // A symbol is two bytes long and, unlike a word, takes no space after it: one that follows
      // is text.
      at_ += 2;
      switch (c) {
        case '\\': case '{': case '}': Char(std::string(1, c)); break;
        case '~': Char(" "); break;
        case '_': Char("-"); break;
        case '*': if (first) state_.Dest = TDest::Skip; break;
        case '\r': case '\n': Char("\r\n"); break;
        default: break;  // \- and the other symbols carry no text
      }
      return true;
    }
    size_t end = at_ + 1;
    while (end < s_.size() && std::isalpha(static_cast<unsigned char>(s_[end]))) ++end;
    const std::string word(s_.substr(at_ + 1, end - at_ - 1));
    bool has_number = false;
    int64_t number = 0;
    size_t digits = end;
    if (digits < s_.size() && s_[digits] == '-') ++digits;
    // At most 10 digits are taken, which keeps the value well inside what stoll can return.
    const size_t digits_start = digits;
    while (digits < s_.size() && std::isdigit(static_cast<unsigned char>(s_[digits])) && digits - digits_start < 10) ++digits;
    if (digits >= s_.size()) return false;  // a word or number the cut may have shortened
    // After a '-' without digits, end still points at the '-', so it is read as text next.
    if (digits > digits_start) {
      has_number = true;
      number = std::stoll(std::string(s_.substr(end, digits - end)));
      end = digits;
    }
    if (end >= s_.size()) return false;  // a word the cut may have shortened
    // One space ends a control word and belongs to it; a second space is text.
    if (s_[end] == ' ') ++end;
    at_ = end;
    // A missing number counts as 1, so a bare \b turns bold on and \b0 turns it off.
    Word(word, has_number, has_number ? number : 1, first);
    return true;
  }

  // Applies one control word. The destination is settled first, because the same word differs by
  // place: \f names the entry being defined inside the font table, but selects a font in the body.
  void Word(const std::string& w, bool has_number, int64_t n, bool first) {
    if (w == "fonttbl") { state_.Dest = TDest::FontTable; return; }
    if (w == "colortbl") { state_.Dest = TDest::ColorTable; color_ = {}; return; }
    if (first && kSkippedDestinations.count(w)) { state_.Dest = TDest::Skip; return; }
    if (state_.Dest == TDest::Skip) return;
    if (state_.Dest == TDest::FontTable) {
      if (w == "f") { font_number_ = int(n); font_name_.clear(); }
      return;
    }
    if (state_.Dest == TDest::ColorTable) {
      // Red sits in the low byte: \red255\green128\blue0 gives 0x0080FF. Any is set even for a 0,
      // which tells black from an entry without a color.
      const int v = int(n) & 0xFF;
      if (w == "red") color_.Value |= v, color_.Any = true;
      if (w == "green") color_.Value |= v << 8, color_.Any = true;
      if (w == "blue") color_.Value |= v << 16, color_.Any = true;
      return;
    }
    // \fs counts half points, so \fs24 gives size 12. A \cf outside the colors read so far gives
    // -1, the same as an entry without a color.
    TRtfRun& look = state_.Look;
    if (w == "deff") default_font_ = int(n);
    else if (w == "f") look.Font = FontName(int(n));
    else if (w == "fs") look.Size = int(n / 2);
    else if (w == "cf") look.Color = n >= 0 && size_t(n) < colors_.size() ? colors_[size_t(n)] : -1;
    else if (w == "b") look.Bold = n != 0;
    else if (w == "i") look.Italic = n != 0;
    else if (w == "ul") look.Underline = n != 0;
    else if (w == "ulnone") look.Underline = false;
    else if (w == "plain") { look = TRtfRun(); look.Font = FontName(default_font_); look.Size = 12; }
    else if (w == "par" || w == "line") Char("\r\n");
    else if (w == "tab") Char("\t");
    else if (w == "uc") state_.SkipAfterUnicode = int(n);
    else if (w == "u" && has_number) Unicode(uint32_t(n < 0 ? n + 65536 : n));
    else if (w == "bin" && has_number && n > 0) at_ = std::min(s_.size(), at_ + size_t(n));
    // Every other word only shapes the page: skipped.
  }

  void Unicode(uint32_t u) {
    if (u >= 0xD800 && u < 0xDC00) {
      high_surrogate_ = char16_t(u);
    } else {
      std::u16string units;
      if (high_surrogate_ && u >= 0xDC00 && u < 0xE000) units += high_surrogate_;
      units += char16_t(u);
      high_surrogate_ = 0;
      Emit(rtl::Utf16ToGbk(units));
    }
    pending_skip_ = state_.SkipAfterUnicode;
  }

  // One character (or escape) of the current destination.
  void Char(const std::string& c) {
    if (pending_skip_ > 0) {  // the stand-in of the \uN just read
      --pending_skip_;
      return;
    }
    Emit(c);
  }

  // Text for the current destination.
  void Emit(const std::string& c) {
    switch (state_.Dest) {
      case TDest::Skip: return;
      case TDest::FontTable:
        if (c == ";") fonts_[font_number_] = rtl::Trim(font_name_), font_name_.clear();
        else font_name_ += c;
        return;
      case TDest::ColorTable:
        // Even an empty entry is stored, as -1. The usual leading ';' thus takes index 0, and \cf1
        // means the first real color.
        if (c == ";") colors_.push_back(color_.Any ? color_.Value : -1), color_ = {};
        return;
      case TDest::Body: AppendText(c); return;
    }
  }

  void AppendText(const std::string& text) {
    if (text.empty()) return;
    // A run starts only when text arrives under a new look, so format words with no text between
    // them leave no empty runs.
    if (runs_.empty() || !runs_.back().SameLook(state_.Look)) {
      runs_.push_back(state_.Look);
      runs_.back().Text.clear();
    }
    runs_.back().Text += text;
  }

  std::string FontName(int number) const {
    auto it = fonts_.find(number);
    return it == fonts_.end() ? TRtfRun().Font : it->second;
  }

  std::string_view s_;
  size_t at_ = 0;
  bool starting_ = false;  // just after "{": a "\*" there marks an optional destination
  TGroupState state_;
  std::vector<TGroupState> stack_;
  std::map<int, std::string> fonts_;
  int font_number_ = 0, default_font_ = 0;
  std::string font_name_;
  struct {
    int32_t Value = 0;
    bool Any = false;
  } color_;
  std::vector<int32_t> colors_{};
  int pending_skip_ = 0;
  char16_t high_surrogate_ = 0;
  TRtfRuns runs_;
};

// GBK bytes of a text with the RTF specials escaped; every byte above 0x7F goes as
// \'xx, so a double-byte character is a pair that code page 936 readers join.
void WriteText(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t n = rtl::GbkCharLength(text, at);
    if (c == '\r' || c == '\n') {
      // CR LF is one break: the CR is stepped over here and the LF at the end of the loop.
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      out += "\\par\r\n";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x80) {
      // Both bytes are escaped even if the second is below 0x80, because a GBK trail byte can
      // equal a backslash or a brace.
      for (size_t i = 0; i < n; ++i) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(text[at + i]));
        out += hex;
      }
    } else {
      out += char(c);
    }
    at += n;
  }
}

}  // namespace

std::string RtfCodec::Write(const TRtfRuns& Runs) {
  std::vector<std::string> fonts;
  std::vector<int32_t> colors;
  // Finds a value or adds it. The first pass adds them all, so the second gets the same indexes
  // that the tables were written with.
  auto index_of = [](auto& list, const auto& v) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == v) return int(i);
    list.push_back(v);
    return int(list.size() - 1);
  };
  // \deff0 refers to font 0, so the table needs an entry even without runs.
  if (Runs.empty()) fonts.push_back(TRtfRun().Font);
  for (const auto& r : Runs) {
    index_of(fonts, r.Font);
    if (r.Color >= 0) index_of(colors, r.Color);
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset134 ";
    WriteText(out, fonts[i]);
    out += ";}";
  }
  out += "}\r\n{\\colortbl ;";
  for (int32_t c : colors)
    out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
           std::to_string((c >> 16) & 0xFF) + ";";
  out += "}\r\n\\viewkind4\\uc1\\pard";
  for (const auto& r : Runs) {
    // \plain clears what the run before had set, so only the attributes that are on need writing.
    // Size 12 goes out as \fs24.
    out += "\\plain\\f" + std::to_string(index_of(fonts, r.Font)) + "\\fs" + std::to_string(r.Size * 2);
    // Index 0 is the empty entry written by the leading ';' of the table, hence the + 1.
    if (r.Color >= 0) out += "\\cf" + std::to_string(index_of(colors, r.Color) + 1);
    if (r.Bold) out += "\\b";
    if (r.Italic) out += "\\i";
    if (r.Underline) out += "\\ul";
    // Ends the last control word; without it a text starting with 1 would turn \fs24 into \fs241.
    out += ' ';
    WriteText(out, r.Text);
  }
  out += "}";
  return out;
}

TRtfRuns RtfCodec::Read(std::string_view Rtf) { return TReader(Rtf).Read(); }

std::string RtfCodec::PlainText(const TRtfRuns& Runs) {
  std::string text;
  for (const auto& r : Runs) text += r.Text;
  return text;
}

}  // namespace vizu

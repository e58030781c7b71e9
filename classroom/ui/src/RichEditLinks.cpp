/*
 * Shows chat text whose clickable words are anchors in a Qt document, while callers address it in
 * chat positions, where a non-ASCII character and a paragraph end count two each. Appended lines
 * pass as RTF through InsertRtf, which trims old paragraphs, inserts the runs and marks URLs;
 * notices then enter their answer words in links_, with cursors that follow the text. A mouse
 * press finds the anchor under it and goes through LinkClicked to the owner's callbacks or the URL
 * opener. Reading back through Runs gives marked words their own look again.
 */
#include "classui/RichEditLinks.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "foundation/UrlOpener.h"
#include "rtl/Gbk.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"

namespace vizu {
namespace {

// What a link mark hides of the look, so taking the mark off gives it back and the
// RTF of a marked word is the word's own.
constexpr int kOwnColor = QTextFormat::UserProperty + 1;
constexpr int kOwnUnderline = QTextFormat::UserProperty + 2;

const QColor kLinkColor(0, 0, 255);
constexpr int32_t kParagraphEnd = 2;
constexpr int kNoticeColor = 26367;  // orange of a system message

// Chat positions of one toolkit character: a double-byte character counts two.
int ChatWidth(QChar c) { return c.unicode() < 0x80 ? 1 : 2; }

// Matches the GBK byte count for text whose non-ASCII characters take two bytes: "ab中" gives 1 + 1
// + 2 = 4. The position sums below rely on this.
int32_t ChatLength(const QString& s) {
  int32_t n = 0;
  for (QChar c : s) n += ChatWidth(c);
  return n;
}

int32_t GbkLength(const std::string& gbk) { return static_cast<int32_t>(gbk.size()); }

bool IsUrlLike(const std::string& s) { return s.find('.') != std::string::npos || s.find('/') != std::string::npos; }

// Runs over [From, To) one piece of the same look at a time.
template <class F>
void ForEachFragment(QTextDocument* Doc, int From, int To, F&& Fn) {
  // A range 5 to 12 over fragments 3 to 8 and 8 to 20 gives Fn the pieces 5 to 8 and 8 to 12. An
  // empty range gives none, so clearing a link whose word was deleted does nothing.
  for (QTextBlock b = Doc->findBlock(From); b.isValid() && b.position() < To; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const int a = std::max(From, f.position()), e = std::min(To, f.position() + f.length());
      if (a >= e) continue;
      QTextCursor c(Doc);
      c.setPosition(a);
      c.setPosition(e, QTextCursor::KeepAnchor);
      Fn(c, f.charFormat());
    }
  }
}

TRtfRun RunOf(const QTextCharFormat& f) {
  TRtfRun r;
  const QStringList families = f.fontFamilies().toStringList();
  if (!families.isEmpty() && !families.front().isEmpty()) r.Font = vcl::FromQString(families.front());
  if (f.fontPointSize() > 0) r.Size = static_cast<int>(f.fontPointSize() + 0.5);
  r.Bold = f.fontWeight() >= QFont::Bold;
  r.Italic = f.fontItalic();
  r.Underline = f.fontUnderline();
  if (f.hasProperty(QTextFormat::ForegroundBrush)) r.Color = vcl::FromQColor(f.foreground().color());
  if (f.isAnchor()) {
    // Blue and underline belong to the mark, so a link reports the look MarkLink saved; -1 means
    // no colour of its own and makes FormatOf set none.
    r.Underline = f.boolProperty(kOwnUnderline);
    r.Color = f.hasProperty(kOwnColor) ? vcl::FromQColor(f.colorProperty(kOwnColor)) : -1;
  }
  return r;
}

QTextCharFormat FormatOf(const TRtfRun& r) {
  QTextCharFormat f;
  f.setFontFamilies(QStringList{vcl::ToQString(r.Font)});
  f.setFontPointSize(r.Size > 0 ? r.Size : 10);
  f.setFontWeight(r.Bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(r.Italic);
  f.setFontUnderline(r.Underline);
  if (r.Color >= 0) f.setForeground(vcl::ToQColor(r.Color));
  return f;
}

// The plain look of the chat's header lines, in one colour.
QTextCharFormat HeaderLook(vcl::TColor Color) {
  QTextCharFormat f;
  f.setForeground(vcl::ToQColor(Color));
  f.setFontWeight(QFont::Normal);
  f.setFontItalic(false);
  f.setFontUnderline(false);
  f.setFontFamilies(QStringList{QStringLiteral("Times New Roman")});
  return f;
}

// The notices: what each code appends and which links it adds or takes away.
enum TNoticeShape { nsAsk, nsWait, nsIfRemoved, nsSay, nsRemoveOnly };
// A zero in a link field means none. The RemoveAfter links are taken away whether or not a line
// was written.
struct TNotice {
  int Code;
  TNoticeShape Shape;
  const char* Prompt;  // UTF-8
  uint16_t Link1, Link2;
  uint16_t RemoveFirst;   // nsIfRemoved: the link whose removal lets the line be written
  uint16_t RemoveAfter1, RemoveAfter2;
};

// Code 3 writes its line only if an lkVideoViewAccept link with the same Data was still there to
// remove, then drops the lkVideoViewRefuse link too. Code 4 writes its line in any case.
const TNotice kNotices[] = {
    {1, nsAsk, " 邀请您查看视频...... ", lkVideoViewAccept, lkVideoViewRefuse, 0, 0, 0},
    {2, nsWait, " 查看视频，正等待回应...... ", lkVideoViewCancel, 0, 0, 0, 0},
    {3, nsIfRemoved, " 取消了对您 的视频邀请。", 0, 0, lkVideoViewAccept, lkVideoViewRefuse, 0},
    {4, nsSay, " 同意了与您 的视频邀请。", 0, 0, 0, lkVideoViewCancel, 0},
    {5, nsIfRemoved, " 拒绝了与您 的视频邀请。", 0, 0, lkVideoViewCancel, 0, 0},
    {6, nsAsk, " 邀请您收听音频...... ", lkAudioListenAccept, lkAudioListenRefuse, 0, 0, 0},
    {7, nsWait, " 收听音频，正等待回应...... ", lkAudioListenCancel, 0, 0, 0, 0},
    {8, nsIfRemoved, " 取消了对您 的音频邀请。", 0, 0, lkAudioListenAccept, lkAudioListenRefuse, 0},
    {9, nsSay, " 同意了与您 的音频邀请。", 0, 0, 0, lkAudioListenCancel, 0},
    {10, nsIfRemoved, " 拒绝了与您 的音频邀请。", 0, 0, lkAudioListenCancel, 0, 0},
    {11, nsRemoveOnly, "", 0, 0, 0, lkVideoViewCancel, 0},
    {12, nsRemoveOnly, "", 0, 0, 0, lkVideoViewAccept, lkVideoViewRefuse},
    {13, nsRemoveOnly, "", 0, 0, 0, lkAudioListenCancel, 0},
    {14, nsRemoveOnly, "", 0, 0, 0, lkAudioListenAccept, lkAudioListenRefuse},
    {17, nsAsk, " 邀请您视频对话...... ", lkVideoChatAccept, lkVideoChatRefuse, 0, 0, 0},
    {18, nsWait, " 视频对话，正等待回应...... ", lkVideoChatCancel, 0, 0, 0, 0},
    {19, nsIfRemoved, " 取消了对您 视频对话的邀请。", 0, 0, lkVideoChatAccept, lkVideoChatRefuse, 0},
    {20, nsSay, " 与您的视频对话已经开始。", 0, 0, 0, lkVideoChatCancel, 0},
    {21, nsIfRemoved, " 拒绝了与您 视频对话的邀请。", 0, 0, lkVideoChatCancel, 0, 0},
    {22, nsAsk, " 邀请您音频对话...... ", lkAudioChatAccept, lkAudioChatRefuse, 0, 0, 0},
    {23, nsWait, " 音频对话，正等待回应...... ", lkAudioChatCancel, 0, 0, 0, 0},
    {27, nsRemoveOnly, "", 0, 0, 0, lkVideoChatCancel, 0},
    {28, nsRemoveOnly, "", 0, 0, 0, lkVideoChatAccept, lkVideoChatRefuse},
    {33, nsAsk, " 请求加您为好友...... ", lkFriendAccept, lkFriendRefuse, 0, 0, 0},
    {34, nsSay, " 成为了您的好友。", 0, 0, 0, 0, 0},
    {35, nsSay, " 拒绝您加他为好友。", 0, 0, 0, 0, 0},
};

// Cuts Runs after their first Limit characters; the characters they keep.
int KeepFirstCharacters(TRtfRuns& Runs, int Limit) {
  // Counts UTF-16 units. With Limit 5, runs "abc" and "defg" become "abc" and "de" and 5 is
  // returned; runs after the cut are dropped.
  int kept = 0;
  for (size_t i = 0; i < Runs.size(); ++i) {
    const QString text = vcl::ToQString(Runs[i].Text);
    if (kept + text.size() <= Limit) {
      kept += static_cast<int>(text.size());
      continue;
    }
    QString head = text.left(Limit - kept);
    // The cut must not part a surrogate pair or a CR from its LF: "ab", CR, LF with Limit 3 keeps
    // "ab", and the result is 2.
    if (!head.isEmpty() && (head.back().isHighSurrogate() || head.back() == u'\r')) head.chop(1);
    Runs[i].Text = vcl::FromQString(head);
    Runs.resize(i + 1);
    return kept + static_cast<int>(head.size());
  }
  return kept;
}

// Leaving out CJK punctuation and full-width forms ends a link at a full-width comma typed right
// after it; Chinese characters themselves do not end it.
const QRegularExpression& UrlPattern() {
  static const QRegularExpression re(
      R"((?:https?://|ftp://|mailto:|file:|www\.)[^\s<>"'\x{3000}-\x{303F}\x{FF00}-\x{FFEF}]+)",
      QRegularExpression::CaseInsensitiveOption);
  return re;
}

}  // namespace

// The two answers to an invitation name each other, so LinkClicked can withdraw the one not
// chosen. Kinds that stand alone, such as the cancel links, give 0.
uint16_t PartnerLinkKind(uint16_t Kind) {
  switch (Kind) {
    case lkVideoViewAccept: return lkVideoViewRefuse;
    case lkVideoViewRefuse: return lkVideoViewAccept;
    case lkAudioListenAccept: return lkAudioListenRefuse;
    case lkAudioListenRefuse: return lkAudioListenAccept;
    case lkVideoChatAccept: return lkVideoChatRefuse;
    case lkVideoChatRefuse: return lkVideoChatAccept;
    case lkAudioChatAccept: return lkAudioChatRefuse;
    case lkAudioChatRefuse: return lkAudioChatAccept;
    case lkFriendAccept: return lkFriendRefuse;
    case lkFriendRefuse: return lkFriendAccept;
    default: return 0;
  }
}

TRichEdit_Links::TRichEdit_Links(QWidget* Owner) : QTextEdit(Owner) {
  setAcceptRichText(false);
  QFont f(QStringLiteral("Times New Roman"));
  f.setPointSize(10);
  setFont(f);
  document()->setDefaultFont(f);
  // Scans what the user types or pastes; in a read-only edit InsertRtf does the scan itself.
  // MarkLink's format changes fire this signal too, and detecting_ keeps them from starting
  // another scan.
  connect(document(), &QTextDocument::contentsChange, this, [this](int From, int, int Added) {
    if (!isReadOnly() && !detecting_) DetectUrls(From, From + Added);
  });
}

TRichEdit_Links::~TRichEdit_Links() = default;

// Start is worked out afresh from the word's cursor, since later insertions and trimming may have
// moved the word.
std::vector<TLinkEntry> TRichEdit_Links::Links() const {
  std::vector<TLinkEntry> out;
  out.reserve(links_.size());
  for (const TLink& l : links_) {
    TLinkEntry e = l.Entry;
    e.Start = ChatPos(l.Word.selectionStart());
    out.push_back(e);
  }
  return out;
}

// Walks the paragraphs up to the one holding Pos. With paragraphs "ab" and "中c", Qt position 4
// lies after 中 and gives 2 + 2 + 2 = 6. A Pos past the text gives the end.
int32_t TRichEdit_Links::ChatPos(int Pos) const {
  int32_t chat = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    if (Pos <= b.position() + text.size()) return chat + ChatLength(text.left(Pos - b.position()));
    chat += ChatLength(text) + kParagraphEnd;
  }
  return chat - kParagraphEnd;
}

// Inverse of ChatPos. In the same two paragraphs, 5 falls inside 中 and gives Qt position 3, the
// character's start; 3 falls inside the first paragraph end and gives 2. A value past the text
// gives its end.
int TRichEdit_Links::QtPos(int32_t Chat) const {
  int32_t chat = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    const QString text = b.text();
    for (int i = 0; i < text.size(); ++i) {
      const int w = ChatWidth(text[i]);
      if (chat + w > Chat) return b.position() + i;
      chat += w;
    }
    if (Chat < chat + kParagraphEnd || !b.next().isValid()) return b.position() + text.size();
    chat += kParagraphEnd;
  }
  return 0;
}

int32_t TRichEdit_Links::SelStart() const { return ChatPos(textCursor().selectionStart()); }

int32_t TRichEdit_Links::SelLength() const {
  const QTextCursor c = textCursor();
  return ChatPos(c.selectionEnd()) - ChatPos(c.selectionStart());
}

void TRichEdit_Links::SetSelection(int32_t Start, int32_t Length) {
  QTextCursor c(document());
  c.setPosition(QtPos(Start));
  if (Length > 0) c.setPosition(QtPos(Start + Length), QTextCursor::KeepAnchor);
  setTextCursor(c);
}

int32_t TRichEdit_Links::EndPos() const {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  return ChatPos(c.position());
}

std::string TRichEdit_Links::SelText() const {
  QString s = textCursor().selectedText();
  s.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  return vcl::FromQString(s);
}

// A run may span paragraphs: "a", CR LF, "b" gives "a", a new block and "b" in one format. The
// edit block makes the insertion one undo step.
void TRichEdit_Links::InsertRuns(const TRtfRuns& Runs) {
  QTextCursor c = textCursor();
  c.beginEditBlock();
  for (const TRtfRun& r : Runs) {
    const QTextCharFormat f = FormatOf(r);
    size_t at = 0;
    while (at <= r.Text.size()) {
      const size_t end = r.Text.find("\r\n", at);
      const std::string piece = r.Text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!piece.empty()) c.insertText(vcl::ToQString(piece), f);
      if (end == std::string::npos) break;
      c.insertBlock(QTextBlockFormat(), f);
      at = end + 2;
    }
  }
  c.endEditBlock();
  setTextCursor(c);
}

// Returns the chat position where the body begins. Parsing comes before MakeRoomFor, which deletes
// old paragraphs, and the start is read again afterwards because that deletion moves the caret.
int32_t TRichEdit_Links::InsertRtf(std::string_view Rtf) {
  int from = textCursor().position();
  try {
    TRtfRuns runs = RtfCodec::Read(Rtf);
    if (MaxLength > 0) MakeRoomFor(runs);
    from = textCursor().position();
    InsertRuns(runs);
    DetectUrls(from, textCursor().position());
  } catch (...) {
    // A body that cannot be read leaves the transcript as it was.
  }
  return ChatPos(from);
}

void TRichEdit_Links::MakeRoomFor(TRtfRuns& Runs) {
  // A peer's line is bounded by the transport's frame only, twice this edit's length.
  const int incoming = KeepFirstCharacters(Runs, MaxLength / 2);
  QTextDocument& doc = *document();
  // characterCount includes the final paragraph mark, hence the minus one. With MaxLength 1000,
  // 900 characters held and 300 incoming, whole paragraphs go from the top until at most 700
  // remain or one paragraph is left; the last call then cuts the body to the room there is.
  while (doc.blockCount() > 1 && doc.characterCount() - 1 + incoming > MaxLength) {
    QTextCursor first(doc.firstBlock());
    first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    first.removeSelectedText();
  }
  KeepFirstCharacters(Runs, std::max(0, MaxLength - (doc.characterCount() - 1)));
}

// Takes the RTF path so that appended lines share InsertRtf's length limit and URL marking. The CR
// LF added after Text leaves an empty last paragraph for the next line, so EndPos normally grows
// by the GBK length plus 2.
void TRichEdit_Links::AppendText(const std::string& Text) {
  try {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // A body read in without its own paragraph end leaves the last line open.
    if (c.block().length() > 1) c.insertBlock();
    // A paragraph of its own: not indented as the body before it was.
    c.setBlockFormat(QTextBlockFormat());
    setTextCursor(c);
    TRtfRun run;
    run.Text = Text + "\r\n";
    InsertRtf(RtfCodec::Write({run}));
  } catch (...) {
  }
}

void TRichEdit_Links::ScrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

QTextCharFormat TRichEdit_Links::CurrentAttributes() const {
  return textCursor().hasSelection() ? textCursor().charFormat() : currentCharFormat();
}

void TRichEdit_Links::SetCurrentAttributes(const QTextCharFormat& Format) { mergeCurrentCharFormat(Format); }

void TRichEdit_Links::SetGrayStyle() { SetCurrentAttributes(HeaderLook(vcl::clGray)); }

// The link marks work on a range of their own, so marking or answering a link
// never moves the reader's caret or view.
void TRichEdit_Links::MarkLink(const QTextCursor& Range) {
  if (!Range.hasSelection()) return;
  // The pieces share the whole range's text as href, by which AnchorRangeAt later joins them into
  // one link.
  const QString href = Range.selectedText();
  ForEachFragment(document(), Range.selectionStart(), Range.selectionEnd(), [&](QTextCursor& c, QTextCharFormat f) {
    // A piece already marked is left alone; a second pass would save the link blue as the word's
    // own colour.
    if (f.isAnchor()) return;
    if (f.hasProperty(QTextFormat::ForegroundBrush)) f.setProperty(kOwnColor, f.foreground().color());
    f.setProperty(kOwnUnderline, f.fontUnderline());
    f.setAnchor(true);
    f.setAnchorHref(href);
    f.setForeground(kLinkColor);
    f.setFontUnderline(true);
    c.setCharFormat(f);
  });
}

// Undoes MarkLink piece by piece. The saved properties must be read before they are cleared; a
// piece without kOwnColor goes back to having no colour set.
void TRichEdit_Links::ClearLink(const QTextCursor& Range) {
  ForEachFragment(document(), Range.selectionStart(), Range.selectionEnd(), [&](QTextCursor& c, QTextCharFormat f) {
    if (!f.isAnchor()) return;
    f.setAnchor(false);
    f.clearProperty(QTextFormat::AnchorHref);
    f.setFontUnderline(f.boolProperty(kOwnUnderline));
    if (f.hasProperty(kOwnColor))
      f.setForeground(f.colorProperty(kOwnColor));
    else
      f.clearForeground();
    f.clearProperty(kOwnColor);
    f.clearProperty(kOwnUnderline);
    c.setCharFormat(f);
  });
}

void TRichEdit_Links::MarkSelectionAsLink() { MarkLink(textCursor()); }

void TRichEdit_Links::ClearLinkMark() { ClearLink(textCursor()); }

// Whole paragraphs are matched, not just the changed range, because an edit can complete an
// address that begins before From. A pure deletion has From equal to To and returns at once.
void TRichEdit_Links::DetectUrls(int From, int To) {
  if (detecting_ || From >= To) return;
  detecting_ = true;
  for (QTextBlock b = document()->findBlock(From); b.isValid() && b.position() <= To; b = b.next()) {
    auto it = UrlPattern().globalMatch(b.text());
    while (it.hasNext()) {
      const auto m = it.next();
      QTextCursor c(document());
      c.setPosition(b.position() + static_cast<int>(m.capturedStart()));
      c.setPosition(b.position() + static_cast<int>(m.capturedEnd()), QTextCursor::KeepAnchor);
      MarkLink(c);
    }
  }
  detecting_ = false;
}

void TRichEdit_Links::AddSystemLine(const std::string& Text) {
  const std::string head = rtl::Gbk("系统消息: ");
  const int32_t s = EndPos();
  AppendText(head);
  // The head counts 10, four double-byte characters plus colon and space, so 12 positions with its
  // paragraph end turn gray.
  SetSelection(s, GbkLength(head) + kParagraphEnd);
  SetGrayStyle();
  const std::string line = "  " + Text;
  const int32_t s2 = EndPos();
  AppendText(line);
  SetSelection(s2, GbkLength(line) + kParagraphEnd);
  SetCurrentAttributes(HeaderLook(kNoticeColor));
  SetCaret(EndPos());
}

void TRichEdit_Links::AddSaysLine(const std::string& Account, const std::string& DisplayName) {
  if (Account.empty() || DisplayName.empty()) return;
  const int32_t s = EndPos();
  const std::string line = DisplayName + "(" + Account + ")" + rtl::Gbk(" 说：");
  const int32_t p = GbkLength(DisplayName) + 1;
  AppendText(line);
  SetSelection(s, GbkLength(line) + kParagraphEnd);
  // Gray comes before the link mark, so that MarkLink saves gray as the account's own colour.
  SetGrayStyle();
  // The end shifts when AppendText closes an open line or trims old ones; the start is then
  // counted back from it. For "Tom(a1) 说：" the length is 12 and p is 4. With s at 5 on an open
  // line, the end is 21 instead of 19, and the account starts at 21 - 12 - 2 + 4 = 11.
  const int32_t expected = s + GbkLength(line) + kParagraphEnd;
  const int32_t actual = EndPos();
  const int32_t start = actual == expected ? s + p : actual - GbkLength(line) - kParagraphEnd + p;
  SetSelection(start, GbkLength(Account));
  MarkSelectionAsLink();
  SetCaret(actual);
}

// Start must be the chat position of a word as long as the entry's Length, which is not set here.
// Word is a live cursor that Qt moves with the text, and later lookups go by it. Data is stored,
// compared and passed back, but not freed here.
void TRichEdit_Links::AddLink(uint16_t Kind, const std::string& Name, void* Data, int32_t Start) {
  TLink l;
  l.Entry.Kind = Kind;
  l.Entry.Name = rtl::CutGbk(Name, 100);
  l.Entry.Data = Data;
  l.Entry.Start = Start;
  l.Word = QTextCursor(document());
  l.Word.setPosition(QtPos(Start));
  l.Word.setPosition(QtPos(Start + l.Entry.Length), QTextCursor::KeepAnchor);
  MarkLink(l.Word);
  links_.push_back(std::move(l));
}

void TRichEdit_Links::AppendLine(const std::string& Line) {
  AppendText(Line);
  ScrollToEnd();
}

// An unknown Code still moves the caret to the end, but writes nothing. Data ties the links to
// their invitation, as removal matches kind and Data together.
void TRichEdit_Links::AddNotice(int Code, const std::string& Name, void* Data) {
  const TNotice* n = nullptr;
  for (const TNotice& k : kNotices)
    if (k.Code == Code) n = &k;
  SetCaret(EndPos());
  if (!n) return;
  const std::string prompt = rtl::Gbk(n->Prompt);
  const std::string accept = rtl::Gbk("同意"), dash = " - ", refuse = rtl::Gbk("拒绝"), cancel = rtl::Gbk("取消");
  switch (n->Shape) {
    case nsAsk:
    case nsWait: {
      // Where each answer word will stand, worked out before the line is written
      // and moved to where the line really ended.
      const int32_t g = EndPos();
      std::string line = n->Shape == nsAsk ? Name + prompt : rtl::Gbk("您邀请 ") + Name + prompt;
      // With Name "Tom" and Code 33 the prompt counts 22, so the accept word starts at g + 25 and,
      // after 4 for it and 3 for the dash, the refuse word at g + 32.
      std::vector<std::pair<uint16_t, int32_t>> words{{n->Link1, g + GbkLength(line)}};
      if (n->Shape == nsAsk) {
        line += accept + dash;
        words.push_back({n->Link2, g + GbkLength(line)});
        line += refuse;
      } else {
        line += cancel;
      }
      AppendText(line);
      // Zero in the plain case, 2 when an open line was closed first, and lower when old
      // paragraphs were trimmed.
      const int32_t shift = EndPos() - (g + GbkLength(line) + kParagraphEnd);
      for (auto& [kind, start] : words) AddLink(kind, Name, Data, start + shift);
      ScrollToEnd();
      break;
    }
    case nsIfRemoved:
      // Once the invitation has been answered its link is gone, and no line appears.
      if (RemoveLink(n->RemoveFirst, Data)) AppendLine(Name + prompt);
      break;
    case nsSay:
      AppendLine(Name + prompt);
      break;
    case nsRemoveOnly:
      break;
  }
  if (n->RemoveAfter1) RemoveLink(n->RemoveAfter1, Data);
  if (n->RemoveAfter2) RemoveLink(n->RemoveAfter2, Data);
  SetCaret(EndPos());
}

// Takes off every link with this kind and Data; the word stays in the text in its own look. After
// an erase the next entry slides into slot i, so i is not advanced.
bool TRichEdit_Links::RemoveLink(int Kind, void* Data) {
  bool removed = false;
  for (size_t i = 0; i < links_.size();) {
    if (links_[i].Entry.Kind == Kind && links_[i].Entry.Data == Data) {
      ClearLink(links_[i].Word);
      links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    } else {
      ++i;
    }
  }
  return removed;
}

// Start is compared with where the words stand now, not with the stored Start. Answering removes
// the partner too, so accepting also unlinks the refuse word. The loop must return after that,
// since removal changes the vector it runs over. Anchors without an entry, such as URLs and
// account names, are told apart by their text.
void TRichEdit_Links::LinkClicked(int32_t Start, int32_t Length) {
  for (const TLink& l : links_) {
    if (ChatPos(l.Word.selectionStart()) != Start) continue;
    const TLinkEntry e = l.Entry;  // the owner may change the table
    if (OnLinkAction) OnLinkAction(e.Kind, e.Name, e.Data);
    if (const uint16_t partner = PartnerLinkKind(e.Kind)) RemoveLink(partner, e.Data);
    RemoveLink(e.Kind, e.Data);
    return;
  }
  SetSelection(Start, Length);
  const std::string text = SelText();
  if (IsUrlLike(text)) {
    SetCaret(Start);
    if (OnUrlClick) {
      OnUrlClick(text);
    } else {
      const bool bare = text.size() > 4 && strncasecmp(text.c_str(), "www.", 4) == 0;
      OpenWebUrl(bare ? "http://" + text : text);
    }
  } else if (OnWordClick) {
    OnWordClick(0, text, nullptr);
  }
}

// Returns a cursor without a selection when Pos is not on a link. Otherwise neighbours with the
// same href are joined in both directions, so a half-bold link is still measured whole.
QTextCursor TRichEdit_Links::AnchorRangeAt(int Pos) const {
  std::vector<QTextFragment> pieces;
  const QTextBlock b = document()->findBlock(Pos);
  for (auto it = b.begin(); !it.atEnd(); ++it) pieces.push_back(it.fragment());
  QTextCursor c(document());
  size_t k = 0;
  while (k < pieces.size() && !(Pos >= pieces[k].position() && Pos < pieces[k].position() + pieces[k].length())) ++k;
  if (k == pieces.size() || !pieces[k].charFormat().isAnchor()) return c;
  // A link whose look changes part way is still one link.
  const QString href = pieces[k].charFormat().anchorHref();
  auto same = [&](size_t i) { return pieces[i].charFormat().isAnchor() && pieces[i].charFormat().anchorHref() == href; };
  size_t first = k, last = k;
  while (first > 0 && same(first - 1)) --first;
  while (last + 1 < pieces.size() && same(last + 1)) ++last;
  c.setPosition(pieces[first].position());
  c.setPosition(pieces[last].position() + pieces[last].length(), QTextCursor::KeepAnchor);
  return c;
}

void TRichEdit_Links::mousePressEvent(QMouseEvent* Event) {
  QTextEdit::mousePressEvent(Event);
  if (Event->button() != Qt::LeftButton) return;
  // hitTest wants document coordinates: a press at y 30 in a view scrolled by 200 is looked up at
  // 230. ExactHit gives -1 off the text, so blank space beside a link does not open it.
  const QPointF at = Event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const int pos = document()->documentLayout()->hitTest(at, Qt::ExactHit);
  if (pos < 0) return;
  const QTextCursor range = AnchorRangeAt(pos);
  if (!range.hasSelection()) return;
  try {
    const int32_t start = ChatPos(range.selectionStart());
    LinkClicked(start, ChatPos(range.selectionEnd()) - start);
  } catch (...) {
  }
}

void TRichEdit_Links::keyPressEvent(QKeyEvent* Event) {
  const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  QString text = Event->text();
  if (enter) text = QStringLiteral("\r");
  // The owner sees the key first and swallows it by setting it to 0; other changes to key are
  // ignored. Enter arrives as CR, even when WantReturns is off and the edit then drops it.
  if (OnKeyPress && !text.isEmpty()) {
    char16_t key = text.at(0).unicode();
    OnKeyPress(key);
    if (key == 0) {
      Event->accept();
      return;
    }
  }
  if (enter && !WantReturns) {
    Event->accept();
    return;
  }
  // Selected text is about to be replaced, so it does not count: with MaxLength 100, a full edit
  // with 3 characters selected still takes a key. Backspace is not printable and skips the test.
  if (MaxLength > 0 && !text.isEmpty() && (enter || text.at(0).isPrint())) {
    const QTextCursor c = textCursor();
    const int length = document()->characterCount() - 1 - (c.selectionEnd() - c.selectionStart());
    if (length + text.size() > MaxLength) {
      Event->accept();
      return;
    }
  }
  QTextEdit::keyPressEvent(Event);
}

// Room is reckoned as for a key press. Folding line breaks afterwards can only shorten the text,
// so the limit still holds.
void TRichEdit_Links::insertFromMimeData(const QMimeData* Source) {
  QString text = Source->text();
  if (MaxLength > 0) {
    const QTextCursor c = textCursor();
    const int room = MaxLength - (document()->characterCount() - 1 - (c.selectionEnd() - c.selectionStart()));
    text = text.left(std::max(0, room));
  }
  if (!WantReturns) text.replace(QRegularExpression(QStringLiteral("[\r\n]+")), QStringLiteral(" "));
  textCursor().insertText(text);
}

bool TRichEdit_Links::IsAtBottom() {
  const QScrollBar* bar = verticalScrollBar();
  if (!bar) return true;
  // The scroll range as the chat counts it: the maximum is the whole content, the
  // page its shown part.
  const int64_t page = bar->pageStep(), pos = bar->value(), max = int64_t(bar->maximum()) + page;
  ScrollPos = static_cast<int32_t>(pos);
  // Within 40 of the end counts as the bottom, as does content of 100 or less. With a page of 300
  // and a total of 1000, position 660 is at the bottom and 659 is not.
  return !(pos + page + 40 < max && max > 100);
}

// Neighbouring fragments of the same look merge, so a word that differs just by its link mark
// joins the text around it. CR LF goes between paragraphs, not after the last.
TRtfRuns TRichEdit_Links::Runs() const {
  TRtfRuns runs;
  auto add = [&runs](TRtfRun r) {
    if (!runs.empty() && runs.back().SameLook(r))
      runs.back().Text += r.Text;
    else
      runs.push_back(std::move(r));
  };
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      TRtfRun r = RunOf(it.fragment().charFormat());
      r.Text = vcl::FromQString(it.fragment().text());
      add(std::move(r));
    }
    if (b.next().isValid()) {
      if (runs.empty()) runs.push_back(TRtfRun());
      runs.back().Text += "\r\n";
    }
  }
  return runs;
}

std::string TRichEdit_Links::Rtf() const { return RtfCodec::Write(Runs()); }

std::string TRichEdit_Links::PlainText() const { return RtfCodec::PlainText(Runs()); }

TEditPanel::TEditPanel(QWidget* Owner) : QWidget(Owner), LinksEdit(new TRichEdit_Links(this)) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LinksEdit);
  LinksEdit->setFrameShape(QFrame::NoFrame);
}

// Deleting the child here takes it out of the panel's child list, so QWidget's destructor does not
// delete it again.
TEditPanel::~TEditPanel() { delete LinksEdit; }

}  // namespace vizu

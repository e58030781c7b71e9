#pragma once
// Every chat text box: a rich-text edit that takes and gives the chat's RTF, writes
// the chat's system, "says" and invitation lines, and routes a click on a link to
// its owner. Positions are the chat's own: a double-byte character counts two and
// every paragraph end two, whatever the toolkit counts underneath.
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlogic/RtfCodec.h"

namespace vizu {

// Link kinds of the invitation and friend-request notices.
enum : uint16_t {
  lkVideoViewAccept = 257, lkVideoViewRefuse, lkVideoViewCancel,
  lkAudioListenAccept = 260, lkAudioListenRefuse, lkAudioListenCancel,
  lkVideoChatAccept = 273, lkVideoChatRefuse, lkVideoChatCancel,
  lkAudioChatAccept = 276, lkAudioChatRefuse, lkAudioChatCancel,
  lkFriendAccept = 289, lkFriendRefuse,
};

// The kind answered together with Kind (an accept with its refuse), 0 for none.
uint16_t PartnerLinkKind(uint16_t Kind);

// One answer word of a notice.
struct TLinkEntry {
  uint16_t Kind = 0;
  std::string Name;       // the other user, cut to 100 bytes on a character
  void* Data = nullptr;   // the owner's value, the same for every link of one invitation
  int32_t Start = 0;      // where the word is now
  int32_t Length = 4;     // one two-character word
};

// The length of a transcript of the chat, in characters.
constexpr int kTranscriptMaxLength = 1048576;

class TRichEdit_Links : public QTextEdit {
 public:
  explicit TRichEdit_Links(QWidget* Owner = nullptr);
  ~TRichEdit_Links() override;

  // The link table, each Start where its word stands now: the words are anchors in
  // the text, so a line cut above them takes the links along.
  std::vector<TLinkEntry> Links() const;
  int LinkCount() const { return static_cast<int>(links_.size()); }

  std::function<void(int Kind, const std::string& Name, void* Data)> OnLinkAction;
  // A clicked word without "." or "/": Kind 0, Data nil.
  std::function<void(int Kind, const std::string& Text, void* Data)> OnWordClick;
  // A clicked word with "." or "/"; unassigned, a web address opens in the browser.
  std::function<void(const std::string& Text)> OnUrlClick;
  // A typed character before the edit takes it; set Key to 0 to swallow it.
  std::function<void(char16_t& Key)> OnKeyPress;
  int32_t ScrollPos = 0;

  // Text (GBK) as a new paragraph at the end, turned into RTF and read back in.
  void AppendText(const std::string& Text);
  // An RTF text (a message body) read in at the caret; where it starts.
  int32_t InsertRtf(std::string_view Rtf);
  void AddSystemLine(const std::string& Text);
  void AddSaysLine(const std::string& Account, const std::string& DisplayName);
  void AddNotice(int Code, const std::string& Name, void* Data);
  // A click on the word at Start..Start+Length.
  void LinkClicked(int32_t Start, int32_t Length);
  // Every entry of Kind and Data back to plain text; true when one went.
  bool RemoveLink(int Kind, void* Data);
  void MarkSelectionAsLink();
  void ClearLinkMark();
  void SetGrayStyle();
  // False only while the reader is scrolled up from the end of a long transcript.
  bool IsAtBottom();

  // The whole text as the chat's RTF and as plain GBK text.
  TRtfRuns Runs() const;
  std::string Rtf() const;
  std::string PlainText() const;

  // Positions of the chat against the toolkit's.
  int32_t ChatPos(int QtPos) const;
  int QtPos(int32_t ChatPos) const;
  int32_t SelStart() const;
  int32_t SelLength() const;
  void SetSelection(int32_t Start, int32_t Length);
  void SetCaret(int32_t Pos) { SetSelection(Pos, 0); }
  int32_t EndPos() const;
  std::string SelText() const;  // GBK

  // The text is kept to this many characters (0: no limit): what is typed or pasted
  // stops there; a text read in takes at most half of it, the oldest paragraphs
  // making room, so the newest always shows.
  int MaxLength = 0;
  // Enter starts a new line only when set.
  bool WantReturns = true;

  // The look that typing and SetGrayStyle change: the selection's, or the caret's.
  QTextCharFormat CurrentAttributes() const;
  void SetCurrentAttributes(const QTextCharFormat& Format);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void insertFromMimeData(const QMimeData* Source) override;

 private:
  struct TLink {
    TLinkEntry Entry;
    QTextCursor Word;  // follows its word through edits above it
  };
  void MarkLink(const QTextCursor& Range);
  void ClearLink(const QTextCursor& Range);
  void AddLink(uint16_t Kind, const std::string& Name, void* Data, int32_t Start);
  void AppendLine(const std::string& Line);
  void ScrollToEnd();
  void InsertRuns(const TRtfRuns& Runs);
  // Runs that would pass MaxLength are cut, the oldest paragraphs going first.
  void MakeRoomFor(TRtfRuns& Runs);
  void DetectUrls(int From, int To);
  QTextCursor AnchorRangeAt(int QtPos) const;

  std::vector<TLink> links_;
  QTextCharFormat typing_;
  bool detecting_ = false;
};

// The panel around one chat edit: white, no border, the edit filling it.
class TEditPanel : public QWidget {
 public:
  explicit TEditPanel(QWidget* Owner = nullptr);
  ~TEditPanel() override;
  TRichEdit_Links* LinksEdit;
};

}  // namespace vizu

// The frame's chat: the two room transcripts, the send box, private lines through
// the conversation window and the history, the automatic answer, and the short chat
// bar's queue.
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "classframe/ChatFrame.h"
#include "classlogic/ChatHistory.h"
#include "classlogic/FrameRules.h"
#include "classlogic/TagReply.h"
#include "foundation/UrlOpener.h"
#include "classui/ChatUsers.h"
#include "classui/RichEditLinks.h"
#include "rtl/Gbk.h"

namespace vizu {

namespace {

// The transcript keeps its last lines only: the cut runs before a room line is added.
void CutTranscript(TRichEdit_Links& Edit) {
  QTextDocument& doc = *Edit.document();
  const int32_t cut = TranscriptLinesToCut(doc.blockCount());
  if (cut <= 0) return;
  // The selection runs from the start over the first `cut` blocks with their line ends, so with a
  // cut of 3 the fourth line becomes the first and no empty line is left in their place.
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::Start);
  c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, cut);
  c.removeSelectedText();
}

// Leading lines that hold nothing but spaces go before a text is sent.
void DropEmptyLeadingLines(TRichEdit_Links& Edit) {
  QTextDocument& doc = *Edit.document();
  // A text document keeps at least one block, so the loop stops at the last one. Blank lines after
  // the first written line stay, as they belong to the message.
  while (doc.blockCount() > 1 && doc.firstBlock().text().trimmed().isEmpty()) {
    QTextCursor c(doc.firstBlock());
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  // The last remaining block may still hold spaces; clearing it lets SendChatRich see an empty
  // edit by its end position.
  if (doc.blockCount() == 1 && doc.firstBlock().text().trimmed().isEmpty()) Edit.clear();
}



}  // namespace

TRichEdit_Links* TFrame_Chat_Client::TranscriptAllEdit() const {
  return TranscriptAll ? TranscriptAll->LinksEdit : nullptr;
}
TRichEdit_Links* TFrame_Chat_Client::TranscriptTeacherEdit() const {
  return TranscriptTeacher ? TranscriptTeacher->LinksEdit : nullptr;
}
TRichEdit_Links* TFrame_Chat_Client::SendBoxEdit() const { return SendBox ? SendBox->LinksEdit : nullptr; }

void TFrame_Chat_Client::ClearTranscripts() {
  for (TRichEdit_Links* e : {TranscriptAllEdit(), TranscriptTeacherEdit()})
    if (e) e->clear();
}

void TFrame_Chat_Client::ShowMessageText(const std::string& Text, const std::string* RichText,
                                         const TUserRecord& ToUser, const TUserRecord& FromUser, int32_t Kind) {
  if (!Client) return;
  // An id of 0 on either side marks a line for the whole room. It goes to both transcripts and is
  // done here; the rest of the method deals with private lines only.
  if (ToUser.UserId == 0 || FromUser.UserId == 0) {
    TRichEdit_Links* all = TranscriptAllEdit();
    TRichEdit_Links* teacher = TranscriptTeacherEdit();
    if (!all || !teacher) return;
    Panel_Rec->setEnabled(false);
    try {
      // The cut comes before WriteRoomLine, which remembers the reader's selection as positions.
      // Cutting after that would shift the text away from under them.
      CutTranscript(*teacher);
      CutTranscript(*all);
      // Main is true for one of the two transcripts only, so the short chat bar gets each line
      // once.
      WriteRoomLine(*all, Text, RichText, FromUser, Kind, true);
      WriteRoomLine(*teacher, Text, RichText, FromUser, Kind, false);
    } catch (...) {
      // A line that cannot be written leaves the transcripts as they are.
    }
    Panel_Rec->setEnabled(true);
    return;
  }

  if (ToUser.UserId == FromUser.UserId) return;
  const int32_t own = Client->OwnUser.UserId;
  TUserRecord peer;
  // The peer is whichever side is not the own user: with own 12, a line from 30 to 12 and one from
  // 12 to 30 both belong to the conversation with 30. A line between two others is dropped.
  if (ToUser.UserId == own)
    peer = FromUser;
  else if (FromUser.UserId == own)
    peer = ToUser;
  else
    return;
  const std::string body = RichText ? *RichText : std::string();
  // Only pairs of positive ids are kept in the history; a peer with a negative id still gets its
  // line in the conversation window below.
  if (peer.UserId > 0 && own > 0 && ChatHistory)
    ChatHistory->AppendLater(own, Client->OwnUser.UserName, peer.UserId, peer.UserName,
                        Client->GetUserDisplayName(FromUser.UserId), Client->GetUserDisplayName(ToUser.UserId), Text,
                        body);
  // A record that carries no name at all is not passed on as a card.
  if (!peer.UserName.empty() || !peer.NickName.empty()) {
    Client->UpdateUserCard(peer);
    Client->RequestProfile(peer.UserId);
  }
  if (ChatUsers) ChatUsers->GetUserChatPane(peer)->AppendMessage(Kind, Text, body);

  TPrivateMessage m;
  // The body string is empty both for a missing rich text and for an empty one; this flag keeps
  // the two apart.
  m.HasBody = RichText != nullptr;
  m.FromId = FromUser.UserId;
  m.OwnId = own;
  m.Kind = Kind;
  if (const auto reply = AutoReplyFor(m, AutoReplyOn, AutoReplyText, AcceptChatChecked)) {
    // SendChatRich takes its text from an edit, so the answer goes through a hidden one that lives
    // for this block only. The answer is GBK and Qt wants Unicode, hence the conversion.
    TRichEdit_Links edit(Panel_Rec);
    edit.hide();
    edit.setPlainText(QString::fromStdString(rtl::GbkToUtf8(*reply)));
    SendChatRich(FromUser.UserId, &edit, 1);
  }
}

void TFrame_Chat_Client::WriteRoomLine(TRichEdit_Links& Edit, const std::string& Text, const std::string* RichText,
                                       const TUserRecord& FromUser, int32_t Kind, bool Main) {
  // Both the scroll position and the selection must be read before anything is written, as the
  // writing below moves the caret and lengthens the text.
  const bool atBottom = Edit.IsAtBottom();
  const int32_t selStart = Edit.SelStart(), selLength = Edit.SelLength();
  if (RichText) {
    // Ids of zero or below are shown by number instead of account name: -5 becomes "G-5".
    const std::string account =
        FromUser.UserId <= 0 ? "G" + std::to_string(FromUser.UserId) : FromUser.UserName;
    const std::string display = ShortNameOf(FromUser);
    Edit.AddSaysLine(account, display);
    Edit.SetCaret(Edit.EndPos());
    const int32_t from = Edit.InsertRtf(*RichText);
    // InsertRtf gives the position where the text begins. Selecting from there to the end, say 120
    // to 135 with a length of 15, lets the lines below read and format just the message, without
    // its heading.
    Edit.SetSelection(from, Edit.EndPos() - from);
    // This has to run while the message is still selected, because the queue takes its plain text
    // from the selection.
    if (Main) QueueShortChatLine(display + "(" + account + ")" + rtl::Gbk(" 说："), Edit.SelText());
    QTextCursor c = Edit.textCursor();
    QTextBlockFormat indent;
    indent.setTextIndent(10);
    c.mergeBlockFormat(indent);
    if (Main && Kind == 1) {
      QTextCharFormat red;
      red.setForeground(Qt::red);
      c.mergeCharFormat(red);
    }
    // The line is written, not chosen: nothing of it stays selected.
    Edit.SetCaret(Edit.EndPos());
  } else if (Main) {
    Edit.AddSystemLine(Text);
    QueueShortChatLine(rtl::Gbk("系统消息: "), Text);
  } else {
    Edit.AppendText(Text);
  }
  // A reader at the end follows the new line; one who has scrolled up or marked text gets the
  // earlier selection back.
  if (atBottom)
    Edit.verticalScrollBar()->setValue(Edit.verticalScrollBar()->maximum());
  else
    Edit.SetSelection(selStart, selLength);
}

void TFrame_Chat_Client::SendChatRich(int32_t Target, TRichEdit_Links* Edit, int32_t Kind) {
  if (!Edit) return;
  DropEmptyLeadingLines(*Edit);
  if (Edit->EndPos() <= 2) return;
  const std::string rtf = Edit->Rtf();
  if (rtf.empty() || !Client) return;
  // The length goes along in bytes, and the edit is emptied only after the send. The early returns
  // above leave what remains of the text in the edit.
  Client->SendChatText(Target, rtf.data(), static_cast<int32_t>(rtf.size()), Kind);
  Edit->clear();
}

void TFrame_Chat_Client::SpeedButton_SendMsgClick() { SendChatRich(0, SendBoxEdit(), 0); }

void TFrame_Chat_Client::SendBoxKeyPress(char16_t& Key) {
  if (Key != 13) return;
  SpeedButton_SendMsgClick();
  // Enter empties the box even when SendChatRich returned early, and the key is handed back as 0
  // to mark it as used up.
  if (TRichEdit_Links* e = SendBoxEdit()) e->clear();
  Key = 0;
}

void TFrame_Chat_Client::OpenChatLink(const std::string& Url) {
  // A classmate wrote the link: it never reaches the program's link actions. The
  // site's own invitation page loads out of sight and enters its room by its own
  // program link; anything else opens in the system's browser, web addresses only.
  if (IsOwnInviteLink(Url, BookWebRoot())) {
    if (ChatUsers) ChatUsers->hide();
    TempBrowser().Navigate(Url);
    return;
  }
  OpenWebUrl(Url);
}

void TFrame_Chat_Client::OpenUserChatUrl(const std::string& Url) {
  // The answer comes through a callback, so UserCardDownloaded checks for the client again when it
  // runs.
  DownloadLines(Url, [this](bool Ok, const std::vector<std::string>& Lines) { UserCardDownloaded(Ok, Lines); });
}

void TFrame_Chat_Client::UserCardDownloaded(bool Ok, const std::vector<std::string>& Lines) {
  if (!Ok || !Client) return;
  const std::optional<TUserRecord> card = ParseUserCard(Lines);
  if (!card) return;
  Client->UpdateUserCard(*card);
  Client->RequestProfile(card->UserId);
  if (ChatUsers) ChatUsers->OpenUserChat(*card);
}

void TFrame_Chat_Client::Popmenu_AcceptChatClick() {
  // The frame's own flag is the one that is switched; the client only gets a copy as 1 or 0.
  // Without a client the choice is still kept here, and ShowMessageText reads it for the automatic
  // answer.
  AcceptChatChecked = !AcceptChatChecked;
  if (Client) Client->AcceptChat = AcceptChatChecked ? 1 : 0;
}

void TFrame_Chat_Client::Popmenu_AcceptPubClick() {
  AcceptPubChecked = !AcceptPubChecked;
  if (Client) Client->AcceptPub = AcceptPubChecked ? 1 : 0;
}

// ---- the short chat bar's queue

void TFrame_Chat_Client::QueueShortChatLine(const std::string& Name, const std::string& Text) {
  // Every access to the queue in these methods takes this lock, and none of them calls another
  // while holding it, which a plain mutex would not allow.
  std::lock_guard<std::mutex> hold(shortChatLock_);
  shortChat_.push_back(TBackUpMessageRec{Name, Text, 0});
}

bool TFrame_Chat_Client::GetShortChatLine(size_t Index, TBackUpMessageRec& Line) {
  std::lock_guard<std::mutex> hold(shortChatLock_);
  // Index 0 is the oldest line. Past the end the caller's Line is left untouched; otherwise it
  // gets a copy that stays valid after the lock is gone.
  if (Index >= shortChat_.size()) return false;
  Line = shortChat_[Index];
  return true;
}

void TFrame_Chat_Client::DropShortChatLine() {
  std::lock_guard<std::mutex> hold(shortChatLock_);
  // The last line is never dropped here: three lines become two, but one stays one. Only
  // ResetShortChat empties the queue.
  if (shortChat_.size() > 1) shortChat_.erase(shortChat_.begin());
}

void TFrame_Chat_Client::ResetShortChat() {
  std::lock_guard<std::mutex> hold(shortChatLock_);
  shortChat_.clear();
}

size_t TFrame_Chat_Client::ShortChatCount() {
  std::lock_guard<std::mutex> hold(shortChatLock_);
  return shortChat_.size();
}

}  // namespace vizu

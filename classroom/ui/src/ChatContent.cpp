/*
 * Provides one conversation's pane: a read-only transcript above, a formatting toolbar and a
 * compose edit below. The constructor builds the frame and the toolbar, but both edits come only
 * with InitConversation, so the methods that use them check for null first. Outgoing text leaves
 * through OnSend as an edit control, whether typed or passed to SendText; incoming text enters
 * through AppendMessage, and link actions are sorted by RouteOf in HandleEvent. The flags Unread,
 * Flash and Used are public state that the owner of the pane reads and resets.
 */
#include "classui/ChatContent.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "classlogic/FrameRules.h"
#include "foundation/SkinPictures.h"
#include "rtl/Strings.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"
#include "vcl/WindowColor.h"

namespace vizu {
namespace {

constexpr vcl::TColor kPaneColor = 15527148;  // RGB 236, 236, 236

QWidget* Panel(QWidget* parent) {
  auto* w = new QWidget(parent);
  vcl::SetWindowColor(w, kPaneColor);
  return w;
}

QToolButton* CheckButton(QWidget* parent, const char* text, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setText(QString::fromUtf8(text));
  b->setToolTip(QString::fromUtf8(hint));
  b->setCheckable(true);
  b->setAutoRaise(true);
  return b;
}

void SetEditColor(TEditPanel& panel) {
  vcl::SetWindowColor(&panel, kPaneColor);
  // The edit paints its text area with the palette's Base role, which the window colour does not
  // touch, so it is set separately.
  QPalette pal = panel.LinksEdit->palette();
  pal.setColor(QPalette::Base, vcl::ToQColor(kPaneColor));
  panel.LinksEdit->setPalette(pal);
}

// Which notices mark the pane unread, which only change its links, which answers
// go to the owner.
enum TEventRoute { erNone, erNoticeUnread, erNotice, erAnswer };
// The ranges have gaps, and a kind inside a gap is ignored: 10 is a notice that marks the pane
// unread, 11 a notice that does not, 15 nothing, 260 an answer.
TEventRoute RouteOf(int Kind) {
  if ((Kind >= 1 && Kind <= 10) || (Kind >= 17 && Kind <= 21) || (Kind >= 33 && Kind <= 35)) return erNoticeUnread;
  if ((Kind >= 11 && Kind <= 14) || Kind == 27 || Kind == 28) return erNotice;
  if ((Kind >= 257 && Kind <= 262) || (Kind >= 273 && Kind <= 275) || Kind == 289 || Kind == 290) return erAnswer;
  return erNone;
}

}  // namespace

TFrameChatContent::TFrameChatContent(QWidget* Owner) : QWidget(Owner) {
  resize(584, 483);
  vcl::SetWindowColor(this, kPaneColor);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel_Client = Panel(this);
  outer->addWidget(Panel_Client);
  auto* client = new QVBoxLayout(Panel_Client);
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(0);
  Panel_Recieve = Panel(Panel_Client);
  auto* receive = new QVBoxLayout(Panel_Recieve);
  receive->setContentsMargins(0, 0, 0, 0);
  client->addWidget(Panel_Recieve, 1);

  Panel_Bottom = Panel(Panel_Client);
  Panel_Bottom->setFixedHeight(84);
  client->addWidget(Panel_Bottom);
  auto* bottom = new QHBoxLayout(Panel_Bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  Panel_Send = Panel(Panel_Bottom);
  bottom->addWidget(Panel_Send, 1);
  Panel_SendButton = Panel(Panel_Bottom);
  Panel_SendButton->setFixedWidth(75);
  bottom->addWidget(Panel_SendButton);
  VekImageButton_Send = new TVekImageButton(Panel_SendButton);
  LoadVekImageButtonFaces(*VekImageButton_Send, "check");
  VekImageButton_Send->SetBounds(10, 9, 32, 32);
  VekImageButton_Send->OnClick = [this](QObject*) { VekImageButton_SendClick(); };

  auto* send = new QVBoxLayout(Panel_Send);
  send->setContentsMargins(0, 0, 0, 0);
  send->setSpacing(0);
  StandardToolBar = Panel(Panel_Send);
  send->addWidget(StandardToolBar);
  auto* bar = new QHBoxLayout(StandardToolBar);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(1);
  FontName = new QComboBox(StandardToolBar);
  FontName->setFixedWidth(133);
  FontName->setMaxVisibleItems(10);
  FontName->setToolTip(QStringLiteral("Font Name|Select font name"));
  FontSize = new QLineEdit(QStringLiteral("0"), StandardToolBar);
  FontSize->setFixedWidth(32);
  FontSize->setToolTip(QStringLiteral("Font Size|Select font size"));
  UpDown1 = new QSpinBox(StandardToolBar);
  UpDown1->setMinimum(0);
  UpDown1->setMaximum(30);
  // Sixteen pixels leave room for the arrows only; the number itself is shown and typed in
  // FontSize.
  UpDown1->setFixedWidth(16);
  UpDown1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  BoldButton = CheckButton(StandardToolBar, "B", "Bold");
  ItalicButton = CheckButton(StandardToolBar, "I", "Italic");
  UnderlineButton = CheckButton(StandardToolBar, "U", "Underline");
  LeftAlign = CheckButton(StandardToolBar, "≡", "Align Left");
  CenterAlign = CheckButton(StandardToolBar, "≡", "Center");
  RightAlign = CheckButton(StandardToolBar, "≡", "Align Right");
  // Auto-exclusive buttons under one parent form a group, so checking one alignment unchecks the
  // other two. The remaining toggles stay outside it and combine freely.
  for (QToolButton* b : {LeftAlign, CenterAlign, RightAlign}) b->setAutoExclusive(true);
  Insert_Phonice = CheckButton(StandardToolBar, "[æ]", "phonetic");
  for (QWidget* w : std::initializer_list<QWidget*>{FontName, FontSize, UpDown1, BoldButton, ItalicButton,
                                                    UnderlineButton, LeftAlign, CenterAlign, RightAlign,
                                                    Insert_Phonice})
    bar->addWidget(w);
  bar->addStretch(1);

  connect(FontName, &QComboBox::currentIndexChanged, this, [this] { FontNameChange(); });
  // The size is taken when the user has finished typing it (or steps it): taken at
  // every key, clearing the box to type "3" would first set 10 and then read "103".
  connect(FontSize, &QLineEdit::editingFinished, this, [this] { FontSizeChange(); });
  connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) {
    FontSize->setText(QString::number(v));
    FontSizeChange();
  });
  // The clicked signal comes from the user's clicks, not from setChecked(), so code can change a
  // button's state without formatting the text.
  connect(BoldButton, &QToolButton::clicked, this, [this] { BoldButtonClick(); });
  connect(ItalicButton, &QToolButton::clicked, this, [this] { ItalicButtonClick(); });
  connect(UnderlineButton, &QToolButton::clicked, this, [this] { UnderlineButtonClick(); });
  connect(LeftAlign, &QToolButton::clicked, this, [this] { LeftAlignClick(); });
  connect(CenterAlign, &QToolButton::clicked, this, [this] { CenterAlignClick(); });
  connect(RightAlign, &QToolButton::clicked, this, [this] { RightAlignClick(); });
  connect(Insert_Phonice, &QToolButton::clicked, this, [this] { Insert_PhoniceClick(); });

  // This panel is never shown by the code here; SendText uses it as the parent of its temporary
  // edit.
  Panel_Left = Panel(this);
  Panel_Left->hide();
  // The default puts the symbols in as plain text at the caret; the owner may replace the
  // function.
  InsertPhonetic = [](TRichEdit_Links& Edit, const std::string& Text) {
    Edit.textCursor().insertText(vcl::ToQString(Text));
  };
}

TFrameChatContent::~TFrameChatContent() = default;

void TFrameChatContent::LoadFontNames() {
  QStringList names = QFontDatabase::families();
  names.sort();
  FontName->clear();
  FontName->addItems(names);
}

// Meant to run once per pane: a second call would add another pair of edits to the layouts. Used
// ends up true, so a caller that opens a pane only for browsing has to clear it afterwards.
void TFrameChatContent::InitConversation(int32_t Peer, const std::string& Name) {
  // Filling the font list changes its current index, which calls FontNameChange; Busy keeps that
  // from being taken for a choice by the user.
  Busy = true;
  LoadFontNames();
  Flash = false;
  Unread = false;

  ReceivePanel = new TEditPanel(Panel_Recieve);
  ReceivePanel->setObjectName(QStringLiteral("ReceivePanel"));
  Panel_Recieve->layout()->addWidget(ReceivePanel);
  SetEditColor(*ReceivePanel);
  TRichEdit_Links* transcript = ReceivePanel->LinksEdit;
  transcript->OnLinkAction = [this](int Kind, const std::string& N, void* Data) { HandleEvent(Kind, N, Data); };
  transcript->OnUrlClick = [this](const std::string& Text) { UrlClicked(Text); };
  transcript->setReadOnly(true);
  transcript->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // As long as a room transcript: a peer's line is bounded by the transport only.
  transcript->MaxLength = kTranscriptMaxLength;

  SendPanel = new TEditPanel(Panel_Send);
  SendPanel->setObjectName(QStringLiteral("SendPanel"));
  Panel_Send->layout()->addWidget(SendPanel);
  SetEditColor(*SendPanel);
  TRichEdit_Links* compose = SendPanel->LinksEdit;
  compose->OnLinkAction = [this](int Kind, const std::string& N, void* Data) { HandleEvent(Kind, N, Data); };
  compose->setReadOnly(false);
  compose->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Return is caught in ComposeKeyPress and sends the text instead of starting a new line.
  compose->OnKeyPress = [this](char16_t& Key) { ComposeKeyPress(Key); };
  compose->WantReturns = false;
  compose->MaxLength = 400;

  Busy = false;
  PeerId = Peer;
  PeerName = Name;
  Used = true;
}

void TFrameChatContent::VekImageButton_SendClick() {
  // The handler receives the compose edit itself, not a copy of its text, and the edit is cleared
  // right after. It must take what it needs before it returns. The edit is cleared even when no
  // handler is set.
  if (OnSend && ComposeEdit()) OnSend(PeerId, ComposeEdit(), 0);
  if (ComposeEdit()) ComposeEdit()->clear();
}

void TFrameChatContent::ComposeKeyPress(char16_t& Key) {
  // A single key is enough to count the conversation as used, which keeps the chat window from
  // dropping it as merely browsed.
  Used = true;
  if (Key == u'\r') {
    VekImageButton_Send->Click();
    // A zero key tells the edit to drop the character, so the Return does not end up in the
    // emptied edit.
    Key = 0;
  }
}

void TFrameChatContent::SendText(const std::string& Text) {
  // The edit lives on the stack and is gone when this method returns, so the OnSend handler must
  // not keep the pointer. What the user has typed in the compose edit stays untouched.
  TEditPanel hidden(Panel_Left);
  hidden.LinksEdit->AppendText(Text);
  if (OnSend) OnSend(PeerId, hidden.LinksEdit, 0);
}

void TFrameChatContent::UrlClicked(const std::string& Text) {
  if (OnLinkClick) OnLinkClick(Text);
}

void TFrameChatContent::AppendMessage(int, const std::string& Header, const std::string& Body) {
  TRichEdit_Links* transcript = Transcript();
  if (!transcript) return;
  // Kept as the room's transcript is: its last lines only.
  if (const int32_t cut = TranscriptLinesToCut(transcript->document()->blockCount()); cut > 0) {
    QTextCursor first(transcript->document());
    // Moving by whole blocks with the anchor kept selects the first cut lines with their line
    // ends: a cut of 3 selects up to the start of the fourth line. The cut is made before the new
    // message goes in, so it is based on the old line count.
    first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, cut);
    first.removeSelectedText();
  }
  transcript->AppendText(Header);
  Unread = true;
  Used = true;
  if (!Body.empty()) {
    // The user may have clicked anywhere in the transcript, so the caret is set back to the end
    // before the body goes in.
    QTextCursor end(transcript->document());
    end.movePosition(QTextCursor::End);
    transcript->setTextCursor(end);
    transcript->InsertRtf(Body);
  }
  transcript->verticalScrollBar()->setValue(transcript->verticalScrollBar()->maximum());
}

void TFrameChatContent::HandleEvent(int Kind, const std::string& Name, void* Data) {
  switch (RouteOf(Kind)) {
    case erNoticeUnread:
      if (Transcript()) Transcript()->AddNotice(Kind, Name, Data);
      Unread = true;
      break;
    case erNotice:
      if (Transcript()) Transcript()->AddNotice(Kind, Name, Data);
      break;
    case erAnswer:
      if (OnInvitationAction) OnInvitationAction(Kind, Name, Data);
      // The pane is marked unread whether or not a handler took the answer.
      Unread = true;
      break;
    case erNone:
      break;
  }
}

void TFrameChatContent::Insert_PhoniceClick() {
  if (Frame_Phonice1) {
    QWidget* parent = Frame_Phonice1->parentWidget();
    // The frame's lower right corner is put on the button's upper right corner, by way of global
    // coordinates because the two may have different parents. With that corner at (300, 400) and a
    // frame of 200 x 150, the frame goes to (100, 250). A frame without a parent is placed in
    // global coordinates directly.
    const QPoint buttonTopRight = Insert_Phonice->mapToGlobal(QPoint(Insert_Phonice->width(), 0));
    const QPoint at = parent ? parent->mapFromGlobal(buttonTopRight) : buttonTopRight;
    Frame_Phonice1->move(at.x() - Frame_Phonice1->width(), at.y() - Frame_Phonice1->height());
    Frame_Phonice1->setVisible(Insert_Phonice->isChecked());
    Frame_Phonice1->raise();
  }
  if (ComposeEdit()) ComposeEdit()->setFocus();
}

void TFrameChatContent::PhoneticSelected(const std::string& Text) {
  // The word "close" is a command from the phonetic frame, not text to insert. The button is
  // unchecked to match the hidden frame, and as setChecked() sends no click, Insert_PhoniceClick
  // does not run again.
  if (Text == "close") {
    if (Frame_Phonice1) Frame_Phonice1->hide();
    Insert_Phonice->setChecked(Frame_Phonice1 && Frame_Phonice1->isVisible());
    return;
  }
  if (ComposeEdit() && InsertPhonetic) InsertPhonetic(*ComposeEdit(), Text);
}

void TFrameChatContent::MergeComposeFormat(const QTextCharFormat& Format) {
  if (!ComposeEdit()) return;
  ComposeEdit()->setFocus();
  // Merging changes only the properties set in Format, which is why the callers fill in just one:
  // making text bold leaves its font and size alone. The focus returns to the edit so that typing
  // can go on.
  ComposeEdit()->mergeCurrentCharFormat(Format);
}

void TFrameChatContent::FontNameChange() {
  if (Busy || FontName->currentIndex() < 0) return;
  QTextCharFormat f;
  f.setFontFamilies(QStringList{FontName->currentText()});
  MergeComposeFormat(f);
}

void TFrameChatContent::FontSizeChange() {
  if (Busy) return;
  // Empty text, a non-number and 0 become 10; other values are held between 5 and 30, so 3 gives 5
  // and 45 gives 30. The result is written back to the box, so it shows the size in use.
  int n = rtl::StrToIntDef(vcl::FromQString(FontSize->text()), 0);
  if (n == 0) n = 10;
  n = std::clamp(n, 5, 30);
  if (!SendPanel) return;
  QTextCharFormat f;
  f.setFontPointSize(n);
  MergeComposeFormat(f);
  FontSize->setText(QString::number(n));
}

void TFrameChatContent::BoldButtonClick() {
  if (Busy) return;
  QTextCharFormat f;
  f.setFontWeight(BoldButton->isChecked() ? QFont::Bold : QFont::Normal);
  MergeComposeFormat(f);
}

void TFrameChatContent::ItalicButtonClick() {
  if (Busy) return;
  QTextCharFormat f;
  f.setFontItalic(ItalicButton->isChecked());
  MergeComposeFormat(f);
}

void TFrameChatContent::UnderlineButtonClick() {
  if (Busy) return;
  QTextCharFormat f;
  f.setFontUnderline(UnderlineButton->isChecked());
  MergeComposeFormat(f);
}

void TFrameChatContent::Align(Qt::Alignment Alignment) {
  if (!ComposeEdit()) return;
  ComposeEdit()->setFocus();
  ComposeEdit()->setAlignment(Alignment);
}

void TFrameChatContent::LeftAlignClick() { Align(Qt::AlignLeft); }
void TFrameChatContent::CenterAlignClick() { Align(Qt::AlignHCenter); }
void TFrameChatContent::RightAlignClick() {
  if (!Busy) Align(Qt::AlignRight);
}

}  // namespace vizu

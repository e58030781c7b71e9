#pragma once
// The pane of one private conversation: the transcript above, the compose box with
// its formatting bar and the send button below. It sends nothing itself: it hands the
// compose box to its owner.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "classui/RichEditLinks.h"
#include "foundation/VekButton.h"

namespace vizu {

class TFrameChatContent : public QWidget {
 public:
  explicit TFrameChatContent(QWidget* Owner = nullptr);
  ~TFrameChatContent() override;

  // Called once, right after the pane is made.
  void InitConversation(int32_t PeerId, const std::string& PeerName);
  // A message: its header line (GBK) and its body as RTF ("" for none).
  void AppendMessage(int Kind, const std::string& Header, const std::string& Body);
  // Notices from the classroom and answers clicked in the pane's own edits.
  void HandleEvent(int Kind, const std::string& Name, void* Data);
  // Text (GBK) sent to the partner as if typed; the compose box keeps its text.
  void SendText(const std::string& Text);
  void UrlClicked(const std::string& Text);

  // Handlers of the pane's controls.
  void VekImageButton_SendClick();
  void Insert_PhoniceClick();
  void FontNameChange();
  void FontSizeChange();
  void BoldButtonClick();
  void ItalicButtonClick();
  void UnderlineButtonClick();
  void LeftAlignClick();
  void CenterAlignClick();
  void RightAlignClick();
  // A key of the phonetic keyboard: "close" hides it, any other text goes into the box.
  void PhoneticSelected(const std::string& Text);

  bool Busy = false;
  TEditPanel* ReceivePanel = nullptr;
  TEditPanel* SendPanel = nullptr;
  std::function<void(int Kind, const std::string& Name, void* Data)> OnInvitationAction;
  std::function<void(const std::string& Text)> OnLinkClick;
  std::function<void(int32_t PeerId, TRichEdit_Links* Edit, int Flag)> OnSend;
  int32_t PeerId = 0;
  std::string PeerName;
  bool Flash = false;
  bool Unread = false;
  bool Used = false;

  QWidget* Panel_Client;
  QWidget* Panel_Bottom;
  QWidget* Panel_Recieve;
  QWidget* Panel_Send;
  QWidget* Panel_SendButton;
  QWidget* Panel_Left;
  QWidget* StandardToolBar;
  TVekImageButton* VekImageButton_Send;
  QComboBox* FontName;
  QLineEdit* FontSize;
  QSpinBox* UpDown1;
  QToolButton* BoldButton;
  QToolButton* ItalicButton;
  QToolButton* UnderlineButton;
  QToolButton* LeftAlign;
  QToolButton* CenterAlign;
  QToolButton* RightAlign;
  QToolButton* Insert_Phonice;

  // The phonetic keyboard shown over the compose box. The keyboard is its own
  // widget, made beside the pane: whoever makes it sets it here and sends its keys
  // to PhoneticSelected. InsertPhonetic puts a key's text into the compose box
  // (by default at the caret).
  QWidget* Frame_Phonice1 = nullptr;
  std::function<void(TRichEdit_Links& Edit, const std::string& Text)> InsertPhonetic;

  TRichEdit_Links* ComposeEdit() const { return SendPanel ? SendPanel->LinksEdit : nullptr; }
  TRichEdit_Links* Transcript() const { return ReceivePanel ? ReceivePanel->LinksEdit : nullptr; }

 private:
  void LoadFontNames();
  void ComposeKeyPress(char16_t& Key);
  void MergeComposeFormat(const QTextCharFormat& Format);
  void Align(Qt::Alignment Alignment);
};

}  // namespace vizu

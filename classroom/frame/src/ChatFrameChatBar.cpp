// The formatting bar over the frame's send box, the phonetic keyboard it opens, and
// the frame's two background timers: the system messages and the room's clock.
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextList>
#include <QToolButton>
#include <algorithm>

#include "classcore/RoomTrsClient.h"
#include "classframe/ChatFrame.h"
#include "classlogic/BookArea.h"
#include "classui/Phonice.h"
#include "classui/RichEditLinks.h"
#include "foundation/SystemMsg.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Strings.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// In milliseconds: the system messages are asked for once a minute, the room's time once a second.
constexpr int kSystemMessageMs = 60000;
constexpr int kRoomTimeMs = 1000;

// The name, text and hint are read as UTF-8 where Qt needs it, which the signs on the alignment
// and bullet buttons depend on. The parent owns the button.
QToolButton* CheckButton(QWidget* Parent, const char* Name, const char* Text, const char* Hint) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(QString::fromUtf8(Text));
  b->setToolTip(QString::fromUtf8(Hint));
  b->setCheckable(true);
  b->setAutoRaise(true);
  return b;
}

// Holds the tool bar's own events off while the bar shows the edit's look, also when
// that is left early.
class TUpdating {
 public:
  // The flag is set to false at the end, not back to what it was, so two of these on the same flag
  // must not overlap: the inner one would release it for the outer one too.
  explicit TUpdating(bool& Flag) : flag_(Flag) { flag_ = true; }
  ~TUpdating() { flag_ = false; }
  // A copy would clear the flag when it went away, while the first holder still counted on it.
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TFrame_Chat_Client::BuildChatToolBar() {
  // The bar is built once, and only when the send box exists, since its edit is wired up below.
  if (StandardToolBar || !SendBox) return;
  StandardToolBar = new QWidget(Panel_Send);
  StandardToolBar->setObjectName("StandardToolBar");
  auto* bar = new QHBoxLayout(StandardToolBar);
  bar->setContentsMargins(2, 0, 2, 0);
  bar->setSpacing(1);
  FontName = new QComboBox(StandardToolBar);
  FontName->setObjectName("FontName");
  FontName->hide();
  FontSize = new QLineEdit(QStringLiteral("10"), StandardToolBar);
  FontSize->setObjectName("FontSize");
  FontSize->hide();
  UpDown1 = new QSpinBox(StandardToolBar);
  UpDown1->setObjectName("UpDown1");
  // The range also limits values set by code. For a text of size 36 SelectionChange leaves 36 in
  // FontSize, while this box stops at 30.
  UpDown1->setRange(0, 30);
  UpDown1->hide();
  BoldButton = CheckButton(StandardToolBar, "BoldButton", "B", "Bold");
  ItalicButton = CheckButton(StandardToolBar, "ItalicButton", "I", "Italic");
  UnderlineButton = CheckButton(StandardToolBar, "UnderlineButton", "U", "Underline");
  LeftAlign = CheckButton(StandardToolBar, "LeftAlign", "≡", "Align Left");
  RightAlign = CheckButton(StandardToolBar, "RightAlign", "≡", "Align Right");
  CenterAlign = CheckButton(StandardToolBar, "CenterAlign", "≡", "Center");
  int tag = 0;
  for (QToolButton* b : {LeftAlign, RightAlign, CenterAlign}) {
    // The tags count 0, 1, 2 in the order left, right, centre; LeftAlignClick uses them as an
    // index, so its table must keep the same order.
    b->setProperty("Tag", tag++);
    // Buttons with this property under one parent release each other, so pressing one alignment
    // lifts the other two. Bold, italic and the rest do not have it and stay independent.
    b->setAutoExclusive(true);
  }
  BulletsButton = CheckButton(StandardToolBar, "BulletsButton", "•", "Bullets");
  Insert_Phonice = CheckButton(StandardToolBar, "Insert_Phonice", "[æ]", "phonetic");
  for (QWidget* w : std::initializer_list<QWidget*>{FontName, FontSize, UpDown1, BoldButton, ItalicButton, UnderlineButton,
                                                    LeftAlign, RightAlign, CenterAlign, BulletsButton, Insert_Phonice})
    bar->addWidget(w);
  bar->addStretch(1);

  // The bar is the context of these connections, so they end with it. The font list reports
  // changes made by code as well, which is why its handler looks at SelectionUpdating.
  QObject::connect(FontName, &QComboBox::currentIndexChanged, StandardToolBar, [this] { FontNameChange(); });
  QObject::connect(FontSize, &QLineEdit::editingFinished, StandardToolBar, [this] { FontSizeChange(); });
  // When SelectionChange sets the box, this handler must stay quiet; otherwise a size beyond the
  // range would be written back to FontSize as 30 and applied to the text.
  QObject::connect(UpDown1, &QSpinBox::valueChanged, StandardToolBar, [this](int v) {
    if (SelectionUpdating) return;
    FontSize->setText(QString::number(v));
    FontSizeChange();
  });
  // The buttons use clicked, which setChecked does not send, so showing the edit's look in the bar
  // does not format the text again.
  QObject::connect(BoldButton, &QToolButton::clicked, StandardToolBar, [this] { BoldButtonClick(); });
  QObject::connect(ItalicButton, &QToolButton::clicked, StandardToolBar, [this] { ItalicButtonClick(); });
  QObject::connect(UnderlineButton, &QToolButton::clicked, StandardToolBar, [this] { UnderlineButtonClick(); });
  for (QToolButton* b : {LeftAlign, RightAlign, CenterAlign})
    QObject::connect(b, &QToolButton::clicked, StandardToolBar, [this, b] { LeftAlignClick(b); });
  QObject::connect(BulletsButton, &QToolButton::clicked, StandardToolBar, [this] { BulletsButtonClick(); });
  QObject::connect(Insert_Phonice, &QToolButton::clicked, StandardToolBar, [this] { Insert_PhoniceClick(); });

  // The bar stands over the send box.
  auto* grid = static_cast<QGridLayout*>(Panel_Send->layout());
  // The send box leaves its cell first so that the bar can take row 0. The cast relies on
  // Panel_Send having a grid layout by now.
  grid->removeWidget(SendBox);
  grid->addWidget(StandardToolBar, 0, 0);
  grid->addWidget(SendBox, 1, 0);
  // Spare height goes to the send box, not to the bar.
  grid->setRowStretch(1, 1);

  // The keyboard is a child of the whole frame, not of the bar, so it can stand over the other
  // panes.
  Frame_Phonice1 = new TFrame_Phonice(this);
  Frame_Phonice1->setObjectName("Frame_Phonice1");
  Frame_Phonice1->hide();
  Frame_Phonice1->OnSelect = [this](const std::string& Text) { DoPhoneticKey(Text); };

  TRichEdit_Links* edit = SendBox->LinksEdit;
  auto changed = [this, edit] { SelectionChange(edit); };
  // Both signals are needed: moving the caret without marking anything changes the position but
  // not the selection, and the look may differ there.
  QObject::connect(edit, &QTextEdit::selectionChanged, StandardToolBar, changed);
  QObject::connect(edit, &QTextEdit::cursorPositionChanged, StandardToolBar, changed);
  GetFontNames();

  // Interval and handler are in place before each timer is switched on.
  Timer3.SetInterval(kSystemMessageMs);
  Timer3.SetOnTimer([this](rtl::TTimer*) { Timer3Timer(); });
  Timer3.SetEnabled(true);
  Timer4.SetInterval(kRoomTimeMs);
  Timer4.SetOnTimer([this](rtl::TTimer*) { Timer4Timer(); });
  Timer4.SetEnabled(true);
}

void TFrame_Chat_Client::GetFontNames() {
  if (!FontName) return;
  // Clearing and refilling the list changes its current index, and without the flag FontNameChange
  // would pull the focus into the edit.
  TUpdating updating(SelectionUpdating);
  QStringList names = QFontDatabase::families();
  names.sort();
  FontName->clear();
  FontName->addItems(names);
  const QString own = SendBox ? SendBox->LinksEdit->font().family() : QString();
  // A family that is not in the list gives -1, which leaves the list with nothing chosen.
  FontName->setCurrentIndex(static_cast<int>(names.indexOf(own)));
}

// ---- the edit's look in the bar

void TFrame_Chat_Client::SelectionChange(TRichEdit_Links* Editor) {
  if (!Editor || !StandardToolBar) return;
  // The flag stays up for the whole method, since setting the size box and the font list below
  // sends their change signals.
  TUpdating updating(SelectionUpdating);
  const QTextCharFormat look = Editor->CurrentAttributes();
  // Weights above bold press the button as well.
  BoldButton->setChecked(look.fontWeight() >= QFont::Bold);
  ItalicButton->setChecked(look.fontItalic());
  UnderlineButton->setChecked(look.fontUnderline());
  BulletsButton->setChecked(Editor->textCursor().currentList() != nullptr);
  // The size is asked for only when the format carries one; otherwise the edit's own font gives
  // it. Fractions are cut off, so 10.5 shows as 10.
  const int size = look.hasProperty(QTextFormat::FontPointSize) ? static_cast<int>(look.fontPointSize())
                                                                : Editor->font().pointSize();
  FontSize->setText(QString::number(size));
  UpDown1->setValue(size);
  const QStringList families = look.fontFamilies().toStringList();
  FontName->setCurrentIndex(FontName->findText(families.isEmpty() ? Editor->font().family() : families.first()));
  const Qt::Alignment align = Editor->alignment() & Qt::AlignHorizontal_Mask;
  // Whatever is neither right nor centred, justified text included, is shown as left.
  QToolButton* pressed = align & Qt::AlignRight ? RightAlign : align & Qt::AlignHCenter ? CenterAlign : LeftAlign;
  // Checking one is enough, as the three buttons release each other.
  pressed->setChecked(true);
}

QTextCharFormat TFrame_Chat_Client::CurrText() {
  TRichEdit_Links* edit = SendBoxEdit();
  return edit ? edit->CurrentAttributes() : QTextCharFormat();
}

void TFrame_Chat_Client::SetCurrText(const QTextCharFormat& Format) {
  if (TRichEdit_Links* edit = SendBoxEdit()) edit->SetCurrentAttributes(Format);
}

// ---- formatting

void TFrame_Chat_Client::FontNameChange() {
  if (SelectionUpdating) return;
  if (TRichEdit_Links* edit = SendBoxEdit()) edit->setFocus();
}

void TFrame_Chat_Client::FontSizeChange() {
  if (SelectionUpdating || !FontSize) return;
  TRichEdit_Links* edit = SendBoxEdit();
  if (!edit) return;
  edit->setFocus();
  // ChatFontSize turns whatever was typed into the number to use; that number is then applied and
  // written back, so the fields follow the text's size and not the raw input.
  const int32_t n = ChatFontSize(vcl::FromQString(FontSize->text()));
  QTextCharFormat f;
  f.setFontPointSize(n);
  SetCurrText(f);
  // The flag is taken only after SetCurrText: should that call set off SelectionChange, its own
  // TUpdating would clear the flag on leaving. From here on it keeps the size box from calling
  // this method again.
  TUpdating updating(SelectionUpdating);
  FontSize->setText(QString::number(n));
  UpDown1->setValue(n);
}

void TFrame_Chat_Client::BoldButtonClick() {
  if (SelectionUpdating || !SendBoxEdit()) return;
  SendBoxEdit()->setFocus();
  QTextCharFormat f;
  // By the time of the click the button has already switched, so its state is the wanted one. The
  // format holds the weight alone and says nothing about size or slant; the italic and underline
  // handlers work the same way.
  f.setFontWeight(BoldButton->isChecked() ? QFont::Bold : QFont::Normal);
  SetCurrText(f);
}

void TFrame_Chat_Client::ItalicButtonClick() {
  if (SelectionUpdating || !SendBoxEdit()) return;
  SendBoxEdit()->setFocus();
  QTextCharFormat f;
  f.setFontItalic(ItalicButton->isChecked());
  SetCurrText(f);
}

void TFrame_Chat_Client::UnderlineButtonClick() {
  if (SelectionUpdating || !SendBoxEdit()) return;
  SendBoxEdit()->setFocus();
  QTextCharFormat f;
  f.setFontUnderline(UnderlineButton->isChecked());
  SetCurrText(f);
}

void TFrame_Chat_Client::LeftAlignClick(QToolButton* Sender) {
  if (SelectionUpdating || !SendBoxEdit() || !Sender) return;
  TRichEdit_Links& edit = *SendBoxEdit();
  edit.setFocus();
  static constexpr Qt::Alignment byTag[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  // RightAlign carries tag 1 and so picks AlignRight. A sender without the property reads as 0,
  // which is left, and the clamp keeps the index inside the table.
  const int tag = std::clamp(Sender->property("Tag").toInt(), 0, 2);
  edit.setAlignment(byTag[tag]);
}

void TFrame_Chat_Client::BulletsButtonClick() {
  if (SelectionUpdating || !SendBoxEdit()) return;
  TRichEdit_Links& edit = *SendBoxEdit();
  edit.setFocus();
  QTextCursor cursor = edit.textCursor();
  if (BulletsButton->isChecked()) {
    // A paragraph that is already in a list keeps it, so no second list is begun.
    if (!cursor.currentList()) cursor.createList(QTextListFormat::ListDisc);
  } else if (QTextList* list = cursor.currentList()) {
    list->remove(cursor.block());
    // The format is read again after the removal; one taken earlier would still name the list and
    // put the paragraph back into it. The indent is reset because leaving a list does not take its
    // indentation away.
    QTextBlockFormat plain = cursor.blockFormat();
    plain.setIndent(0);
    cursor.setBlockFormat(plain);
  }
}

// ---- the phonetic keyboard

void TFrame_Chat_Client::Insert_PhoniceClick() {
  if (!Frame_Phonice1) return;
  // The place is counted from the frame's right and bottom edges at each click: in a frame 1000
  // wide, a keyboard 300 wide starts at 1000 - 300 - 294 = 406.
  Frame_Phonice1->move(width() - Frame_Phonice1->width() - 294, height() - Frame_Phonice1->height() - 130);
  Frame_Phonice1->setVisible(Insert_Phonice->isChecked());
  Frame_Phonice1->raise();
  if (TRichEdit_Links* edit = SendBoxEdit()) edit->setFocus();
}

void TFrame_Chat_Client::DoPhoneticKey(const std::string& Text) {
  if (!Frame_Phonice1) return;
  if (Text == "close") {
    Frame_Phonice1->hide();
    // The button is lifted with the keyboard, so the next click opens it again. setChecked sends
    // no clicked signal, so this does not come back to Insert_PhoniceClick.
    Insert_Phonice->setChecked(Frame_Phonice1->isVisible());
    return;
  }
  if (TRichEdit_Links* edit = SendBoxEdit()) InsertPhonetic(Text, *edit);
}

// ---- background timers

void TFrame_Chat_Client::Timer3Timer() {
  if (!Client) return;
  // The room is named only when the own user's group is the client's current room; otherwise 0 is
  // passed.
  const int32_t room = Client->OwnUser.GroupId == Client->CurrentRoom().RoomId ? Client->OwnUser.GroupId : 0;
  std::string link;
  CheckSystemMessage(Client->OwnUser.UserId, room, link);
  // CheckSystemMessage hands back a link through its last argument; an empty one means there is
  // nothing to load this time.
  if (link.empty()) return;
  TempBrowser().Navigate(link);
}

web::TWebBrowser& TFrame_Chat_Client::TempBrowser() {
  // The browser is made on first use. AttachTempBrowser stores it in WebBrowser_Temp, so the
  // reference below has something to stand on.
  if (!WebBrowser_Temp) AttachTempBrowser(new TWebBrowserWithUI(this));
  return *WebBrowser_Temp;
}

void TFrame_Chat_Client::AttachTempBrowser(web::TWebBrowser* Browser) {
  // The old browser is deleted later, from the event loop, as it may still be inside one of its
  // own callbacks. Attaching the same browser again keeps it, and a null detaches the present one.
  if (WebBrowser_Temp && WebBrowser_Temp != Browser) WebBrowser_Temp->deleteLater();
  WebBrowser_Temp = Browser;
  if (!Browser) return;
  Browser->setParent(this);
  Browser->setObjectName("WebBrowser_Temp");
  Browser->hide();
  Browser->OnBeforeNavigate = [this](const std::string& Url, bool, bool& Cancel) {
    WebBrowser_UserInfoBeforeNavigate2(Url, Cancel);
  };
}

void TFrame_Chat_Client::WebBrowser_UserInfoBeforeNavigate2(const std::string& Url, bool& Cancel) {
  if (!rtl::StartsText("MIVO://", Url)) return;
  // The program's own links are not pages, so the load is stopped and the whole address goes to
  // the frame's owner as event 7. Other addresses load as usual.
  Cancel = true;
  if (OnFrameEvent) OnFrameEvent(7, Url);
}

void TFrame_Chat_Client::Timer4Timer() {
  // Outside a room there is no group, and so no time to ask for.
  if (!Client || Client->OwnUser.GroupId <= 0) return;
  // Only the room server's relay answers with its time.
  if (auto* session = dynamic_cast<TIM_Mivo_Room_TRS_Client*>(Client->RoomSession.get())) session->SendGetTime();
}

}  // namespace vizu

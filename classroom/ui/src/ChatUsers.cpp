/*
 * Runs the chat window: a left column that switches between recent conversations and friends, and
 * on the right a header and the selected conversation's pane. ConvButtons, ConvUsers and ConvPanes
 * are parallel lists, as are FriendButtons, FriendUsers and friendMarks_, so an entry is inserted,
 * moved and erased in all lists of its group at once. Friends stay sorted with the online ones
 * first, and OnlineFriends is the border. Picking a friend opens a conversation that lasts only
 * while browsing, unless it gets used. A timer turns the panes' Unread flags into blinking, and
 * scrolling is shared by both columns through TListScroll.
 */
#include "classui/ChatUsers.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "classlogic/FrameRules.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiMap.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"
#include "rtl/Services.h"
#include "vcl/QtText.h"
#include "vcl/WindowColor.h"

namespace vizu {
namespace {

constexpr int kEntryHeight = 42;
// The limit is in bytes; at two bytes per Chinese character in GBK it allows 30 of them.
constexpr int kNameBytes = 60;
constexpr vcl::TColor kFormColor = 15527148;
constexpr vcl::TColor kLeftColor = 2126580;  // RGB 244, 114, 32
constexpr vcl::TColor kHeaderText = 6710886;
constexpr int kSplitterMin = 100, kSplitterMax = 300;
constexpr int kScrollWidth = 8;
const QColor kFlashColour(128, 128, 255);

QWidget* Panel(QWidget* parent, vcl::TColor color) {
  auto* w = new QWidget(parent);
  vcl::SetWindowColor(w, color);
  return w;
}

std::string Offline(const std::string& name) { return name + rtl::Gbk(" (离线)"); }

bool IsOnline(const TUserRecord& u) { return u.MachineId != 0; }

// A picture whose see-through parts come from a grey mask: alpha 255 minus the
// mask's blue.
QImage MaskedPicture(const QImage& colour, const QImage& mask) {
  // The mask is read as 32-bit pixels and must be at least as large as the colour picture. White
  // in the mask gives alpha 0, black gives 255, and a grey of 80 gives 175.
  QImage out = colour.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < out.width(); ++x) row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), 255 - qBlue(m[x]));
  }
  return out;
}

// A scroll track or thumb: white, as opaque as the grey of its rounded bar is dark.
// Drawn again only when its height changed.
void UpdateScrollPicture(vcl::TImage& Image, int H, int Grey) {
  if (!Image.Picture().Empty() && Image.Picture().Height() == H) return;
  QImage colour(kScrollWidth, std::max(H, 1), QImage::Format_RGB32);
  colour.fill(Qt::white);
  // The mask starts as a copy of the all-white picture, so whatever the bar does not cover is
  // transparent.
  QImage mask = colour;
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Grey, Grey, Grey));
    p.drawRoundedRect(QRect(QPoint(0, 2), QPoint(kScrollWidth, H - 2)), 4, 4);
  }
  vcl::TPicture picture;
  picture.Assign(MaskedPicture(colour, mask));
  Image.SetPicture(picture);
}

}  // namespace

std::string TFormChatUsers::IdText(int32_t UserId) {
  // An underscore stands for the minus sign, since the text goes into object names: -5 becomes
  // "_5". The widening to 64 bits lets the smallest int32 be negated without overflow.
  return UserId < 0 ? "_" + std::to_string(-int64_t(UserId)) : std::to_string(UserId);
}

std::string TFormChatUsers::EntryName(const TUserRecord& User) {
  // The first name that is not empty wins, in the order nickname, true name, user name; with all
  // three empty the entry has no text.
  for (const std::string* name : {&User.NickName, &User.TrueName, &User.UserName})
    if (!name->empty()) return rtl::CutGbk(*name, kNameBytes);
  return {};
}

TFormChatUsers::TFormChatUsers(QWidget* Owner) : QWidget(Owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormChatUsers"));
  // Opened over the program by the user's hand and gone once it loses the focus, as a
  // menu is: what it lies over while open is no fault of the window below.
  setProperty(kMapPopupProperty, true);
  resize(832, 522);
  vcl::SetWindowColor(this, kFormColor);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setHandleWidth(4);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->setOpaqueResize(true);
  outer->addWidget(Splitter1);

  PanelLeft = Panel(Splitter1, kLeftColor);
  // A drag to the minimum or below stops one past it, and the list never grows past 300.
  PanelLeft->setMinimumWidth(kSplitterMin + 1);
  PanelLeft->setMaximumWidth(kSplitterMax);
  auto* left = new QVBoxLayout(PanelLeft);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  PanelLeft_Top = Panel(PanelLeft, kLeftColor);
  PanelLeft_Top->setFixedHeight(42);
  left->addWidget(PanelLeft_Top);
  VekImageButton_Current = new TVekImageButton(PanelLeft_Top);
  LoadVekImageButtonFaces(*VekImageButton_Current, "menu");
  VekImageButton_Current->setToolTip(vcl::ToQString(rtl::Gbk("会话列表")));
  VekImageButton_Current->SetBounds(20, 10, 32, 32);
  VekImageButton_Current->OnClick = [this](QObject*) { ShowConversationsPage(); };
  VekImageButton_Friend = new TVekImageButton(PanelLeft_Top);
  LoadVekImageButtonFaces(*VekImageButton_Friend, "user");
  VekImageButton_Friend->setToolTip(vcl::ToQString(rtl::Gbk("好友列表")));
  VekImageButton_Friend->SetBounds(65, 10, 32, 32);
  VekImageButton_Friend->OnClick = [this](QObject*) {
    ShowFriendsPage();
    // CurFriend is -1 before the first choice, which max() turns into the first friend. An
    // existing choice is selected again, which brings its conversation to the front.
    SelectFriend(std::max(CurFriend, 0));
  };
  PanelCurrent = Panel(PanelLeft, kLeftColor);
  PanelFriend = Panel(PanelLeft, kLeftColor);
  left->addWidget(PanelCurrent, 1);
  left->addWidget(PanelFriend, 1);
  PanelFriend->hide();
  MakeScrollPictures(PanelCurrent, VekPaintBoxLeft, ImageScrollBack, ImageScrollBar, true);
  MakeScrollPictures(PanelFriend, VekPaintBoxFriend, ImageScrollBackFriend, ImageScrollBarFriend, false);
  VekPaintBoxLeft->OnPaint = [this](QObject*) { VekPaintBoxLeftPaint(); };
  // This button is never shown by the code here. It holds the pictures of the delete cross, which
  // MakeEntry copies to the icon of each new entry.
  VekImageButtonDeleteUser = new TVekImageButton(PanelCurrent);
  LoadVekImageButtonFaces(*VekImageButtonDeleteUser, "cross");
  VekImageButtonDeleteUser->SetBounds(0, 0, 16, 16);
  VekImageButtonDeleteUser->hide();

  PanelClient = Panel(Splitter1, kFormColor);
  auto* client = new QVBoxLayout(PanelClient);
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(0);
  PanelTop = Panel(PanelClient, kFormColor);
  PanelTop->setFixedHeight(85);
  client->addWidget(PanelTop);
  PaintBoxTop = new vcl::TPaintBox(PanelTop);
  PaintBoxTop->setObjectName(QStringLiteral("PaintBoxTop"));
  PaintBoxTop->Color = kFormColor;
  PaintBoxTop->OnPaint = [this](QObject*) { PaintBoxTopPaint(); };
  PaintBoxTop->OnMouseDown = [this](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    if (Button == Qt::LeftButton) PaintBoxTopMouseDown(X, Y);
  };
  VekImageButtonMin = new TVekImageButton(PanelTop);
  VekImageButtonMax = new TVekImageButton(PanelTop);
  VekImageButtonClose = new TVekImageButton(PanelTop);
  VekImageButtonMin->setObjectName(QStringLiteral("VekImageButtonMin"));
  VekImageButtonMax->setObjectName(QStringLiteral("VekImageButtonMax"));
  VekImageButtonClose->setObjectName(QStringLiteral("VekImageButtonClose"));
  LoadVekImageButtonFaces(*VekImageButtonMin, "min");
  LoadVekImageButtonFaces(*VekImageButtonMax, "max");
  LoadVekImageButtonFaces(*VekImageButtonClose, "close");
  VekImageButtonMin->OnClick = [this](QObject*) { close(); };
  VekImageButtonClose->OnClick = [this](QObject*) { close(); };
  VekImageButtonMax->OnClick = [this](QObject*) { isMaximized() ? showNormal() : showMaximized(); };
  PaneContent = Panel(PanelClient, kFormColor);
  new QVBoxLayout(PaneContent);
  PaneContent->layout()->setContentsMargins(0, 0, 0, 0);
  client->addWidget(PaneContent, 1);
  Splitter1->addWidget(PanelLeft);
  Splitter1->addWidget(PanelClient);
  // The two widths and the 4-pixel handle add up to the window's 832.
  Splitter1->setSizes({150, 832 - 150 - 4});
  // The entries take their width from PanelLeft, so dragging the splitter has to lay out both
  // lists again.
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    LayoutConversationList();
    LayoutFriendList();
  });

  // eventFilter places the header when this panel is resized.
  PanelTop->installEventFilter(this);

  TimerCheckFlashUser.SetInterval(500);
  TimerCheckFlashUser.SetOnTimer([this](rtl::TTimer*) { TimerCheckFlashUserTimer(); });
  TimerCheckFlashUser.SetEnabled(true);
}

TFormChatUsers::~TFormChatUsers() {
  // The timer stops first, so that no tick can run through the panes while they go. The panes
  // belong to PaneContent as child widgets, so only the list is emptied here.
  TimerCheckFlashUser.SetEnabled(false);
  ConvPanes.clear();
}

TUserRecord TFormChatUsers::EntryCopy(const TUserRecord& User) const {
  TUserRecord copy = User;
  copy.NickName = EntryName(User);
  // Icon becomes the index of the avatar picture; without an AvatarIndex function it is -1, and
  // the entry is drawn without an avatar.
  copy.Icon = static_cast<int16_t>(AvatarIndex ? AvatarIndex(User.IconId) : -1);
  return copy;
}

void TFormChatUsers::SetEntryHint(TVekImageButton* Button, const TUserRecord& Copy) {
  Button->setToolTip(vcl::ToQString(IsOnline(Copy) ? Copy.NickName : Offline(Copy.NickName)));
}

TVekImageButton* TFormChatUsers::MakeEntry(const TUserRecord& Copy, QWidget* Parent, const std::string& Name) {
  auto* b = new TVekImageButton(Parent);
  b->setObjectName(QString::fromStdString(Name));
  b->SetBounds(5, 5, PanelLeft->width() - 6, kEntryHeight);
  b->IconButton()->SetPictureDefault(VekImageButtonDeleteUser->PictureDefault());
  b->IconButton()->SetPictureOver(VekImageButtonDeleteUser->PictureOver());
  b->IconButton()->resize(16, 16);
  SetEntryHint(b, Copy);
  b->show();
  return b;
}

// Only the user id is compared, so a record with nothing else filled in will do as a key;
// SelectFriend makes use of that.
int TFormChatUsers::FindConversation(const TUserRecord& User) const {
  for (size_t i = 0; i < ConvUsers.size(); ++i)
    if (ConvUsers[i].UserId == User.UserId) return static_cast<int>(i);
  return -1;
}

int TFormChatUsers::FindFriend(const TUserRecord& User) const {
  for (size_t i = 0; i < FriendUsers.size(); ++i)
    if (FriendUsers[i].UserId == User.UserId) return static_cast<int>(i);
  return -1;
}

// The new conversation is put at index 0 in all three lists, and the callers count on finding it
// there. Its pane comes out of InitConversation marked as used.
void TFormChatUsers::AddConversation(const TUserRecord& User) {
  const TUserRecord copy = EntryCopy(User);
  TVekImageButton* entry = MakeEntry(copy, PanelCurrent, "VekImageButton_" + IdText(User.UserId));
  entry->OnClick = [this](QObject* Sender) {
    // The index is looked up at the time of the click, because entries shift whenever another is
    // added or deleted. A sender that is not in the list counts as the first entry.
    const auto it = std::find(ConvButtons.begin(), ConvButtons.end(), Sender);
    SelectConversation(it == ConvButtons.end() ? 0 : static_cast<int>(it - ConvButtons.begin()));
  };
  entry->OnIconClick = [this, entry](QObject*) { ConfirmDeleteConversation(entry); };
  auto* pane = new TFrameChatContent(PaneContent);
  pane->setObjectName(QString::fromStdString("FrameChatContent_" + IdText(User.UserId)));
  PaneContent->layout()->addWidget(pane);
  pane->hide();
  pane->InitConversation(User.UserId, User.UserName);
  pane->show();
  // The pane's events go through lambdas that read this window's handlers when they fire, so the
  // owner can set or change those after the pane was made.
  pane->OnSend = [this](int32_t Peer, TRichEdit_Links* Edit, int Flag) {
    if (OnSend) OnSend(Peer, Edit, Flag);
  };
  pane->OnInvitationAction = [this](int Kind, const std::string& Name, void* Data) {
    if (OnInvitationAction) OnInvitationAction(Kind, Name, Data);
  };
  pane->OnLinkClick = [this](const std::string& Text) {
    if (OnLinkClick) OnLinkClick(Text);
  };
  ConvButtons.insert(ConvButtons.begin(), entry);
  ConvUsers.insert(ConvUsers.begin(), copy);
  ConvPanes.insert(ConvPanes.begin(), pane);
  // The insertion at the front moved the others up by one, so the conversation shown stays shown.
  // With none shown, CurConv is -1 and the new one at 0 is selected.
  SelectConversation(CurConv + 1);
  // The rule gets the number of conversations and the current index and names the one to close, a
  // negative answer meaning none. This keeps the list from growing without limit.
  if (const int close = ConversationToClose(static_cast<int32_t>(ConvUsers.size()), CurConv); close >= 0)
    DeleteConversation(close);
  LayoutConversationList();
}

void TFormChatUsers::AddFriend(const TUserRecord& User) {
  const TUserRecord copy = EntryCopy(User);
  const std::string name =
      "VekImageButton_Friend_" + IdText(User.UserId) + "_" + std::to_string(QRandomGenerator::global()->bounded(1000));
  TVekImageButton* entry = MakeEntry(copy, PanelFriend, name);
  entry->OnClick = [this](QObject* Sender) {
    const auto it = std::find(FriendButtons.begin(), FriendButtons.end(), Sender);
    SelectFriend(it == FriendButtons.end() ? 0 : static_cast<int>(it - FriendButtons.begin()));
  };
  entry->OnIconClick = [this, entry](QObject*) { ConfirmDeleteFriend(entry); };
  // Online friends enter at the front and offline ones at the end, which keeps the online friends
  // in the range from 0 to OnlineFriends - 1.
  const int at = IsOnline(copy) ? 0 : static_cast<int>(FriendUsers.size());
  FriendButtons.insert(FriendButtons.begin() + at, entry);
  FriendUsers.insert(FriendUsers.begin() + at, copy);
  // A new entry is marked as present, so ApplyFriendList does not delete it again in the same run.
  friendMarks_.insert(friendMarks_.begin() + at, true);
  if (IsOnline(copy)) {
    ++OnlineFriends;
    // Only an insertion at the front shifts the selected friend; one at the end leaves its index
    // alone.
    if (CurFriend >= 0) ++CurFriend;
  }
  LayoutFriendList();
}

// To is the index the friend has after the move, when its old place is already closed. Moving 5 to
// 0 with friend 2 selected puts the selected one at 3.
void TFormChatUsers::MoveFriend(int From, int To) {
  auto move = [From, To](auto& list) {
    auto item = list[From];
    list.erase(list.begin() + From);
    list.insert(list.begin() + To, item);
  };
  move(FriendButtons);
  move(FriendUsers);
  // The marks pass through a vector of char so that item in the lambda is a plain copy. With
  // vector<bool> it would be a proxy into the very storage that erase shifts.
  std::vector<char> marks(friendMarks_.begin(), friendMarks_.end());
  move(marks);
  friendMarks_.assign(marks.begin(), marks.end());
  // The selected friend stays selected wherever it moved.
  if (CurFriend == From)
    CurFriend = To;
  else if (From < CurFriend && CurFriend <= To)
    --CurFriend;
  else if (To <= CurFriend && CurFriend < From)
    ++CurFriend;
  LayoutFriendList();
}

void TFormChatUsers::UpdateFriend(int Index, const TUserRecord& User) {
  if (Index < 0 || Index >= static_cast<int>(FriendUsers.size())) return;
  TUserRecord& stored = FriendUsers[Index];
  stored.NickName = EntryName(User);
  friendMarks_[Index] = true;
  const bool online = IsOnline(User);
  // A friend who comes online moves to the front, and the border grows by one.
  if (Index >= OnlineFriends && online) {
    stored.MachineId = User.MachineId;
    SetEntryHint(FriendButtons[Index], stored);
    MoveFriend(Index, 0);
    ++OnlineFriends;
  } else if (Index < OnlineFriends && !online) {
    stored.MachineId = 0;
    SetEntryHint(FriendButtons[Index], stored);
    // A friend who goes offline moves to the last online place, and lowering the border then makes
    // it the first offline one. With three online, the friend at 0 goes to 2 and OnlineFriends
    // becomes 2.
    MoveFriend(Index, OnlineFriends - 1);
    --OnlineFriends;
  }
}

void TFormChatUsers::SetFriendList(const std::vector<TUserRecord>& Friends, int Count) {
  // The lists must not change under a run in progress, so a nested call only leaves its list
  // behind. A later nested call replaces one that is still waiting, since only the newest list
  // matters.
  if (Busy) {
    // The call below is still at work: it takes this list when it is done.
    pendingFriends_ = Friends;
    pendingCount_ = Count;
    pendingList_ = true;
    return;
  }
  Busy = true;
  try {
    ApplyFriendList(Friends, Count);
    while (pendingList_) {
      pendingList_ = false;
      // The waiting list is moved out before it is applied, because another nested call may write
      // to pendingFriends_ during that run.
      const std::vector<TUserRecord> next = std::move(pendingFriends_);
      ApplyFriendList(next, pendingCount_);
    }
  } catch (...) {
    Busy = false;
    throw;
  }
  Busy = false;
}

void TFormChatUsers::ApplyFriendList(const std::vector<TUserRecord>& Friends, int Count) {
  // Element 0 is not read; the friends are at 1 to Count. With four elements and a Count of 10,
  // the loop takes 1, 2 and 3. An empty vector gives -1, so nothing is marked and all friends are
  // removed.
  Count = std::min<int>(Count, static_cast<int>(Friends.size()) - 1);
  // All marks are cleared, AddFriend and UpdateFriend set them for the friends in the list, and
  // whoever is still unmarked afterwards has left it. The loop below runs backwards because
  // DeleteFriend erases at i.
  std::fill(friendMarks_.begin(), friendMarks_.end(), false);
  for (int i = 1; i <= Count; ++i) {
    const int at = FindFriend(Friends[i]);
    if (at < 0)
      AddFriend(Friends[i]);
    else
      UpdateFriend(at, Friends[i]);
  }
  // Friends that left the list go, and the header is emptied.
  for (int i = static_cast<int>(FriendUsers.size()) - 1; i >= 0; --i) {
    if (friendMarks_[i]) continue;
    if (CurConv >= 0) {
      // With no current conversation the header paints nothing below its background, and
      // DeleteFriend does not open another friend's chat during the sweep.
      CurConv = -1;
      PaintBoxTop->update();
    }
    DeleteFriend(i);
  }
}

// Removes the entry from the friends column only; a conversation with that friend stays in its own
// list.
void TFormChatUsers::DeleteFriend(int Index) {
  if (Index < 0 || Index >= static_cast<int>(FriendUsers.size())) return;
  TVekImageButton* entry = FriendButtons[Index];
  // The id is kept because the record is erased before the check whether this friend's
  // conversation is the one shown. If it is, the first remaining friend is opened instead.
  const int32_t id = FriendUsers[Index].UserId;
  FriendButtons.erase(FriendButtons.begin() + Index);
  FriendUsers.erase(FriendUsers.begin() + Index);
  friendMarks_.erase(friendMarks_.begin() + Index);
  if (Index < OnlineFriends) --OnlineFriends;
  if (Index < CurFriend) {
    --CurFriend;
  } else if (Index == CurFriend) {
    CurFriend = FriendUsers.empty() ? -1 : 0;
    if (CurConv >= 0 && ConvUsers[CurConv].UserId == id && CurFriend == 0) SelectFriend(0);
  }
  LayoutFriendList();
  ReleaseVekImageButton(entry);
}

void TFormChatUsers::DeleteConversation(int Index) {
  if (Index < 0 || Index >= static_cast<int>(ConvUsers.size())) return;
  TVekImageButton* entry = ConvButtons[Index];
  TFrameChatContent* pane = ConvPanes[Index];
  ConvButtons.erase(ConvButtons.begin() + Index);
  ConvUsers.erase(ConvUsers.begin() + Index);
  ConvPanes.erase(ConvPanes.begin() + Index);
  // With an earlier entry gone, the current one has moved down by one. If the current one itself
  // was deleted, the same index now means its successor, or the new last entry after the clamp in
  // SelectConversation: deleting 2 of 0 to 2 selects 1.
  SelectConversation(Index < CurConv ? CurConv - 1 : CurConv);
  LayoutConversationList();
  // The pane may still have a handler running further up the call stack, so it is hidden now and
  // destroyed later from the event loop.
  pane->deleteLater();
  pane->hide();
  // The click on the entry's own icon can lead here, so the button is handed over for release and
  // not deleted on the spot.
  ReleaseVekImageButton(entry);
}

void TFormChatUsers::SelectConversation(int Index) {
  if (ConvUsers.empty()) {
    CurConv = -1;
    return;
  }
  // An index out of range is held to the nearest entry, so callers may pass CurConv + 1 or an
  // index that has just been deleted.
  CurConv = std::clamp(Index, 0, static_cast<int>(ConvUsers.size()) - 1);
  for (size_t i = 0; i < ConvButtons.size(); ++i) ConvButtons[i]->SetState(static_cast<int>(i) == CurConv);
  for (size_t i = 0; i < ConvPanes.size(); ++i) ConvPanes[i]->setVisible(static_cast<int>(i) == CurConv);
  ConvPanes[CurConv]->raise();
  PaintBoxTop->update();
}

void TFormChatUsers::SelectFriend(int Index) {
  if (FriendUsers.empty()) {
    CurFriend = -1;
    return;
  }
  CurFriend = std::clamp(Index, 0, static_cast<int>(FriendUsers.size()) - 1);
  for (size_t i = 0; i < FriendButtons.size(); ++i) FriendButtons[i]->SetState(static_cast<int>(i) == CurFriend);
  // A conversation opened only by browsing goes when the browsing moves on.
  int32_t oldId = 0;
  // Only the id is remembered, as the indexes shift when the new conversation is inserted; 0 means
  // there is nothing to drop.
  if (CurConv >= 0 && !ConvPanes[CurConv]->Used) oldId = ConvUsers[CurConv].UserId;
  const TUserRecord user = FriendUsers[CurFriend];
  const int at = FindConversation(user);
  if (at < 0) {
    AddConversation(user);
    SelectConversation(0);
    // AddConversation leaves the pane marked as used. Clearing the mark makes it a browsed one,
    // which goes with the next selection or in FormClose unless something sets Used first.
    ConvPanes[0]->Used = false;
  } else {
    SelectConversation(at);
  }
  // Browsing from A to B puts B at 0 and A at 1, then deletes A. If A has already been closed by
  // the limit in AddConversation, the search returns -1 and DeleteConversation ignores it.
  if (oldId != 0 && ConvUsers[CurConv].UserId != oldId) {
    TUserRecord old;
    old.UserId = oldId;
    DeleteConversation(FindConversation(old));
  }
}

void TFormChatUsers::ShowConversationsPage() {
  PanelCurrent->show();
  PanelFriend->hide();
  // The button of the page on show is disabled, so only the switch to the other page is on offer.
  VekImageButton_Current->SetEnabled(false);
  VekImageButton_Friend->SetEnabled(true);
}

void TFormChatUsers::ShowFriendsPage() {
  PanelFriend->show();
  PanelCurrent->hide();
  VekImageButton_Friend->SetEnabled(false);
  VekImageButton_Current->SetEnabled(true);
}

void TFormChatUsers::Bring() {
  showNormal();
  raise();
  activateWindow();
}

void TFormChatUsers::ShowFriendChats() {
  if (FriendUsers.empty()) {
    rtl::Services().MessageBox(rtl::Gbk("没有好友。"), "", rtl::mbOK);
    return;
  }
  ShowFriendsPage();
  SelectFriend(std::max(CurFriend, 0));
  Bring();
}

void TFormChatUsers::ShowRecentChats() {
  if (ConvUsers.empty()) {
    rtl::Services().MessageBox(rtl::Gbk("没有最近会话。"), "", rtl::mbOK);
    return;
  }
  ShowConversationsPage();
  Bring();
}

void TFormChatUsers::OpenUserChat(const TUserRecord& User) {
  int at = FindConversation(User);
  if (at < 0) {
    // This conversation keeps its used mark, unlike one opened from the friends list, so it
    // survives browsing and closing.
    AddConversation(User);
    at = 0;
  }
  SelectConversation(at);
  ShowConversationsPage();
  Bring();
}

// Finds or makes the pane without bringing the window up, so text can be put into a conversation
// in the background.
TFrameChatContent* TFormChatUsers::GetUserChatPane(const TUserRecord& User) {
  int at = FindConversation(User);
  if (at < 0) {
    // The conversation shown stays shown (or, with none, the new one shows).
    AddConversation(User);
    at = 0;
  }
  return ConvPanes[at];
}

// The members of TListScroll refer to this window's own fields, so what the shared scroll methods
// assign through it lasts after the call. The order must match the struct's declaration.
TFormChatUsers::TListScroll TFormChatUsers::ConvScroll() {
  return {ConvButtons, ConvUsers,   PanelCurrent, VekPaintBoxLeft,   ImageScrollBack, ImageScrollBar,
          ConvThumb,   ConvContent, ConvOffset,   ConvThumbTop,      ConvScrollVisible, ConvDragY,
          ConvDragOffset, false};
}

TFormChatUsers::TListScroll TFormChatUsers::FriendScroll() {
  // The last value is HideOutside: friends scrolled out of view are hidden, while conversation
  // entries are left to be clipped by their panel.
  return {FriendButtons, FriendUsers,   PanelFriend,  VekPaintBoxFriend,   ImageScrollBackFriend,
          ImageScrollBarFriend, FriendThumb, FriendContent, FriendOffset, FriendThumbTop,
          FriendScrollVisible,  FriendDragY, FriendDragOffset, true};
}

void TFormChatUsers::MakeScrollPictures(QWidget* Area, vcl::TPaintBox*& Box, vcl::TImage*& Track, vcl::TImage*& Bar,
                                        bool Conversations) {
  Box = new vcl::TPaintBox(Area);
  Box->Color = kLeftColor;
  Track = new vcl::TImage(Area);
  Bar = new vcl::TImage(Area);
  Track->hide();
  Bar->hide();
  Area->installEventFilter(this);
  // The list is fetched anew for each mouse event, so the handlers work on the current state.
  auto list = [this, Conversations] { return Conversations ? ConvScroll() : FriendScroll(); };
  Track->OnMouseDown = [this, list](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int Y) {
    TrackMouseDown(list(), Y);
  };
  Bar->OnMouseDown = [this, list](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int Y) {
    if (Button == Qt::LeftButton) ThumbMouseDown(list(), Y);
  };
  Bar->OnMouseMove = [this, list](QObject*, Qt::KeyboardModifiers, int, int Y) { ThumbMouseMove(list(), Y); };
  Bar->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ThumbMouseUp(); };
}

// Works out the scroll state and places everything in one column. The mouse handlers may leave
// Offset out of range, because it is clamped here.
void TFormChatUsers::Layout(const TListScroll& L) {
  const int h = L.Area->height();
  ListHeight = h;
  L.Content = static_cast<int>(L.Buttons.size()) * kEntryHeight + 5;
  if (h < L.Content) {
    // The thumb is to the area as the area is to the content. Twenty entries are 845 pixels; in an
    // area of 400 the thumb is 160000 / 845 = 189 long, and at the largest offset of 445 its top
    // is 211, so it ends exactly at the bottom.
    L.Thumb = h * h / L.Content;
    L.Offset = std::clamp(L.Offset, 0, L.Content - h);
    L.ScrollVisible = true;
    L.ThumbTop = (h - L.Thumb) * L.Offset / (L.Content - h);
  } else {
    L.Thumb = h;
    L.Offset = 0;
    L.ThumbTop = 0;
    L.ScrollVisible = false;
  }
  L.Box->setGeometry(L.Area->rect());
  L.Box->lower();
  const int right = L.Area->width() - kScrollWidth;
  UpdateScrollPicture(*L.Track, h, 220);
  UpdateScrollPicture(*L.Bar, L.Thumb, 80);
  L.Track->setGeometry(right, 0, kScrollWidth, h);
  L.Bar->setGeometry(right, L.ThumbTop, kScrollWidth, L.Thumb);
  L.Track->setVisible(L.ScrollVisible);
  L.Bar->setVisible(L.ScrollVisible);
  L.Track->raise();
  L.Bar->raise();
  // The entries give up 8 pixels when the bar shows: in a column of 150 they are 144 wide without
  // it and 136 with it.
  const int width = PanelLeft->width() - 6 - (L.ScrollVisible ? kScrollWidth : 0);
  for (size_t i = 0; i < L.Buttons.size(); ++i) {
    const int top = static_cast<int>(i) * kEntryHeight - L.Offset + 5;
    L.Buttons[i]->move(5, top);
    if (L.HideOutside) L.Buttons[i]->setVisible(!(top < -kEntryHeight || top > h));
    UpdateEntryPictures(L.Users[i], L.Buttons[i], L.ScrollVisible, width);
  }
  L.Box->update();
}

void TFormChatUsers::LayoutConversationList() { Layout(ConvScroll()); }

void TFormChatUsers::LayoutFriendList() { Layout(FriendScroll()); }

// A click on the track pages by its height less one entry, towards the click.
void TFormChatUsers::TrackMouseDown(const TListScroll& L, int Y) {
  // Keeping one entry's height in common lets the reader find the place again: an area of 400
  // pages by 358. Layout stops the offset at either end.
  const int step = L.Track->height() - kEntryHeight;
  L.Offset += Y > L.ThumbTop + L.Thumb ? step : -step;
  Layout(L);
}

void TFormChatUsers::ThumbMouseDown(const TListScroll& L, int Y) {
  // A value of 0 or more means that a drag is on; ThumbMouseUp sets it back to -1.
  L.DragY = Y;
  L.DragOffset = L.Offset;
}

// Y is on the thumb, which moves with the drag: the thumb's new top is where the
// pressed point now lies on the track, less where it was on the thumb.
void TFormChatUsers::ThumbMouseMove(const TListScroll& L, int Y) {
  if (L.DragY < 0) return;
  const int h = L.Area->height();
  if (h <= L.Thumb) return;
  // Thumb pixels are converted to content pixels by the ratio of their free ranges. With an area
  // of 400, a thumb of 189 and a content of 845, a drag of 10 from the top gives 10 * 445 / 211 =
  // 21. The check above keeps the divisor positive.
  L.Offset = (Y + L.ThumbTop - L.DragY) * (L.Content - h) / (h - L.Thumb);
  Layout(L);
}

void TFormChatUsers::ThumbMouseUp() {
  // Both columns share this handler, so it ends a drag in either of them.
  ConvDragY = -1;
  FriendDragY = -1;
}

// The entries that blink are marked behind their pictures, on every other tick.
void TFormChatUsers::VekPaintBoxLeftPaint() {
  vcl::TCanvas& c = VekPaintBoxLeft->Canvas();
  QPainter& p = c.Painter();
  p.fillRect(VekPaintBoxLeft->rect(), vcl::ToQColor(kLeftColor));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kFlashColour);
  // The mark reaches one pixel past the entry, and it shows through because the box lies below the
  // buttons and their faces are partly transparent.
  for (size_t i = 0; i < ConvPanes.size(); ++i)
    if (ConvPanes[i]->Flash) p.drawRoundedRect(ConvButtons[i]->geometry().adjusted(0, 0, 1, 1), 5, 5);
}

bool TFormChatUsers::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Resize) {
    if (Watched == PanelCurrent) LayoutConversationList();
    if (Watched == PanelFriend) LayoutFriendList();
    if (Watched == PanelTop) LayoutHeader();
  }
  // The event is only watched and goes on to the panel as usual.
  return QWidget::eventFilter(Watched, Event);
}

// Draws the entry twice, once in colour and once as a mask, and joins the two in MaskedPicture.
// Grey sets how solid the background is: 255 leaves it invisible, 80 gives an alpha of 175. Name
// and avatar are black in the mask and so stay opaque on top of it.
QImage TFormChatUsers::RenderEntryPicture(const TUserRecord& User, int W, int Grey, QColor Text) const {
  const int h = kEntryHeight;
  const QImage avatar = AvatarPicture && User.Icon >= 0 ? AvatarPicture(User.Icon) : QImage();
  // The avatar is centred in a square as high as the entry: one of 32 pixels starts at 5. The name
  // begins to the right of that square.
  const int x0 = avatar.isNull() ? 5 : (h - avatar.width()) / 2, y0 = avatar.isNull() ? 0 : (h - avatar.height()) / 2;
  const QRect textBox(QPoint(h, (h - 14) / 2), QPoint(W - x0, (h + 14) / 2));
  QFont font = this->font();
  font.setPixelSize(14);
  const QString name = vcl::ToQString(User.NickName);

  QImage colour(W, h, QImage::Format_RGB32);
  colour.fill(Qt::white);
  QImage mask(W, h, QImage::Format_RGB32);
  mask.fill(Qt::white);
  {
    QPainter p(&colour);
    p.setFont(font);
    p.setPen(Text);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (!avatar.isNull()) p.drawImage(x0, y0, avatar);
  }
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Grey, Grey, Grey));
    p.drawRoundedRect(QRect(0, 0, W + 1, h + 1), 5, 5);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    if (!avatar.isNull()) {
      QImage silhouette = avatar.convertToFormat(QImage::Format_ARGB32);
      QPainter s(&silhouette);
      // SourceIn keeps the avatar's own alpha and replaces its colours with black, so the
      // see-through parts of the avatar let the background's grey stand in the mask.
      s.setCompositionMode(QPainter::CompositionMode_SourceIn);
      s.fillRect(silhouette.rect(), Qt::black);
      s.end();
      p.drawImage(x0, y0, silhouette);
    }
  }
  return MaskedPicture(colour, mask);
}

void TFormChatUsers::UpdateEntryPictures(const TUserRecord& User, TVekImageButton* Button, bool, int Width) {
  const int w = std::max(Width, 1);
  // Rendering four faces is costly and Layout runs on each scroll step, so they are drawn only
  // when the width differs.
  if (Button->PictureDefault().Width() != w || Button->width() != w) {
    auto face = [&](int Grey, QColor Text) {
      vcl::TPicture p;
      p.Assign(RenderEntryPicture(User, w, Grey, Text));
      return p;
    };
    Button->SetPictureDefault(face(255, Qt::white));
    Button->SetPictureOver(face(200, Qt::white));
    Button->SetPictureDefault1(face(80, Qt::black));
    Button->SetPictureOver1(face(80, Qt::black));
    Button->resize(w, kEntryHeight);
  }
  // The cross is 16 pixels wide and so ends 4 pixels before the right edge: in an entry of 144 it
  // covers 124 to 139.
  Button->IconLeft = w - 20;
  Button->IconTop = 14;
}

void TFormChatUsers::ConfirmDeleteConversation(TVekImageButton* Button) {
  const auto it = std::find(ConvButtons.begin(), ConvButtons.end(), Button);
  if (it == ConvButtons.end()) return;
  const int index = static_cast<int>(it - ConvButtons.begin());
  const std::string text = rtl::Gbk("是否删除与 ") + ConvUsers[index].NickName + rtl::Gbk(" 的会话？");
  if (rtl::Services().MessageBox(text, rtl::Gbk("删除会话确认"), rtl::mbOK | rtl::mbCancel) != rtl::mrOk) return;
  DeleteConversation(index);
  // With the last conversation gone there is nothing left to show, so the window closes.
  if (ConvUsers.empty()) close();
}

void TFormChatUsers::ConfirmDeleteFriend(TVekImageButton* Button) {
  const auto it = std::find(FriendButtons.begin(), FriendButtons.end(), Button);
  if (it == FriendButtons.end()) return;
  const int index = static_cast<int>(it - FriendButtons.begin());
  const std::string text = rtl::Gbk("是否删除与 ") + FriendUsers[index].NickName + rtl::Gbk(" 的好友关系？");
  if (rtl::Services().MessageBox(text, rtl::Gbk("删除好友确认"), rtl::mbOK | rtl::mbCancel) != rtl::mrOk) return;
  // The entry is not removed here. The id is left for the owner, who learns of the request through
  // event 12.
  DeleteFriendId = FriendUsers[index].UserId;
  if (OnEvent) OnEvent(this, 12);
}

void TFormChatUsers::TimerCheckFlashUserTimer() {
  int first = -1;
  std::string names;
  bool changed = false;
  for (size_t i = 0; i < ConvPanes.size(); ++i) {
    TFrameChatContent* pane = ConvPanes[i];
    if (pane->Unread) {
      // Unread is cleared only for the pane the user can see; a selected pane in a hidden window
      // goes on blinking. Flash flips with each tick of 500 ms, so a full blink takes a second.
      if (isVisible() && static_cast<int>(i) == CurConv) {
        pane->Unread = false;
        pane->Flash = false;
      } else {
        if (first < 0) first = static_cast<int>(i);
        names += (names.empty() ? "" : ", ") + ConvUsers[i].NickName;
        pane->Flash = !pane->Flash;
      }
      changed = true;
    } else if (pane->Flash) {
      pane->Flash = false;
      changed = true;
    }
  }
  if (changed) VekPaintBoxLeft->update();
  // The first waiting conversation and the joined names are kept for the owner to read; a UserId
  // of 0 says that nobody is waiting.
  if (first >= 0)
    FlashChatUser = ConvUsers[first];
  else
    FlashChatUser.UserId = 0;
  FlashChatUserNames = names;
}

void TFormChatUsers::FormClose() {
  // A conversation that was only browsed does not outlive the closing of the window.
  if (CurConv >= 0 && !ConvPanes[CurConv]->Used) DeleteConversation(CurConv);
}

void TFormChatUsers::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // The visibility check matters because hiding an active window deactivates it too, which must
  // not lead to a second close.
  if (Event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) close();
}

// The header follows its own panel's size: the window's size comes before the
// splitter has given the panel its share.
void TFormChatUsers::LayoutHeader() {
  PaintBoxTop->setGeometry(0, 0, PanelTop->width(), PanelTop->height() - 1);
  const int right = PanelTop->width();
  // The three buttons stand side by side from the right edge: in a panel of 678 they start at 646,
  // 614 and 582.
  VekImageButtonClose->SetBounds(right - 32, 0, 32, 32);
  VekImageButtonMax->SetBounds(right - 64, 0, 32, 32);
  VekImageButtonMin->SetBounds(right - 96, 0, 32, 32);
}

void TFormChatUsers::PaintBoxTopPaint() {
  vcl::TCanvas& c = PaintBoxTop->Canvas();
  c.Font.Color = kHeaderText;
  c.Font.SetSize(10);
  c.Brush.Style = vcl::bsClear;
  if (CurConv < 0 || !OnGetUser) return;
  TUserRecord& stored = ConvUsers[CurConv];
  TUserProfile profile;
  // The user is looked up again on each paint, so the header follows changes of name and online
  // state. A record with another id is ignored and the stored data is used.
  const TUserRecord* rec = OnGetUser(stored.UserId, profile);
  if (rec && rec->UserId == stored.UserId) {
    const std::string nick = stored.NickName;
    stored = EntryCopy(*rec);
    // A fresh record without any name does not wipe out the name already known.
    if (stored.NickName.empty()) stored.NickName = nick;
  }
  std::string line = rtl::Gbk("用户名：") + stored.NickName;
  if (!IsOnline(stored)) line += rtl::Gbk(" (离线)");
  SetEntryHint(ConvButtons[CurConv], stored);
  c.TextOut(15, 15, line);
  // The link is reset before the profile is examined, so a header without a room line leaves
  // nothing to click.
  RoomLinkId = 0;
  if (!rec || rec->UserId != stored.UserId || profile.UserId != stored.UserId || stored.UserId < 0) return;
  int y = 40;
  if (profile.RoomId > 0 && !profile.RoomName.empty()) {
    const std::string a = rtl::Gbk("当前所在教室："), b = profile.RoomName, d = rtl::Gbk("(点击进入)");
    c.TextOut(15, y, a);
    // The font is saved so that the closing text is not underlined like the room name.
    const vcl::TFont plain = c.Font;
    c.Font.Style |= 4;  // underlined
    c.TextOut(15 + c.TextWidth(a), y, b);
    const int bw = c.TextWidth(b);
    c.Font = plain;
    c.TextOut(15 + c.TextWidth(a) + bw, y, d);
    // QRect counts both corner points as inside, so the right edge is the full text width less
    // one.
    roomLinkRect_ = QRect(QPoint(15, y), QPoint(15 + c.TextWidth(a) + bw + c.TextWidth(d) - 1, y + 14));
    RoomLinkId = profile.RoomId;
    y += 20;
  }
  // The partner's self-description, wrapped on whole characters.
  const int limit = std::max(PaintBoxTop->width() - 20, 30);
  const std::string& info = profile.UInfo;
  for (size_t at = 0; at < info.size();) {
    // The first character is taken without measuring, so even one wider than the limit makes
    // progress and the loop ends. Further characters are added until the line would exceed the
    // limit, and the next line starts with the one that did not fit.
    size_t end = at + rtl::GbkCharLength(info, at);
    while (end < info.size()) {
      const size_t next = end + rtl::GbkCharLength(info, end);
      if (c.TextWidth(info.substr(at, next - at)) > limit) break;
      end = next;
    }
    c.TextOut(15, y, info.substr(at, end - at));
    y += 20;
    at = end;
  }
}

void TFormChatUsers::PaintBoxTopMouseDown(int X, int Y) {
  if (RoomLinkId > 0 && roomLinkRect_.contains(X, Y)) {
    // The handler finds the room in RoomLinkId, which the last paint set together with the
    // rectangle.
    if (OnEvent) OnEvent(this, 11);
    return;
  }
  // The window has no frame, so the header serves as its title bar. A maximized window stays put,
  // and without a native window there is nothing to move.
  if (!isMaximized() && windowHandle()) windowHandle()->startSystemMove();
}

}  // namespace vizu

/*
 * Paints a side panel of user rows under three tabs: those online, raised hands and class members.
 * A change in an attached list calls its refresh method, which rebuilds Entries when its tab is
 * the current one and then repaints. Mouse moves turn into a row index in SetHover, which places
 * the action buttons on that row. Button and menu clicks end alike: ActionCode is stored, then
 * OnAction is called. TabStrip and HoverStrip are children of the anchor, not of the panel, so the
 * panel has to place, show, hide and delete them itself.
 */
#include "classui/FormUserList.h"

#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include "classui/ChatPaint.h"
#include "foundation/FormPopup.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/WindowColor.h"

namespace vizu {

namespace {

constexpr int kRowHeight = 30;
// Painting and hit testing share this offset and kRowHeight: row i covers y from 30 * i + 20 up
// to, but not including, 30 * i + 50.
constexpr int kRowsTop = 20;
constexpr int kTabStripHeight = 20;
constexpr int kTextWidth = 180;
constexpr vcl::TColor kGreen = 8628743;  // RGB 7, 170, 131
constexpr vcl::TColor kRed = 255;
constexpr vcl::TColor kHoverColour = 2105376;  // RGB 32, 32, 32
const char* const kFace = "Microsoft YaHei UI";

std::string G(const char* utf8) { return rtl::Gbk(utf8); }

vcl::TFont RowFont(int size) {
  vcl::TFont font;
  font.Name = kFace;
  font.SetSize(size);
  return font;
}

}  // namespace

TFormUserList::TFormUserList(QWidget* AnchorPanel, TUserInfoList* Rooms, TUserInfoList* Classes)
    : TFormSubPanel(AnchorPanel, false), measure_(QtTextWidth(RowFont(9))) {
  setObjectName(QStringLiteral("FormUserList"));
  setFont(RowFont(9).ToQFont());
  MarginTop = kTabStripHeight;  // room above the panel for the tab strip
  PaintBoxClient = new vcl::TPaintBox(this);
  PaintBoxClient->Color = vcl::clWhite;
  PaintBoxClient->OnPaint = [this](QObject*) { PaintBoxClientPaint(); };
  PaintBoxClient->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { PaintBoxClientMouseMove(x, y); };
  PaintBoxClient->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    PaintBoxClientMouseDown(b, x, y);
  };
  VekImageButtonHide = new TVekImageButton(this);
  GiveHideFaces(*VekImageButtonHide, ">");
  VekImageButtonHide->OnClick = [this](QObject*) { VekImageButtonHideClick(); };
  VekImageButtonScroll = new TVekImageButton(this);
  VekImageButtonScroll->hide();
  resize(255, 393);

  // The buttons must exist before a list is attached, because attaching refreshes at once and
  // RefreshClassList shows, hides and repaints TabClass.
  BuildButtons();
  AttachClassList(Classes);
  AttachRoomList(Rooms);
  SelectTab(1);

  Popup = new TFormPopup(this);
  Popup->hide();
  HoverIndex = -1;
  HoverUserId = 0;
  // The order is part of the logic. PopupClick turns an item's index into an action code, and
  // PaintBoxClientMouseDown shows and hides items 4 to 7 by number. The separator counts as item
  // 4, so the podium item is 5, kicking is 6 and inviting is 7.
  Popup->SetItems({GetUiText(73, G("开始聊天")), GetUiText(74, G("他的空间")), GetUiText(77, G("添加好友")),
                   GetUiText(76, G("查看历史消息")), "-", GetUiText(78, G("请他上台")), GetUiText(79, G("踢出教室")),
                   GetUiText(80, G("邀至教室"))});
  Popup->OnItemClick = [this](QObject*) { PopupClick(); };
}

TFormUserList::~TFormUserList() {
  // The handlers capture this panel and the lists are not deleted here, so a later change would
  // otherwise call into a destroyed object.
  if (RoomList) RoomList->OnChange = nullptr, RoomList->OnHandsChange = nullptr;
  if (ClassList) ClassList->OnChange = nullptr;
  // The strips live on the anchor, which outlives the panel's rows.
  delete TabStrip;
  delete HoverStrip;
}

void TFormUserList::BuildButtons() {
  TabStrip = new QWidget(AnchorPanel);
  vcl::SetWindowColor(TabStrip, vcl::clWhite);
  TabStrip->hide();
  HoverStrip = new QWidget(AnchorPanel);
  vcl::SetWindowColor(HoverStrip, kHoverColour);
  HoverStrip->hide();
  TabOnline = AddTabButton(1, GetUiText(100, G("当前在线")), 0);
  TabHandUp = AddTabButton(2, GetUiText(101, G("举手")), 80);
  TabClass = AddTabButton(3, GetUiText(102, G("本班成员")), 160);
  const std::string podium = GetUiText(78, G("请他上台")), kick = GetUiText(79, G("踢人")),
                    allow = GetUiText(124, G("允许"));
  ButtonPodium = AddRowButton(this, uaPodium, podium, 50, kGreen);
  ButtonKick = AddRowButton(this, uaKick, kick, 30, kRed);
  ButtonAllow = AddRowButton(this, uaAllow, allow, 30, kGreen);
  ButtonClear = AddRowButton(this, uaClearHands, GetUiText(125, G("清空")), 30, kRed);
  // The strip's copies only show through the panel; clicks reach the panel's own.
  StripPodium = AddRowButton(HoverStrip, 0, podium, 50, kGreen);
  StripKick = AddRowButton(HoverStrip, 0, kick, 30, kRed);
  StripAllow = AddRowButton(HoverStrip, 0, allow, 30, kGreen);
  // The strip starts kRowsTop below the panel's rows, so a y of 7 in it equals the top + 27 that
  // SetHover gives the panel's own buttons: 20 + 7 = 27.
  StripPodium->move(135, 7);
  StripKick->move(195, 7);
  StripAllow->move(195, 7);
  // Named as the panel's fields, so the UI map shows where each one lies.
  for (auto [button, name] : {std::pair{TabOnline, "TabOnline"}, {TabHandUp, "TabHandUp"}, {TabClass, "TabClass"},
                              {ButtonPodium, "ButtonPodium"}, {ButtonKick, "ButtonKick"}, {ButtonAllow, "ButtonAllow"},
                              {ButtonClear, "ButtonClear"}, {StripPodium, "StripPodium"}, {StripKick, "StripKick"},
                              {StripAllow, "StripAllow"}})
    button->setObjectName(QString::fromLatin1(name));
  HoverStrip->setObjectName(QStringLiteral("HoverStrip"));
  PaintBoxClient->setObjectName(QStringLiteral("PaintBoxClient"));
  TabStrip->setObjectName(QStringLiteral("TabStrip"));
}

TVekImageButton* TFormUserList::AddTabButton(int32_t Tag, const std::string& Caption, int Left) {
  auto* button = new TVekImageButton(TabStrip);
  button->Tag = Tag;
  button->setGeometry(Left, 0, 80, 20);
  button->setCursor(Qt::PointingHandCursor);
  PaintTabButton(*button, Caption);
  button->OnClick = [this](QObject* sender) { TabButtonClick(sender); };
  button->show();
  return button;
}

// A Tag other than 0 becomes the ActionCode when the button is clicked; with Tag 0 no click
// handler is set. The button starts hidden and is shown later by SetHover, or by SelectTab for
// ButtonClear.
TVekImageButton* TFormUserList::AddRowButton(QWidget* Parent, int32_t Tag, const std::string& Caption, int Width,
                                             vcl::TColor Colour) {
  auto* button = new TVekImageButton(Parent);
  button->Tag = Tag;
  button->resize(Width, 16);
  button->setCursor(Qt::PointingHandCursor);
  PaintRowButton(*button, Caption, Width, Colour);
  if (Tag != 0) button->OnClick = [this](QObject* sender) { RowButtonClick(sender); };
  button->hide();
  return button;
}

void TFormUserList::PaintTabButton(TVekImageButton& Button, const std::string& Caption) {
  vcl::TPicture normal, lit;
  DrawButtonFace(Caption, 80, 20, vcl::clWhite, 255, kFace, 8, vcl::clBlack, 0, normal, false, false);
  DrawButtonFace(Caption, 80, 20, vcl::clWhite, 255, kFace, 8, kGreen, 0, lit, true, false);
  Button.SetPictureDefault(normal);
  Button.SetPictureOver(lit);
  Button.SetPictureOff(lit);  // the tab shown is disabled: green and underlined
}

void TFormUserList::PaintRowButton(TVekImageButton& Button, const std::string& Caption, int Width,
                                   vcl::TColor Colour) {
  vcl::TPicture face;
  DrawButtonFace(Caption, Width, 16, vcl::clWhite, 255, kFace, 8, Colour, 2, face, false, true);
  Button.SetPictureDefault(face);
  Button.SetPictureOver(face);
}

// Level 8 is the lowest that counts, the same limit PaintBoxClientMouseDown applies. Without a
// room list the answer is false.
bool TFormUserList::IsTeacher() const { return RoomList && RoomList->OwnUser.Level > 7; }

// The former list loses its handlers before the new one gets them, so one panel never listens to
// two room lists. Passing null only detaches. The first refresh runs at once, as the list may
// already hold users.
void TFormUserList::AttachRoomList(TUserInfoList* List) {
  if (RoomList == List) return;
  if (RoomList) RoomList->OnChange = nullptr, RoomList->OnHandsChange = nullptr;
  RoomList = List;
  if (!RoomList) return;
  RoomList->OnChange = [this](TUserInfoList&) { RefreshRoomList(); };
  RoomList->OnHandsChange = [this](TUserInfoList&) { RefreshHandUp(); };
  RefreshRoomList();
}

void TFormUserList::AttachClassList(TUserInfoList* List) {
  if (ClassList == List) return;
  if (ClassList) ClassList->OnChange = nullptr;
  ClassList = List;
  if (!ClassList) return;
  ClassList->OnChange = [this](TUserInfoList&) { RefreshClassList(); };
  RefreshClassList();
}

// All three refreshes run, but each fills Entries only when CurrentTab is its own; the others just
// update which tabs are visible. A refresh that finds its tab empty calls back here with tab 1.
// The nested call completes the switch, and the remaining outer refreshes then see CurrentTab as
// 1.
void TFormUserList::SelectTab(int32_t Tab) {
  if (CurrentTab == Tab) return;
  CurrentTab = Tab;
  // The rows of another tab are not this tab's: each tab builds its own from empty.
  Entries.clear();
  // Clears the hovered row along with the entries, since its index would otherwise point into an
  // emptied vector.
  SetHover(-1);
  for (TVekImageButton* tab : {TabOnline, TabHandUp, TabClass}) tab->SetEnabled(tab->Tag != Tab);
  ButtonClear->setGeometry(210, 2, 30, 16);
  ButtonClear->setVisible(IsTeacher() && Tab == 2);
  RefreshRoomList();
  RefreshHandUp();
  RefreshClassList();
}

void TFormUserList::TabButtonClick(QObject* Sender) {
  SelectTab(static_cast<int32_t>(static_cast<TVekImageButton*>(Sender)->Tag));
}

// A hidden panel skips the work; showEvent paints it from the current Entries when it appears.
void TFormUserList::Repaint() {
  if (!isVisible()) return;
  PaintBoxClientPaint();
  PaintBoxClient->update();
}

void TFormUserList::RefreshRoomList() {
  if (CurrentTab == 1 && RoomList) {
    HeaderText = RoomList->CountLabel + std::to_string(RoomList->Count());
    RoomList->BuildItems(measure_, kTextWidth, Entries);
    Repaint();
  }
  // Told on every tab, because the room list has changed even when its rows are not on view.
  if (OnListChanged) OnListChanged(this);
}

void TFormUserList::RefreshHandUp() {
  if (!RoomList) return;
  // Hands of users who left go first, so the tab shows only while a hand is up.
  if (CurrentTab == 2) RoomList->BuildHandItems(measure_, kTextWidth, Entries);
  TabHandUp->setVisible(RoomList->HandsCount() > 0);
  // The class tab closes the gap left by the hidden hands tab: it sits at 160 while a hand is up
  // and at 80 when none is.
  TabClass->move(RoomList->HandsCount() > 0 ? 160 : 80, 0);
  if (CurrentTab == 2) {
    HeaderText = RoomList->CountLabel + std::to_string(RoomList->HandsCount());
    // When the last hand goes down the tab disappears, so the panel falls back to the online list.
    // The early return loses no notice: SelectTab calls RefreshRoomList, which calls
    // OnListChanged.
    if (RoomList->HandsCount() == 0) {
      SelectTab(1);
      return;
    }
    Repaint();
  }
  if (OnListChanged) OnListChanged(this);
}

// TabClass is visible only while the class has members. If the class empties while its tab is
// shown, the panel returns to tab 1.
void TFormUserList::RefreshClassList() {
  if (!ClassList) return;
  const bool members = ClassList->Count() > 0;
  TabClass->setVisible(members);
  // A room that names its class list with an empty title leaves the tab its own caption.
  if (members) PaintTabButton(*TabClass, ClassList->Title.empty() ? GetUiText(102, G("本班成员")) : ClassList->Title);
  if (CurrentTab != 3) return;
  HeaderText = ClassList->CountLabel + std::to_string(ClassList->Count());
  ClassList->BuildItems(measure_, kTextWidth, Entries);
  if (!members)
    SelectTab(1);
  else
    Repaint();
}

void TFormUserList::PaintBoxClientPaint() {
  vcl::TCanvas& canvas = PaintBoxClient->Canvas();
  VekImageButtonHide->move(0, (height() - kSubPanelHideHeight) / 2);
  canvas.Pen.Style = vcl::psClear;
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = kSubPanelKeyColour;
  canvas.FillRect(vcl::Rect(0, 0, kSubPanelHideWidth, PaintBoxClient->height()));
  canvas.Brush.Color = vcl::clWhite;
  canvas.FillRect(vcl::Rect(kSubPanelHideWidth, 0, PaintBoxClient->width(), PaintBoxClient->height()));
  // With a clear brush the text is drawn without filling its background, so the column colours
  // painted above stay intact.
  canvas.Brush.Style = vcl::bsClear;
  canvas.Font = RowFont(8);
  canvas.Font.Color = 10197915;  // RGB 155, 155, 155
  canvas.TextOut(kSubPanelHideWidth + 3, 3, HeaderText);
  canvas.Font = RowFont(9);
  canvas.Font.Color = 3355443;  // RGB 51, 51, 51
  DrawEntries(canvas);
  KeyOut(*PaintBoxClient, {VekImageButtonHide, ButtonPodium, ButtonKick, ButtonAllow, ButtonClear});
}

// Row 2 has top = 60: its avatar fills y 80 to 110 and its caption starts at y 85, inside the band
// that the hit test assigns to index 2. A row without an avatar picture keeps the same text
// position.
void TFormUserList::DrawEntries(vcl::TCanvas& Canvas) {
  for (size_t i = 0; i < Entries.size(); ++i) {
    const int top = kRowHeight * static_cast<int>(i);
    Canvas.TextOut(50, top + 25, Entries[i].Caption);
    if (const vcl::TPicture* avatar = AvatarPicture ? AvatarPicture(Entries[i].IconIndex) : nullptr)
      if (!avatar->Empty()) Canvas.StretchDraw(vcl::Rect(20, top + 20, 45, top + 50), *avatar);
  }
}

// With three rows the last one ends before y = 3 * 30 + 20 = 110. So y 109 gives (109 - 20) / 30 =
// 2, while y 110 clears the hover. The hide button's column on the left belongs to no row.
void TFormUserList::PaintBoxClientMouseMove(int X, int Y) {
  const int rows = static_cast<int>(Entries.size());
  if (X < kSubPanelHideWidth || Y < kRowsTop || Y >= rows * kRowHeight + kRowsTop)
    SetHover(-1);
  else
    SetHover((Y - kRowsTop) / kRowHeight);
}

// Moves the hover to a row, or clears it for -1 or an index past the end. Both sets of buttons are
// hidden first, so nothing remains on the row that was left. An unchanged index returns early,
// which keeps ordinary mouse moves within a row cheap.
void TFormUserList::SetHover(int32_t Index) {
  if (HoverIndex == Index) return;
  HoverIndex = Index;
  for (TVekImageButton* b : {ButtonPodium, ButtonKick, ButtonAllow, StripPodium, StripKick, StripAllow}) b->hide();
  if (Index < 0 || static_cast<size_t>(Index) >= Entries.size()) {
    HoverIndex = -1;
    HoverUserId = 0;
    HoverStrip->hide();
    return;
  }
  HoverUserId = Entries[static_cast<size_t>(Index)].UserId;
  const int top = kRowHeight * Index;
  // The strip is placed in the anchor's coordinates, hence MarginTop, while the buttons below are
  // placed in the panel's own.
  HoverStrip->setGeometry(TabStrip->x(), MarginTop + kRowsTop + top, TabStrip->width(), kRowHeight);
  HoverStrip->show();
  HoverStrip->raise();
  ButtonPodium->setGeometry(150, top + 27, 50, 16);
  ButtonKick->setGeometry(210, top + 27, 30, 16);
  ButtonAllow->setGeometry(210, top + 27, 30, 16);
  const bool teacher = IsTeacher();
  // Podium and kick belong to the online tab and allow to the hands tab. ButtonKick and
  // ButtonAllow share one position, which works because the two conditions on CurrentTab exclude
  // each other.
  for (TVekImageButton* b : {ButtonPodium, ButtonKick, StripPodium, StripKick}) b->setVisible(teacher && CurrentTab == 1);
  for (TVekImageButton* b : {ButtonAllow, StripAllow}) b->setVisible(teacher && CurrentTab == 2);
  for (TVekImageButton* b : {ButtonPodium, ButtonKick, ButtonAllow}) b->raise();
}

void TFormUserList::RowButtonClick(QObject* Sender) {
  // Has to be stored before the call, since OnAction passes only the panel and its receiver must
  // read the code from there.
  ActionCode = static_cast<int32_t>(static_cast<TVekImageButton*>(Sender)->Tag);
  if (OnAction) OnAction(this);
}

void TFormUserList::PopupClick() {
  // The codes follow the menu's positions from uaChat on: item 0 gives uaChat and item 3 gives
  // uaChat + 3.
  ActionCode = Popup->ItemIndex() + uaChat;
  if (OnAction) OnAction(this);
}

// Opens the menu for a right click on a hovered row, except on the user's own row.
void TFormUserList::PaintBoxClientMouseDown(Qt::MouseButton Button, int X, int Y) {
  if (Button != Qt::RightButton || HoverIndex < 0 || !RoomList) return;
  const TUserInfoItem& entry = Entries[static_cast<size_t>(HoverIndex)];
  if (entry.UserId == RoomList->OwnUser.UserId) return;
  Popup->SetItemText(1, entry.DisplayName + GetUiText(74, G("的空间")));
  // Decides the lower half of the menu. A user in another room shows the separator and the
  // invitation. In the same room, level 8 and up shows the separator, podium and kick, while a
  // lower level shows none of items 4 to 7, so no separator is left dangling at the end.
  const bool elsewhere = entry.RoomId != RoomList->OwnUser.GroupId;
  Popup->SetItemVisible(7, elsewhere);
  const bool manage = RoomList->OwnUser.Level >= 8 && !elsewhere;
  Popup->SetItemVisible(5, manage);
  Popup->SetItemVisible(6, manage);
  Popup->SetItemVisible(4, elsewhere || manage);
  Popup->PopupAt(QPoint(x() + X, y() + Y));
}

void TFormUserList::VekImageButtonHideClick() { SetWanted(false); }

// MarginTop includes the tab strip. A bar ending at 50 gives a MarginTop of 70, and FormResize
// subtracts the 20 again to put the strip at 50. Unchanged margins return early without a new
// layout.
void TFormUserList::KeepBetweenBars(int32_t Top, int32_t Bottom) {
  if (MarginTop == Top + kTabStripHeight && MarginBottom == Bottom) return;
  MarginTop = Top + kTabStripHeight;
  MarginBottom = Bottom;
  UpdatePosition();
  FormResize();
}

void TFormUserList::FormResize() {
  if (AnchorPanel)
    TabStrip->setGeometry(AnchorPanel->width() + kSubPanelHideWidth - width() - 1, MarginTop - kTabStripHeight,
                          width() - kSubPanelHideWidth + 1, kTabStripHeight);
  // Its geometry was computed from the earlier margins and width; SetHover sets it anew when the
  // hovered row changes.
  HoverStrip->hide();
}

// Showing the panel does not show its siblings on the anchor, so the tab strip is shown and raised
// by hand. The hover strip waits for SetHover.
void TFormUserList::FormShow() {
  TabStrip->show();
  TabStrip->raise();
}

void TFormUserList::FormHide() {
  TabStrip->hide();
  HoverStrip->hide();
}

void TFormUserList::resizeEvent(QResizeEvent* event) {
  TFormSubPanel::resizeEvent(event);
  PaintBoxClient->setGeometry(rect());
  FormResize();
}

void TFormUserList::showEvent(QShowEvent* event) {
  // The base class handles the event first; the paint then catches up with any refresh that
  // Repaint skipped while the panel was hidden.
  TFormSubPanel::showEvent(event);
  FormShow();
  PaintBoxClientPaint();
}

void TFormUserList::hideEvent(QHideEvent* event) {
  TFormSubPanel::hideEvent(event);
  FormHide();
}

}  // namespace vizu

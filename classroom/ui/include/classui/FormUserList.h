#pragma once
// The users panel: a translucent panel at the right edge of the classroom's book
// area listing, in three tabs, the users in the classroom, the raised hands and the
// class members. A teacher gets buttons on the row under the mouse; everybody a
// menu on a row. The panel acts on nothing itself: it reports the action chosen
// and the user under the mouse to its owner.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classlogic/UserInfoList.h"
#include "classui/SubPanel.h"

namespace vizu {

class TFormPopup;
class TVekImageButton;

// ActionCode values: the row buttons, then the menu items from 10 on.
enum TUserPanelAction : int32_t {
  uaPodium = 1,
  uaKick = 2,
  uaAllow = 3,
  uaClearHands = 4,
  uaChat = 10,
  uaSpace = 11,
  uaAddFriend = 12,
  uaHistory = 13,
  uaMenuPodium = 15,
  uaMenuKick = 16,
  uaInvite = 17,
};

class TFormUserList : public TFormSubPanel {
 public:
  TFormUserList(QWidget* AnchorPanel, TUserInfoList* RoomList, TUserInfoList* ClassList);
  ~TFormUserList() override;

  vcl::TPaintBox* PaintBoxClient;
  TVekImageButton* VekImageButtonHide;
  TVekImageButton* VekImageButtonScroll;  // kept hidden: the list does not scroll

  TUserInfoList* RoomList = nullptr;
  TUserInfoList* ClassList = nullptr;
  std::vector<TUserInfoItem> Entries;  // the rows of the tab shown
  int32_t CurrentTab = 0;              // 1 on line, 2 raised hands, 3 class members
  QPointer<QWidget> TabStrip;    // on the anchor, above the panel
  QPointer<QWidget> HoverStrip;  // on the anchor, under the hovered row
  std::string HeaderText;
  TVekImageButton* TabOnline = nullptr;
  TVekImageButton* TabHandUp = nullptr;
  TVekImageButton* TabClass = nullptr;
  TFormPopup* Popup = nullptr;
  int32_t HoverIndex = -1;
  int32_t HoverUserId = 0;
  int32_t ActionCode = 0;
  // On the panel: podium, kick, allow, clear; on the hover strip: the first three again.
  TVekImageButton* ButtonPodium = nullptr;
  TVekImageButton* ButtonKick = nullptr;
  TVekImageButton* ButtonAllow = nullptr;
  TVekImageButton* ButtonClear = nullptr;
  TVekImageButton* StripPodium = nullptr;
  TVekImageButton* StripKick = nullptr;
  TVekImageButton* StripAllow = nullptr;
  vcl::TNotifyEvent OnAction;       // read ActionCode and HoverUserId
  vcl::TNotifyEvent OnListChanged;  // the on-line or hand-up rows were rebuilt
  // The avatars' pictures by index; rows draw none without it.
  std::function<const vcl::TPicture*(int32_t Index)> AvatarPicture;

  // The anchor's bars above and below, in pixels: the tab strip and the panel lie
  // between them, so that no control of a bar is covered while the panel is open.
  void KeepBetweenBars(int32_t Top, int32_t Bottom);
  void SelectTab(int32_t Tab);
  void RefreshRoomList();
  void RefreshHandUp();
  void RefreshClassList();
  bool IsTeacher() const;

  void PaintBoxClientPaint();
  void PaintBoxClientMouseMove(int X, int Y);
  void PaintBoxClientMouseDown(Qt::MouseButton Button, int X, int Y);
  void VekImageButtonHideClick();
  void FormResize();
  void FormShow();
  void FormHide();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildButtons();
  TVekImageButton* AddTabButton(int32_t Tag, const std::string& Caption, int Left);
  TVekImageButton* AddRowButton(QWidget* Parent, int32_t Tag, const std::string& Caption, int Width, vcl::TColor Colour);
  static void PaintTabButton(TVekImageButton& Button, const std::string& Caption);
  static void PaintRowButton(TVekImageButton& Button, const std::string& Caption, int Width, vcl::TColor Colour);
  void TabButtonClick(QObject* Sender);
  void RowButtonClick(QObject* Sender);
  void PopupClick();
  void SetHover(int32_t Index);
  void DrawEntries(vcl::TCanvas& Canvas);
  void AttachRoomList(TUserInfoList* List);
  void AttachClassList(TUserInfoList* List);
  void Repaint();

  TTextWidth measure_;
};

}  // namespace vizu

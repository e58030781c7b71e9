#pragma once
// A report-style list of users that the classroom frame shows twice (raised hands,
// class members). The frame fills it and hands it its menu; the list itself decides
// how rows sort and when the menu may open.
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "classlogic/UserInfoList.h"
#include "vcl/Controls.h"

namespace vizu {

class TClientClass;
class TFormPopup;

// One row: caption and sub-item texts, the user id, and its image (-1 none).
class TUserListItem : public QTreeWidgetItem {
 public:
  int32_t UserId() const;
  void SetUserId(int32_t Id);
  int32_t ImageIndex() const;
  void SetImageIndex(int32_t Index);
  // Alphabetical in the sort column, letter case ignored; a row without an image
  // after one with an image whatever their texts.
  bool operator<(const QTreeWidgetItem& Other) const override;
};

class TFrame_UserList : public QWidget {
 public:
  explicit TFrame_UserList(QWidget* parent = nullptr);
  ~TFrame_UserList() override;

  QTreeWidget* ListView_Users;
  vcl::TPaintBox* PaintBox_Users_B;

  int32_t SortColumn = 0;
  int32_t OwnUserId = 0;
  TClientClass* Client = nullptr;
  // The frame's menu for other users; PopupTag tells it the row had no image (1).
  TFormPopup* PopupMenu = nullptr;
  int32_t PopupTag = 0;

  // The rows become the given users: name and suffix cut to the name column, the
  // city beside it, the avatar as the row's image (from AvatarIcon, when set).
  void ShowItems(const TUserInfoList& List, const std::vector<TUserInfoItem>& Items);
  // The list's users, or its raised hands, measured in the list's font.
  void ShowUsers(TUserInfoList& List, bool Hands);
  std::function<QIcon(int32_t Index)> AvatarIcon;
  TUserListItem* Row(int Index) const;

  void ListView_UsersColumnClick(int Column);
  // Whether the menu opens at MousePos (list coordinates); Handled is set when not.
  void ListView_UsersContextPopup(QPoint MousePos, bool& Handled);
  void PaintBox_Users_BPaint();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace vizu

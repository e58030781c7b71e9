/*
 * Shows a user list as rows with avatar, name and city, and opens a menu on them. ShowUsers has
 * the list build captions that fit the name column, and ShowItems replaces all rows with them.
 * Each row carries its user id and image index in item data, which the sort order and the context
 * menu read back later. The owner supplies AvatarIcon, PopupMenu and OwnUserId; without a menu a
 * right click does nothing.
 */
#include "classui/FrameUserList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QResizeEvent>

#include "classui/ChatPaint.h"
#include "foundation/FormPopup.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"
#include "transport/UserRecords.h"
#include "vcl/QtText.h"
#include "vcl/WindowColor.h"

namespace vizu {

namespace {

constexpr int kUserIdRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
// Serves as the column's width and as the starting point for the caption width in ShowUsers, so
// the two stay in step.
constexpr int kNameWidth = 150;

vcl::TFont ListFont() {
  vcl::TFont font;
  font.Name = rtl::Gbk("宋体");
  font.Charset = vcl::GB2312_CHARSET;
  font.SetSize(11);
  font.Color = 8813668;  // RGB 100, 124, 134
  return font;
}

// The menu opens on the right button through the list's own event.
class TUsersView : public QTreeWidget {
 public:
  TUsersView(TFrame_UserList* frame, QWidget* parent) : QTreeWidget(parent), frame_(frame) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    bool handled = false;
    // Delivered from the viewport, in its coordinates.
    frame_->ListView_UsersContextPopup(event->pos(), handled);
    event->accept();
  }

 private:
  TFrame_UserList* frame_;
};

}  // namespace

int32_t TUserListItem::UserId() const { return data(0, kUserIdRole).toInt(); }
void TUserListItem::SetUserId(int32_t Id) { setData(0, kUserIdRole, Id); }
int32_t TUserListItem::ImageIndex() const {
  const QVariant v = data(0, kImageRole);
  // An unset role must read as -1, meaning no image, because toInt on an invalid variant gives 0,
  // which would pass for a real index.
  return v.isValid() ? v.toInt() : -1;
}
void TUserListItem::SetImageIndex(int32_t Index) { setData(0, kImageRole, Index); }

bool TUserListItem::operator<(const QTreeWidgetItem& Other) const {
  // The cast relies on every row being a TUserListItem; ShowItems adds no other kind.
  const auto& other = static_cast<const TUserListItem&>(Other);
  const bool mine = ImageIndex() != -1, theirs = other.ImageIndex() != -1;
  if (mine != theirs) {
    // Whichever way the view sorts, a row without an image goes after.
    const bool ascending = !treeWidget() || treeWidget()->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    // A descending sort asks the comparison with its operands swapped, so the answer is swapped
    // too. Comparing a row with an image to one without gives true when ascending and false when
    // descending, and the row without an image ends up last both times.
    return ascending ? mine : theirs;
  }
  const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
  return rtl::CompareText(vcl::FromQString(text(column)), vcl::FromQString(other.text(column))) < 0;
}

TFrame_UserList::TFrame_UserList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Frame_UserList"));
  resize(242, 234);
  vcl::SetWindowColor(this, 15131096);
  ListView_Users = new TUsersView(this, this);
  ListView_Users->setColumnCount(3);
  ListView_Users->setHeaderLabels({vcl::ToQString(rtl::Gbk("用户名")), vcl::ToQString(rtl::Gbk("地区")), QString()});
  ListView_Users->setColumnWidth(0, kNameWidth);
  ListView_Users->setColumnWidth(1, 70);
  ListView_Users->setHeaderHidden(true);
  ListView_Users->setRootIsDecorated(false);
  ListView_Users->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView_Users->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView_Users->setMouseTracking(true);
  ListView_Users->viewport()->setCursor(Qt::PointingHandCursor);
  ListView_Users->setIconSize(QSize(11, 13));
  const vcl::TFont font = ListFont();
  ListView_Users->setFont(font.ToQFont());
  QPalette pal = ListView_Users->palette();
  pal.setColor(QPalette::Base, vcl::ToQColor(15921906));  // RGB 242, 242, 242
  pal.setColor(QPalette::Text, vcl::ToQColor(font.Color));
  ListView_Users->setPalette(pal);
  connect(ListView_Users->header(), &QHeaderView::sectionClicked, this, [this](int c) { ListView_UsersColumnClick(c); });
  PaintBox_Users_B = new vcl::TPaintBox(this);
  PaintBox_Users_B->OnPaint = [this](QObject*) { PaintBox_Users_BPaint(); };
}

TFrame_UserList::~TFrame_UserList() = default;

void TFrame_UserList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The last pixel row is left free for PaintBox_Users_B, which draws the bottom line there.
  ListView_Users->setGeometry(0, 0, width(), height() - 1);
  PaintBox_Users_B->setGeometry(0, height() - 1, width(), 1);
}

TUserListItem* TFrame_UserList::Row(int Index) const {
  return static_cast<TUserListItem*>(ListView_Users->topLevelItem(Index));
}

// Rebuilds the view from scratch. The tree widget owns its rows and clear() deletes them, so a
// pointer obtained from Row must not be kept across this call.
void TFrame_UserList::ShowItems(const TUserInfoList& List, const std::vector<TUserInfoItem>& Items) {
  ListView_Users->clear();
  for (const TUserInfoItem& item : Items) {
    auto* row = new TUserListItem;
    row->setText(0, vcl::ToQString(item.Caption));
    // The city is looked up in List by user id; an item whose user is not found there keeps an
    // empty second column.
    const int at = List.IndexOf(item.UserId);
    if (at >= 0) row->setText(1, vcl::ToQString(List[at].City));
    row->SetUserId(item.UserId);
    const QIcon icon = AvatarIcon ? AvatarIcon(item.IconIndex) : QIcon();
    // Stores -1 when no icon could be had, whatever the item's index says. Such a row sorts last
    // and sets PopupTag to 1 when its menu opens.
    row->SetImageIndex(icon.isNull() ? -1 : item.IconIndex);
    if (!icon.isNull()) row->setIcon(0, icon);
    ListView_Users->addTopLevelItem(row);
  }
}

void TFrame_UserList::ShowUsers(TUserInfoList& List, bool Hands) {
  std::vector<TUserInfoItem> items;
  const TTextWidth measure = QtTextWidth(ListFont());
  // The name column less the row's image and margins.
  const int width = kNameWidth - ListView_Users->iconSize().width() - 8;
  if (Hands)
    List.BuildHandItems(measure, width, items);
  else
    List.BuildItems(measure, width, items);
  ShowItems(List, items);
}

// Sorts ascending on every call, so choosing the same column again does not reverse the order.
void TFrame_UserList::ListView_UsersColumnClick(int Column) {
  SortColumn = Column;
  ListView_Users->sortItems(Column, Qt::AscendingOrder);
}

// The menu opens only when the click falls on the selected current row and that row belongs to
// another user with a nonzero id. In other cases Handled is set and no menu appears.
void TFrame_UserList::ListView_UsersContextPopup(QPoint MousePos, bool& Handled) {
  if (!PopupMenu) return;
  // Reset first, so that the tag of an earlier row without an image does not carry over to this
  // one.
  PopupTag = 0;
  auto* row = static_cast<TUserListItem*>(ListView_Users->currentItem());
  const bool selected = row && row->isSelected();
  if (selected && ListView_Users->visualItemRect(row).contains(MousePos) && row->UserId() != 0 &&
      row->UserId() != OwnUserId) {
    if (row->ImageIndex() == -1) PopupTag = 1;
    PopupMenu->PopupAt(ListView_Users->viewport()->mapToGlobal(MousePos));
    return;
  }
  Handled = true;
}

void TFrame_UserList::PaintBox_Users_BPaint() {
  vcl::TCanvas& canvas = PaintBox_Users_B->Canvas();
  canvas.Brush.Color = 15131096;  // RGB 216, 225, 230
  canvas.Brush.Style = vcl::bsSolid;
  canvas.FillRect(vcl::Rect(0, 0, PaintBox_Users_B->width(), PaintBox_Users_B->height()));
}

}  // namespace vizu

// The frame's hints, and the input that leads elsewhere: the program losing the
// focus, keys typed into a transcript, a speaker's account clicked, presses on the
// user lists.
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>
#include <cstdlib>

#include "classframe/ChatFrame.h"
#include "classui/ChatUsers.h"
#include "classui/FormUserList.h"
#include "classui/RichEditLinks.h"
#include "classui/Teachplan.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// Catches keys, presses and focus loss through event filters and hands them to the frame.
// HookInputEvents installs a TInputHook on each transcript, each list's viewport and the
// application. The transcript hook can swallow a key, while the list and application hooks only
// look on. A word clicked in a transcript goes to ShowUserMenuByName, which selects that user's
// row and opens the menu on it. SetToolHints and BuildSendButton dress controls that must be built
// before them.
constexpr int kUserIdRole = Qt::UserRole + 1;

// Hands the events of the objects it watches to the frame.
class TInputHook : public QObject {
 public:
  // The hook is a child of Owner and is deleted with it, so nobody has to remove the filter.
  TInputHook(QObject* Owner, std::function<bool(QObject*, QEvent*)> Handle) : QObject(Owner), handle_(std::move(Handle)) {}

 protected:
  // Returning true stops the event before the watched object sees it.
  bool eventFilter(QObject* Watched, QEvent* Event) override { return handle_(Watched, Event); }

 private:
  std::function<bool(QObject*, QEvent*)> handle_;
};

// A control that is not built yet is skipped without notice, so the hints have to be set after the
// controls exist.
void SetHint(QWidget* Control, int Index, const char* Default) {
  if (Control) Control->setToolTip(vcl::ToQString(GetUiText(Index, rtl::Gbk(Default))));
}

void SetCaption(QAction* Item, int Index, const char* Default) {
  if (Item) Item->setText(vcl::ToQString(GetUiText(Index, rtl::Gbk(Default))));
}

}  // namespace

void TFrame_Chat_Client::SetToolHints() {
  // The podium tiles' switches, locks and steps take theirs from the tile; the hand
  // buttons from the exit bar and the users caption.
  SetHint(VekImageButton_ShareScreen, 108, "桌面分享");
  SetHint(VekImageButton_Plans, 113, "教案分享");
  SetHint(VekImageButton_Back, 114, "上一页");
  SetHint(VekImageButton_Forward, 115, "下一页");
  SetHint(VekImageButton_Clear, 116, "全部擦除");
  SetHint(VekImageButton_Exit, 40, "退出教室");
  SetCaption(Pop_btn_ShareFIle, 53, "共享文件");
  // A submenu carries a title rather than an action's text, so it cannot go through SetCaption.
  if (Pop_ShareHistory) Pop_ShareHistory->setTitle(vcl::ToQString(GetUiText(54, rtl::Gbk("共享记录"))));
  SetCaption(Pop_btn_ShareHistory_Clear, 55, "清空记录");
}

void TFrame_Chat_Client::BuildSendButton() {
  // Builds the button once. A call that comes before the send box exists does nothing and can be
  // repeated later.
  if (VekImageButton_Send || !SendBox) return;
  auto* panel = new QWidget(Panel_Send);
  panel->setObjectName("Panel_SendButton");
  panel->setFixedWidth(75);
  VekImageButton_Send = new TVekImageButton(panel);
  VekImageButton_Send->setObjectName("VekImageButton_Send");
  LoadVekImageButtonFaces(*VekImageButton_Send, "check");
  VekImageButton_Send->SetBounds(10, 20, 32, 32);
  VekImageButton_Send->OnClick = [this](QObject*) { SpeedButton_SendMsgClick(); };
  // The cast is unchecked, so Panel_Send must already have a grid layout. The button goes into its
  // last row, beside the first column.
  auto* grid = static_cast<QGridLayout*>(Panel_Send->layout());
  grid->addWidget(panel, grid->rowCount() - 1, 1);
  SetHint(VekImageButton_Send, 45, "发送");
}

void TFrame_Chat_Client::ApplicationDeactivate() {
  // Either panel may still be null, because BuildSidePanels waits for a client.
  if (UserListPanel) UserListPanel->SetWanted(false);
  if (TeachPlanPanel) TeachPlanPanel->SetWanted(false);
}

// Returns true when the key was used up here. Arrows, Home and End stay with the transcript for
// scrolling. Any other key, such as A, moves the visible transcripts down and the focus to the
// send box, but is not typed there itself.
bool TFrame_Chat_Client::TranscriptKeyDown(int Key) {
  TRichEdit_Links* box = SendBoxEdit();
  if (!box) return false;
  switch (Key) {
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: return false;
    default: break;
  }
  // The transcript only reads: the key moves it one line on, the next go to the box.
  for (TRichEdit_Links* t : {TranscriptAllEdit(), TranscriptTeacherEdit()}) {
    if (!t || !t->isVisible()) continue;
    // The sent key passes through the same event filter and comes back into this method. Key_Down
    // is among the keys that return false at once, which is what keeps this from recursing.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(t, &down);
  }
  box->setFocus();
  return true;
}

void TFrame_Chat_Client::ShowUserMenuByName(const std::string& Name) {
  // Reset before the search, so it is 0 even when no row matches.
  OtherUsersMenuTag = 0;
  if (!Client) return;
  const TUserRecord& own = Client->OwnUser;
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; !found && i < ListView_Users->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView_Users->topLevelItem(i);
    const int32_t id = item->data(0, kUserIdRole).toInt();
    if (Name.starts_with("G-")) {
      // A guest's account is "G" and the signed id.
      const int32_t guest = static_cast<int32_t>(std::strtol(Name.c_str() + 1, nullptr, 10));
      // For "G-1234" the parse starts after the G and gives -1234, which is compared with the
      // row's id. Zero means that no number was read, and the own account gets no menu.
      if (guest != 0 && guest != own.UserId && id == guest) found = item;
    } else if (!Name.empty() && Name != own.UserName) {
      // The row shows the nickname when there is one, so the account name has to come from the
      // record behind the row's id.
      const TUserRecord* u = Client->FindUser(id);
      if (u && u->UserName == Name) found = item;
    }
  }
  if (!found) return;
  // Selecting fires the list's selection handler only if the selection changes. SetActiveList is
  // therefore called as well, for a row that was already selected.
  ListView_Users->setCurrentItem(found);
  SetActiveList(0);
  PopupMenu_OtherUsersPopup(QCursor::pos());
}

void TFrame_Chat_Client::ListView_UsersMouseDown(QTreeWidget* List, Qt::MouseButton Button, bool DoubleClick,
                                                 const QPoint& Pos) {
  if (!List) return;
  SetActiveList(List->property("Tag").toInt());
  List->setFocus();
  if (!Client) return;
  // Looking at x 1 finds the row by height alone, so a press beside the text counts too.
  QTreeWidgetItem* item = List->itemAt(QPoint(1, Pos.y()));
  if (!item || item != List->currentItem() || Button != Qt::LeftButton) return;
  const int32_t id = item->data(0, kUserIdRole).toInt();
  const TUserRecord* user = Client->FindUser(id);
  // A single press ends here, with the list active and focused. Only a left double click on a
  // known user goes on to open a chat.
  if (!DoubleClick || !user || !ChatUsers) return;
  Client->RequestProfile(id);
  ChatUsers->OpenUserChat(*user);
}

// Call it once, after the transcripts and lists are built, since neither is checked for null. A
// second call would add more filters, and a double click would then be handled twice.
void TFrame_Chat_Client::HookInputEvents() {
  for (TRichEdit_Links* t : {TranscriptAllEdit(), TranscriptTeacherEdit()}) {
    t->OnWordClick = [this](int, const std::string& Word, void*) { ShowUserMenuByName(Word); };
    t->installEventFilter(new TInputHook(t, [this](QObject*, QEvent* e) {
      return e->type() == QEvent::KeyPress && TranscriptKeyDown(static_cast<QKeyEvent*>(e)->key());
    }));
  }
  for (QTreeWidget* list : {ListView_Users, ListView_Friend, ListView_Teachers, ListView_Current}) {
    // Mouse events of a scrolling view arrive at its viewport, and itemAt expects viewport
    // coordinates, so the filter sits there and not on the list.
    list->viewport()->installEventFilter(new TInputHook(list, [this, list](QObject*, QEvent* e) {
      if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
      const auto* m = static_cast<QMouseEvent*>(e);
      const QPoint at = m->position().toPoint();
      // The press selects the row under it before the list hears of it.
      if (QTreeWidgetItem* item = list->itemAt(QPoint(1, at.y()))) list->setCurrentItem(item);
      ListView_UsersMouseDown(list, m->button(), e->type() == QEvent::MouseButtonDblClick, at);
      return false;
    }));
  }
  // The side panels step back when the program loses the focus.
  qApp->installEventFilter(new TInputHook(this, [this](QObject* Watched, QEvent* e) {
    // A filter on the application sees the events of all its objects, so the target is checked as
    // well as the type.
    if (Watched == qApp && e->type() == QEvent::ApplicationDeactivate) ApplicationDeactivate();
    return false;
  }));
}

}  // namespace vizu

// The lobby's two small web panes: the user's own page over the lists and the group
// list. Their pages name themselves: a title beginning "Mivo" is ours, and only then
// does the pane take room in the column.
#include <QHBoxLayout>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "book/ClientSettings.h"
#include "classframe/ChatFrame.h"
#include "foundation/SkinPictures.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Gbk.h"

namespace vizu {

namespace {

// Fills two panels with embedded browsers and lets the title of each loaded page decide what the
// frame shows. BuildSidePanes makes the panel layout and the browsers, and AttachSideBrowsers
// places them and hooks their events. A title event only stores its text; the document-complete
// handlers read that text later, so the title has to arrive before the page completes to count.
// Both browsers share one handler for navigation.
constexpr int kUserInfoHeight = 135;

// A layout is made only for a panel that has none. The group list panel already has one holding
// the refresh row, so its browser lands under that row.
void Fill(QWidget* Panel, web::TWebBrowser* Browser, const char* Name) {
  Browser->setObjectName(Name);
  Browser->setParent(Panel);
  if (!Panel->layout()) {
    auto* layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  Panel->layout()->addWidget(Browser);
  Browser->show();
}

// A title shorter than four characters, or an empty one, is compared as it stands and does not
// match, without an exception.
bool OurTitle(const std::string& Title) { return Title.compare(0, 4, "Mivo") == 0; }

}  // namespace

void TFrame_Chat_Client::BuildSidePanes() {
  // The group list's refresh button stands in a row of its own over the list's page.
  auto* layout = new QVBoxLayout(Panel_GroupList_web);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  SpeedButton_GroupRefresh = new QToolButton(Panel_GroupList_web);
  SpeedButton_GroupRefresh->setObjectName("SpeedButton_GroupRefresh");
  SpeedButton_GroupRefresh->setAutoRaise(true);
  vcl::TPicture face;
  if (LoadSkinPicture(face, "skin/replay_default.png"))
    SpeedButton_GroupRefresh->setIcon(QIcon(QPixmap::fromImage(face.Image())));
  SpeedButton_GroupRefresh->setIconSize(QSize(16, 16));
  connect(SpeedButton_GroupRefresh, &QToolButton::clicked, this, [this] { SpeedButton_GroupRefreshClick(); });
  row->addWidget(SpeedButton_GroupRefresh);
  layout->addLayout(row);
  // The group list's layout must exist by now, or Fill would give the panel a layout of its own
  // without the refresh row.
  AttachSideBrowsers(new TWebBrowserWithUI(Panel_Webbrowser), new TWebBrowserWithUI(Panel_GroupList_web));
}

void TFrame_Chat_Client::AttachSideBrowsers(web::TWebBrowser* UserInfo, web::TWebBrowser* GroupList) {
  // A browser that is passed in again is kept. Replaced ones go through deleteLater, so a swap
  // made from inside one of their own callbacks does not destroy the object still running.
  for (web::TWebBrowser* old : {WebBrowser_UserInfo_UI, WebBrowser_GroupList_UI})
    if (old && old != UserInfo && old != GroupList) old->deleteLater();
  WebBrowser_UserInfo_UI = UserInfo;
  WebBrowser_GroupList_UI = GroupList;
  Fill(Panel_Webbrowser, UserInfo, "WebBrowser_UserInfo_UI");
  Fill(Panel_GroupList_web, GroupList, "WebBrowser_GroupList_UI");
  // The user pane starts collapsed to one pixel and grows when a page with our title completes.
  Panel_Webbrowser->setFixedHeight(1);
  for (web::TWebBrowser* b : {UserInfo, GroupList})
    b->OnBeforeNavigate = [this](const std::string& Url, bool, bool& Cancel) {
      WebBrowser_UserInfoBeforeNavigate2(Url, Cancel);
    };
  UserInfo->OnTitleChange = [this](const std::string& Title) { UserInfoTitle = Title; };
  GroupList->OnTitleChange = [this](const std::string& Title) { GroupListTitle = Title; };
  UserInfo->OnDocumentComplete = [this](const std::string&) { WebBrowser_UserInfoDocumentComplete(); };
  GroupList->OnDocumentComplete = [this](const std::string&) { WebBrowser_GroupListDocumentComplete(); };
}

void TFrame_Chat_Client::WebBrowser_UserInfoDocumentComplete() {
  // With the Chinese interface a title "Mivo Home" gives 135; any other title, or the English
  // interface, gives 1.
  const int height = !ClientSettings().EnglishInterface && OurTitle(UserInfoTitle) ? kUserInfoHeight : 1;
  // The minimum height is compared too, because a pane may happen to have the right height without
  // being fixed to it. A reload that changes nothing skips the rearranging.
  if (height == Panel_Webbrowser->height() && Panel_Webbrowser->minimumHeight() == height) return;
  Panel_Webbrowser->setFixedHeight(height);
  Panel_Webbrowser->update();
  ArrangeUserPanels();
}

// "MivoGroups" leaves the caption "Groups"; a foreign title leaves it empty. The prefix test comes
// first, so substr(4) starts inside the title or at its end.
void TFrame_Chat_Client::WebBrowser_GroupListDocumentComplete() {
  // The caption is kept as the lists' texts are.
  GroupListCaption = OurTitle(GroupListTitle) ? rtl::Gbk(GroupListTitle.substr(4)) : std::string();
  ArrangeUserPanels();
}

void TFrame_Chat_Client::SpeedButton_GroupRefreshClick() {
  // A click while the page is still loading is dropped.
  if (WebBrowser_GroupList_UI && !WebBrowser_GroupList_UI->Busy()) WebBrowser_GroupList_UI->Refresh();
}

}  // namespace vizu

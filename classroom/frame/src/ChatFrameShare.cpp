// What the teacher shows the class besides the textbook: a web page in the book
// browser (with the addresses shared this run), a picture or the web page's look on
// the board, and the pages of a course file.
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <cmath>

#include "classframe/ChatFrame.h"
#include "book/SelectReviewBok.h"
#include "classui/ClassDialogs.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "vcl/QtText.h"
#include "web/WebBrowser.h"

namespace vizu {

namespace {

// Encodes in memory: the buffer writes straight into bytes, so no temporary file is needed.
std::string JpegOf(const QImage& Picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  Picture.save(&buffer, "JPG");
  return bytes.toStdString();
}

// The web pane's look goes to the board at least 900 pixels wide.
QSize WebToBoardPictureSize(int32_t Width, int32_t Height) {
  // Under 10 pixels wide the result is an empty size, which SpeedButton_WebToBoardClick takes as
  // nothing to send.
  if (Width < 10) return {};
  if (Width > 899) return {Width, Height};
  // Both sides grow by the same factor: 450 by 300 gives a scale of 2 and so 900 by 600. From 900
  // pixels on, the size is left as it is.
  const float scale = 900.0f / static_cast<float>(Width);
  return {static_cast<int>(std::lround(Width * scale)), static_cast<int>(std::lround(Height * scale))};
}

}  // namespace

// Connects the share and question controls and builds their two menus. The menus have the frame as
// parent, which deletes them with itself.
void TFrame_Chat_Client::BuildShareTools() {
  VekButton_Book_Tool_3->OnClick = [this](QObject*) { VekButton_Book_Tool_3Click(); };
  VekButton_Book_Tool_4->OnClick = [this](QObject*) { VekButton_Book_Tool_4Click(); };
  VekButton_share->OnClick = [this](QObject*) { VekButton_shareClick(); };
  QObject::connect(Edit_Share, &QLineEdit::returnPressed, [this] { Edit_ShareKeyDown(13); });

  PopupMenu_Share = new QMenu(this);
  PopupMenu_Share->setObjectName("PopupMenu_Share");
  // Starts empty; PopupMenu_SharePopup fills it each time the menu is about to show.
  Pop_ShareHistory = PopupMenu_Share->addMenu(QString::fromUtf8("共享记录"));
  Pop_btn_ShareHistory_Clear = PopupMenu_Share->addAction(QString::fromUtf8("清空记录"));
  QObject::connect(Pop_btn_ShareHistory_Clear, &QAction::triggered, [this] { Pop_btn_ShareHistory_ClearClick(); });
  Pop_btn_ShareFIle = PopupMenu_Share->addAction(QString::fromUtf8("共享文件"));
  QObject::connect(Pop_btn_ShareFIle, &QAction::triggered, [this] { Pop_btn_ShareFIleClick(); });
  QObject::connect(PopupMenu_Share, &QMenu::aboutToShow, [this] { PopupMenu_SharePopup(); });

  PopupMenu_Question = new QMenu(this);
  PopupMenu_Question->setObjectName("PopupMenu_Question");
  QMenu* choice = PopupMenu_Question->addMenu(QString::fromUtf8("选择题"));
  // The four choice questions and the fill-in question all lead to N13Click, which is not told
  // which one was picked.
  for (const char* caption : {"两项选择", "三项选择", "四项选择", "五项选择"})
    QObject::connect(choice->addAction(QString::fromUtf8(caption)), &QAction::triggered, [this] { N13Click(); });
  QObject::connect(PopupMenu_Question->addAction(QString::fromUtf8("填空题")), &QAction::triggered,
                   [this] { N13Click(); });

  // The openers show their menu at the control's top-left corner.
  auto opens = [](QMenu* Menu, QWidget* Control) { Menu->popup(Control->mapToGlobal(QPoint(0, 0))); };
  // The handlers capture opens by copy, because the local is gone once this method returns.
  QObject::connect(SpeedButton_ShareFile, &QToolButton::clicked, [this, opens] { opens(PopupMenu_Share, SpeedButton_ShareFile); });
  VekButton_Book_Tool_3_A->OnClick = [this, opens](QObject*) { opens(PopupMenu_Share, VekButton_Book_Tool_3_A); };
  VekButton_Book_Tool_5->OnClick = [this, opens](QObject*) { opens(PopupMenu_Question, VekButton_Book_Tool_5); };
  QObject::connect(SpeedButton_WebToBoard, &QToolButton::clicked, [this] { SpeedButton_WebToBoardClick(); });
  // Without this policy Qt does not emit customContextMenuRequested. The point arrives in the
  // button's own coordinates and is mapped to the screen.
  SpeedButton_WebToBoard->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(SpeedButton_WebToBoard, &QWidget::customContextMenuRequested,
                   [this](const QPoint& At) { PopupMenu_Share->popup(SpeedButton_WebToBoard->mapToGlobal(At)); });
}

// Stops the screen share only if one is running, but resets the button and panel in every case, so
// callers need not check first.
void TFrame_Chat_Client::EndDesktopShare() {
  if (Client && Client->Video.IsScreenSharing()) Client->Video.StopScreenShare();
  ShareButtonDown = false;
  VekImageButton_ShareScreen->SetState(false);
  Panel_Book_ShareScreen->hide();
}

// ---- web pages

void TFrame_Chat_Client::VekButton_Book_Tool_3Click() {
  // Teachers only. Cancelling the box changes nothing, while an empty answer clears the address
  // field and stops there.
  if (!IsTeacher()) return;
  std::string answer;
  if (!rtl::Services().InputBox(GetUiText(56, rtl::Gbk("输入链接      ")),
                                GetUiText(57, rtl::Gbk("请输入网页链接：      ")), answer))
    return;
  // The field is filled before VekButton_share is clicked below, because that handler takes the
  // address from it.
  Edit_Share->setText(vcl::ToQString(answer));
  if (answer.empty()) return;
  LessonSyncOn = true;
  WebVisible = 1;
  UpdateBookPanel();
  EndDesktopShare();
  VekButton_share->Click();
  VekButton_Web->Click();
  UpdateBookTools();
  FitBookBrowser();
}

// Opens the address in the field and puts it at the head of the history. ShareHistoryUrls and
// ShareHistoryTitles run in parallel: entry k of one belongs to entry k of the other, so every
// insert and erase is done on both.
void TFrame_Chat_Client::VekButton_shareClick() {
  const std::string address = vcl::FromQString(Edit_Share->text());
  if (address.empty()) return;
  ShareUrl = address;
  // The browser's navigation tells the room where the class goes.
  if (WebBrowser_Book_Client_UI) WebBrowser_Book_Client_UI->Navigate(ShareUrl);
  ShareHistoryUrls.insert(ShareHistoryUrls.begin(), ShareUrl);
  ShareHistoryTitles.insert(ShareHistoryTitles.begin(), std::string());
  // An address shared before moves to the front and keeps its title. Sharing B with A, B in the
  // list gives B, A, B; the match at 2 hands its title to entry 0 and is erased, leaving B, A. One
  // match is enough, since each share removes the older copy.
  for (size_t k = 1; k < ShareHistoryUrls.size(); ++k) {
    if (ShareHistoryUrls[k] != ShareUrl) continue;
    ShareHistoryTitles[0] = ShareHistoryTitles[k];
    ShareHistoryUrls.erase(ShareHistoryUrls.begin() + static_cast<std::ptrdiff_t>(k));
    ShareHistoryTitles.erase(ShareHistoryTitles.begin() + static_cast<std::ptrdiff_t>(k));
    break;
  }
  if (Panel_Client_Book->isHidden()) UpdateBookPanel();
}

void TFrame_Chat_Client::Edit_ShareKeyDown(int Key) {
  if (Key == 13) VekButton_share->Click();
}

// Rebuilt at every opening, so the position each item captures fits the list as it is then.
void TFrame_Chat_Client::PopupMenu_SharePopup() {
  Pop_ShareHistory->clear();
  for (size_t k = 0; k < ShareHistoryUrls.size(); ++k) {
    QAction* item = Pop_ShareHistory->addAction(
        vcl::ToQString(ShareHistoryTitles[k] + " (" + ShareHistoryUrls[k] + ")"));
    QObject::connect(item, &QAction::triggered, [this, k] { ShareHistoryItemClick(k); });
  }
}

// Shares the address again through the normal button, which also moves it to the front of the
// history.
void TFrame_Chat_Client::ShareHistoryItemClick(size_t Index) {
  if (Index >= ShareHistoryUrls.size()) return;
  Edit_Share->setText(vcl::ToQString(ShareHistoryUrls[Index]));
  VekButton_share->Click();
  VekButton_Web->Click();
  UpdateBookTools();
  FitBookBrowser();
}

void TFrame_Chat_Client::Pop_btn_ShareHistory_ClearClick() {
  if (rtl::Services().MessageBox(rtl::Gbk("是否清空记录"), rtl::Gbk("清空记录确认"), rtl::mbOK | rtl::mbCancel) !=
      rtl::mrOk)
    return;
  ShareHistoryUrls.clear();
  ShareHistoryTitles.clear();
}

// ---- pictures to the board

void TFrame_Chat_Client::Pop_btn_ShareFIleClick() {
  const std::string filter = rtl::Gbk("图片文件(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png");
  std::string file;
  // A ChoosePictureFile callback, when set, takes the place of the system's file dialog.
  const bool chosen = ChoosePictureFile ? ChoosePictureFile(filter, file) : IOpenFileDialog::Default().Execute(filter, file);
  if (!chosen) return;
  const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(file));
  // A .jpg goes up byte for byte, without being encoded a second time. The other two kinds are
  // decoded and turned into JPEG, which has no transparency.
  if (ext == ".jpg") {
    std::string bytes;
    if (rtl::ReadFileBytes(file, bytes)) UploadBoardPicture(bytes);
    return;
  }
  if (ext != ".bmp" && ext != ".png") return;
  QImage picture;
  if (!picture.load(vcl::ToQString(file))) return;
  // A see-through picture lies on white, as a bitmap of its size starts.
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    // The inner block ends the painter before the picture is encoded.
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
  }
  UploadBoardPicture(JpegOf(flat));
}

void TFrame_Chat_Client::SpeedButton_WebToBoardClick() {
  if (!WebBrowser_Book_Client_UI) return;
  const QSize size = WebToBoardPictureSize(Panel_Book_Web->width(), Panel_Book_Web->height());
  if (size.isEmpty()) return;
  // The page is drawn at the pane's real size and scaled afterwards. The target size already keeps
  // the proportions, so ignoring the aspect ratio does not distort it.
  QImage page(Panel_Book_Web->size(), QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    WebBrowser_Book_Client_UI->render(&painter);
  }
  UploadBoardPicture(JpegOf(page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

// ---- course files

void TFrame_Chat_Client::VekButton_Book_Tool_4Click() {
  if (!IsTeacher()) return;
  // Only when the lesson sync is off does this turn it on and set WebVisible to 2; otherwise the
  // present view stays while the teacher chooses.
  if (!LessonSyncOn) {
    LessonSyncOn = true;
    WebVisible = 2;
    UpdateBookPanel();
  }
  if (!Client) return;
  EndDesktopShare();
  std::string link;
  int32_t result = -1;
  // A SelectCourseFile callback, when set, replaces the dialog. Both give a result number and a
  // link.
  if (SelectCourseFile) {
    result = SelectCourseFile(Client->OwnUser.GroupId, link);
  } else {
    TForm_SelectFile picker(this);
    result = picker.ShowSelectFileDialog(Client->OwnUser.GroupId);
    link = picker.ResultLink;
  }
  // A result of 1 or more is passed to LoadCourseFile. With -1, also the starting value, a link
  // that is not empty goes to the host as event 7.
  if (result >= 1) {
    LoadCourseFile(result);
  } else if (result == -1) {
    if (!link.empty() && OnFrameEvent) OnFrameEvent(7, link);
  } else if (result == 0 && Client && OwnLevel() > 7 && !link.empty()) {
    Edit_Share->setText(vcl::ToQString(link));
    if (!(LessonSyncOn && WebVisible == 1)) VekButton_Book_Tool_3->Click();
    VekButton_share->Click();
  }
}

}  // namespace vizu

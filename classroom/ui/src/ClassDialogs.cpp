/*
 * Runs three modal dialogs of the classroom client: one fills in a new room's record, one edits
 * the automatic answer, and one shows a web page for choosing a room file. Each constructor builds
 * the controls once, and showEvent calls FormActivate at each opening to put in texts and starting
 * values. The entry methods centre the form, block in vcl::ExecModal and leave the outcome in
 * members, which the click and navigation handlers set before the form closes. The file dialog
 * gets its answer from addresses the page tries to open, which SelectFileResult decodes.
 */
#include "classui/ClassDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "classlogic/RoomPassword.h"
#include "foundation/AppGlobals.h"
#include "foundation/MyFontCheckBox.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// G gives GBK bytes for the program's std::string texts, Q gives a QString for Qt widgets; the
// literals themselves are UTF-8, so neither kind should be passed unconverted.
std::string G(const char* utf8) { return rtl::Gbk(utf8); }
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The size must be final before this call. On a 1920 x 1080 screen at the origin, a 328 x 173 form
// lands at 796, 453. Without a primary screen the form stays where it is.
void CentreOnScreen(QWidget& w) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    w.move(area.x() + (area.width() - w.width()) / 2, area.y() + (area.height() - w.height()) / 2);
  }
}

// A limit in bytes, not characters: 60 bytes hold 30 two-byte GBK characters.
constexpr size_t kRoomNameBytes = 60;

// A control of the form at its place.
template <class T>
T* Place(QWidget* Form, int Left, int Top, int Width, int Height) {
  // The parent widget owns the control and deletes it, so the forms keep plain pointers.
  T* control = new T(Form);
  control->setGeometry(Left, Top, Width, Height);
  return control;
}

}  // namespace

std::string CutRoomName(const std::string& Name) { return rtl::CutGbk(Name, kRoomNameBytes); }

// ---- create a classroom ----

TForm_Create_New_Group::TForm_Create_New_Group(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_Create_New_Group"));
  setFixedSize(328, 173);
  Label1 = Place<QLabel>(this, 16, 18, 100, 20);
  Label2 = Place<QLabel>(this, 16, 52, 100, 20);
  Label3 = Place<QLabel>(this, 16, 86, 100, 20);
  Edit_Name = Place<QLineEdit>(this, 118, 16, 194, 22);
  // Counted in characters: 26 of at most two GBK bytes make 52, within kRoomNameBytes. QLineEdit
  // also shortens a longer default name to this length when it is set as text.
  Edit_Name->setMaxLength(26);
  ComboBox_Type = Place<QComboBox>(this, 118, 50, 194, 22);
  CheckBox_Pass = Place<QCheckBox>(this, 118, 86, 80, 20);
  Edit_Pass = Place<QLineEdit>(this, 200, 84, 112, 22);
  Edit_Pass->setMaxLength(8);
  Edit_Pass->setEchoMode(QLineEdit::Password);
  Button_OK = Place<QPushButton>(this, 150, 130, 75, 25);
  Button_Cancel = Place<QPushButton>(this, 237, 130, 75, 25);
  connect(Button_OK, &QPushButton::clicked, this, [this] { Button_OKClick(); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { Button_CancelClick(); });
  connect(CheckBox_Pass, &QCheckBox::clicked, this, [this] { CheckBox_PassClick(); });
}

// Target goes in and comes out. RoomId tells the caller how the dialog ended: it is 0 after a
// cancel and 1 after OK. Fields the dialog doesn't touch pass through Room unchanged.
void TForm_Create_New_Group::CreateRoomDialog(const std::string& DefaultName, const std::string& ListName,
                                              int32_t ListId, int32_t /*BookListCount*/,
                                              const std::vector<std::string>& /*BookListNames*/, TRoomRecord& Target) {
  Target.Name = CutRoomName(DefaultName);
  Target.RoomId = 0;
  Target.UserCount = 0;
  BookListId = ListId;
  BookListName = ListName;
  Room = Target;
  CentreOnScreen(*this);
  vcl::ExecModal(*this);
  Target = Room;
}

void TForm_Create_New_Group::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window. Refilling the form then would wipe what the user has typed.
  if (!event->spontaneous()) FormActivate();
}

void TForm_Create_New_Group::FormActivate() {
  setWindowTitle(Q("创建米沃教室"));
  Label1->setText(Q("新建教室名称："));
  Label2->setText(Q("新建教室类型："));
  Label3->setText(Q("新建教室密码："));
  Edit_Name->setText(vcl::ToQString(Room.Name));
  Button_OK->setText(Q("确定"));
  Button_Cancel->setText(Q("取消"));
  // The form can be opened repeatedly, so the old items must go or the list would grow by three
  // each time. The order of the items matters, because Button_OKClick stores the index as
  // Room.Kind.
  ComboBox_Type->clear();
  ComboBox_Type->addItems({Q("普通交流教室"), Q("音视频会话室"), Q("音视频演讲室")});
  ComboBox_Type->setCurrentIndex(0);
  CheckBox_Pass->setText(Q("设置密码"));
  CheckBox_Pass->setChecked(false);
  Edit_Pass->clear();
  // setChecked doesn't emit clicked, so CheckBox_PassClick won't run here and the field has to be
  // disabled directly.
  Edit_Pass->setEnabled(false);
}

void TForm_Create_New_Group::CheckBox_PassClick() { Edit_Pass->setEnabled(CheckBox_Pass->isChecked()); }

void TForm_Create_New_Group::Button_OKClick() {
  Room.Name = CutRoomName(vcl::FromQString(Edit_Name->text()));
  Room.RoomId = 1;
  // currentIndex is -1 when nothing is selected, which would turn into 255 in a uint8_t; max makes
  // it 0, the first type.
  Room.Kind = static_cast<uint8_t>(std::max(0, ComboBox_Type->currentIndex()));
  // A code of 0 is stored when the box is not ticked, even if text remains in the disabled field.
  Room.PasswordCode =
      static_cast<int16_t>(CheckBox_Pass->isChecked() ? RoomPasswordCode(vcl::FromQString(Edit_Pass->text())) : 0);
  Room.UserCount = 0;
  Room.SubRoomCount = 0;
  accept();
}

void TForm_Create_New_Group::Button_CancelClick() { reject(); }

// ---- the automatic answer ----

TForm_Auto_Reply::TForm_Auto_Reply(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_Auto_Reply"));
  setFixedSize(409, 170);
  QFont font(vcl::SubstituteFaceName(G("宋体")));
  font.setPointSize(10);
  setFont(font);
  Label1 = Place<QLabel>(this, 16, 16, 377, 20);
  Edit1 = Place<QLineEdit>(this, 16, 44, 377, 24);
  Edit1->setMaxLength(200);
  Button1 = Place<QPushButton>(this, 226, 128, 75, 25);
  Button2 = Place<QPushButton>(this, 318, 128, 75, 25);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  FormCreate();
}

void TForm_Auto_Reply::FormCreate() {
  // The folder name is appended without a separator, so DataRoot has to end with one.
  AutoReplyFolder = ProgramState().DataRoot() + "User";
  rtl::ForceDirectories(AutoReplyFolder);
  Settings.Clear();
  if (rtl::FileExists(SettingsFile())) Settings.LoadFromFile(SettingsFile());
  // A valid settings file has exactly two lines, the answer and then "Open" or "Close". With any
  // other count, including a missing file, the default pair is used; it reaches the disk only when
  // Button1Click saves.
  if (Settings.Count() == 2) {
    AutoReplyText = Settings[0];
  } else {
    AutoReplyText = G("我正在学习，暂无时间同您交流，我会在适当的时候同您联系。谢谢。");
    Settings.Clear();
    Settings.Add(AutoReplyText);
    Settings.Add("Close");
  }
  AutoReplyEnabled = false;
}

void TForm_Auto_Reply::ShowAutoReplyDialog(std::string& Result) {
  Result.clear();
  CentreOnScreen(*this);
  vcl::ExecModal(*this);
}

void TForm_Auto_Reply::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormActivate();
}

void TForm_Auto_Reply::FormActivate() {
  setWindowTitle(Q("设置自动回复"));
  Label1->setText(Q("请在下面输入您的自动回复信息："));
  Edit1->setText(vcl::ToQString(AutoReplyText));
  Button1->setText(QStringLiteral("OK"));
  Button2->setText(QStringLiteral("Cancel"));
  // Created at the first opening and reused later. The form's other children have already been
  // shown by the time showEvent runs, so this late one needs its own show().
  if (!EnableBox) {
    EnableBox = new TMyFontCheckBox(this);
    EnableBox->setGeometry(256, 96, 100, 20);
    EnableBox->LabelText = G("开启自动回复");
    EnableBox->show();
  }
  EnableBox->setChecked(AutoReplyEnabled);
}

void TForm_Auto_Reply::Button1Click() {
  AutoReplyEnabled = EnableBox && EnableBox->isChecked();
  AutoReplyText = vcl::FromQString(Edit1->text());
  // Rebuilding the list keeps it at the two lines FormCreate expects; a QLineEdit holds a single
  // line, so the answer can't add another.
  Settings.Clear();
  Settings.Add(AutoReplyText);
  Settings.Add(AutoReplyEnabled ? "Open" : "Close");
  Settings.SaveToFile(SettingsFile());
  accept();
}

void TForm_Auto_Reply::Button2Click() { reject(); }

// ---- the room file picker ----

TSelectFileResult SelectFileResult(const std::string& Url, const std::string& MainWebRoot) {
  TSelectFileResult result;
  const std::string lower = rtl::LowerCase(Url);
  const std::string root = rtl::LowerCase(MainWebRoot);
  // With the root "r/", the address "r/57" leaves "57" and ends with Code 57, while "r/57/a"
  // leaves "57/a" and is an ordinary page. A number of 0 doesn't count as an answer either.
  const std::string rest = root.empty() ? lower : rtl::ReplaceAll(lower, root, "");
  const bool digits = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (const int32_t id = digits ? rtl::StrToIntDef(rest, 0) : 0; id > 0) {
    result.Ends = true;
    result.Code = id;
    return result;
  }
  static const std::string kMivo = "mivo://", kRecord = "record://";
  // Must be tested before the general mivo prefix, which would otherwise turn "close" into a link.
  if (lower == "mivo://close") {
    result.Ends = true;
  } else if (lower.starts_with(kMivo)) {
    result.Ends = true;
    result.Code = 0;
    result.Link = "http://" + Url.substr(kMivo.size());
  } else if (lower.starts_with(kRecord)) {
    result.Ends = true;
    result.Link = "http://" + Url.substr(kRecord.size());
  }
  return result;
}

TForm_SelectFile::TForm_SelectFile(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("Form_SelectFile"));
  setWindowTitle(QStringLiteral("SelectFile"));
  Panel_Back = Place<QWidget>(this, 0, 0, 689, 510);
  // Created before the button and the browser, so as a sibling it lies beneath them.
  Image_LogIn = new vcl::TImage(Panel_Back);
  Image_LogIn->setGeometry(0, 0, 689, 510);
  Image_LogIn->SetStretch(true);
  VekButton_Exit = Place<TVekButton>(Panel_Back, 670, 4, 16, 15);
  VekButton_Exit->OnClick = [this](QObject*) { VekButton_ExitClick(); };
  WebBrowser1 = Place<TWebBrowserWithUI>(Panel_Back, 2, 25, 685, 483);
  // Uses the same test and root as WebBrowser1BeforeNavigate2, so both agree on which addresses
  // are answers. The slash is added here, so SiteRootUrl is expected without one at its end.
  WebBrowser1->AsksTheProgram = [](const std::string& url) {
    return SelectFileResult(url, ProgramState().SiteRootUrl + "/").Ends;
  };
  WebBrowser1->OnBeforeNavigate = [this](const std::string& url, bool, bool& cancel) {
    WebBrowser1BeforeNavigate2(url, cancel);
  };
}

int32_t TForm_SelectFile::ShowSelectFileDialog(int32_t Room) {
  resize(Panel_Back->size());
  CentreOnScreen(*this);
  ResultLink.clear();
  // Has to be set before ExecModal, because the show event builds the upload address from it.
  RoomId = Room;
  vcl::ExecModal(*this);
  return ResultCode;
}

std::string TForm_SelectFile::UploadPageUrl() const {
  return ProgramState().EduSiteUrl + "tool/upload/?RoomID=" + std::to_string(RoomId);
}

void TForm_SelectFile::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormActivate();
}

void TForm_SelectFile::FormActivate() {
  WebBrowser1->Navigate(UploadPageUrl());
  // -1 means nothing was chosen; it stands until the page sends an answer.
  ResultCode = -1;
}

void TForm_SelectFile::VekButton_ExitClick() {
  ResultCode = -1;
  close();
}

void TForm_SelectFile::WebBrowser1BeforeNavigate2(const std::string& Url, bool& Cancel) {
  const TSelectFileResult result = SelectFileResult(Url, ProgramState().SiteRootUrl + "/");
  if (!result.Ends) return;
  // The address is a message, not a page, so the browser must not load it.
  Cancel = true;
  ResultCode = result.Code;
  ResultLink = result.Link;
  // Not inside the engine's own call.
  QTimer::singleShot(0, this, [this] { close(); });
}

}  // namespace vizu

// The phone-app generator's picture dialog.
#include "FormPhone.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "authoring_tools/PhoneProject.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// A row's index is the picture's number k throughout the dialog: Boxes[k], Pictures[k],
// PhonePictures()[k] and the entries of kLoadOrder all rely on it, so moving a row means moving
// its counterparts too.
struct TBoxPlace {
  const char* Name;
  int Tab, Left, Top, Width, Height;
  bool Stretched;  // drawn over a white bitmap of the box's size, else at its own size
};

// In the order of PhonePictures().
const TBoxPlace kPlaces[11] = {
    {"PaintBox_36", 0, 20, 40, 36, 36, false},        {"PaintBox_48", 0, 80, 40, 48, 48, false},
    {"PaintBox_72", 0, 150, 40, 72, 72, false},       {"PaintBox_Load_1", 1, 20, 40, 120, 200, true},
    {"PaintBox_Load_1_i", 1, 180, 40, 96, 96, true},  {"PaintBox_pub", 2, 20, 40, 200, 40, false},
    {"PaintBox_name", 2, 20, 100, 320, 64, false},    {"PaintBox_B", 3, 20, 40, 120, 200, true},
    {"PaintBox_b1", 3, 160, 40, 60, 60, true},        {"PaintBox_b2", 3, 230, 40, 120, 60, true},
    {"PaintBox_b3", 3, 360, 40, 60, 60, true},
};

// The dialog loads rows 3, 1, 2, 6, 7, 4, 5, 8, 9, 10, 11 of the picture table.
const size_t kLoadOrder[11] = {2, 0, 1, 5, 6, 3, 4, 7, 8, 9, 10};

const char* const kTabs[5] = {"图标", "启动画面一", "启动画面二", "启动画面二背景", "确认"};
// Indexed by tab like kTabs but one shorter: the last tab, which confirms, has no rule, and the
// constructor's t < 4 keeps the index in range.
const char* const kRules[4] = {
    "所有图片都需要png格式",
    "居中图标, 在界面中间位置偏上40像素, 下面距离30像素放公司名称和网址\n背景图片,自动拉伸到全屏",
    "出版社名称, 在左上角显示，不要太大\n图书名称，或者说程序名称，屏幕居中",
    "背景左下，不变形\n背景下中，横向拉伸\n背景右下，不变形"};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Qt's parent chain owns all that is made here, so nothing needs deleting by hand. Each page gets
// its own Cancel, while OK sits on the last page alone.
TForm_Phone::TForm_Phone(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_Phone"));
  resize(480, 360);
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  layout->addWidget(tabs);
  std::array<QWidget*, 5> pages{};
  for (int t = 0; t < 5; ++t) {
    pages[t] = new QWidget(tabs);
    tabs->addTab(pages[t], U(kTabs[t]));
    if (t < 4) {
      auto* rule = new QLabel(U(kRules[t]), pages[t]);
      rule->setGeometry(20, 250, 440, 50);
    }
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), pages[t]);
    cancel->setGeometry(370, 300, 80, 26);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
  auto* ok = new QPushButton(QStringLiteral(" OK"), pages[4]);
  ok->setGeometry(280, 300, 80, 26);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // The handlers take k by value, since they run long after the loop has ended.
  for (size_t k = 0; k < 11; ++k) {
    const TBoxPlace& place = kPlaces[k];
    auto* box = new vcl::TPaintBox(pages[place.Tab]);
    box->setObjectName(QString::fromLatin1(place.Name));
    box->setGeometry(place.Left, place.Top, place.Width, place.Height);
    box->OnPaint = [this, k](QObject*) { PaintPicture(k); };
    // The background's own box is chosen like the others: every picture has a box
    // that chooses it.
    box->OnClick = [this, k](QObject*) { ChoosePicture(k); };
    Boxes[k] = box;
  }
}

// The files are read before the dialog appears, and again on a later showing, when they replace
// pictures chosen earlier.
void TForm_Phone::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

// The first file that fails to load ends the run. If PaintBox_48 (k = 1) fails, k = 2 and 0 are
// already loaded, and the eight after it are not tried.
void TForm_Phone::FormActivate() {
  for (size_t k : kLoadOrder) {
    if (!Pictures[k].LoadFromFile(ProgramState().AppRootPath + PhonePictures()[k].File)) break;
    Boxes[k]->update();
  }
}

// Cancelling keeps the present picture. A choice changes only the copy in memory; SavePictures
// writes it out.
void TForm_Phone::ChoosePicture(size_t k) {
  QFileDialog dialog(this, QString(), QString(), QStringLiteral("*.png"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (vcl::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  Pictures[k].LoadFromFile(vcl::FromQString(dialog.selectedFiles().front()));
  Boxes[k]->update();
}

void TForm_Phone::PaintPicture(size_t k) {
  const vcl::TBitmap& picture = Pictures[k];
  if (picture.Empty()) return;
  vcl::TCanvas& canvas = Boxes[k]->Canvas();
  if (!kPlaces[k].Stretched) {
    canvas.Draw(0, 0, picture);
    return;
  }
  // The copy has the picture's own size, and StretchDraw does the scaling: a 300 x 500 picture for
  // PaintBox_B is copied at 300 x 500, then drawn at 120 x 200, its proportions not kept.
  vcl::TBitmap white(picture.Width(), picture.Height());
  white.Canvas().Draw(0, 0, picture);
  canvas.StretchDraw({0, 0, Boxes[k]->width(), Boxes[k]->height()}, white);
}

// The two paths are joined as they stand, with no separator added.
bool TForm_Phone::SavePictures(const std::string& project) const {
  bool ok = true;
  // The save stands before "&& ok", so one failure does not stop the remaining pictures from being
  // written. Empty pictures are skipped and do not count as failures.
  for (size_t k = 0; k < Pictures.size(); ++k)
    if (!Pictures[k].Empty()) ok = Pictures[k].SaveToFile(project + PhonePictures()[k].ProjectPath) && ok;
  return ok;
}

// The form stays the caller's, so its pictures can still be saved after it closes.
bool ShowPhoneForm(TForm_Phone& form) { return vcl::ExecModal(form) == QDialog::Accepted; }

}  // namespace vizu

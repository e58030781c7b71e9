/*
 * Lays out the upload table and turns clicks in it into playing or sending one whole-lesson
 * recording. The chosen row travels in grid_->Tag: a cell click stores it there and then clicks
 * the matching button, whose handler reads it back. Both handlers build the same temporary MP3
 * through Compose, under the exercise's Synthesising flag, and pass it to the MP3 player or to
 * uploads_. The end of an upload comes back through OnUploadEnds, set in the constructor and
 * cleared in the destructor, so uploads_ has to outlive this object.
 */
#include "PaneUploadPanel.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QWidget>

#include "Book.h"
#include "DrillExercise.h"
#include "DrillPanels.h"
#include "OperationPanel.h"
#include "PaneControls.h"
#include "PaneLogin.h"
#include "PaneUploads.h"
#include "book/UploadGrid.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "study/RecordingUploads.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace bookpane {

namespace {

// One shape sizes the paint box, draws it and maps the mouse to a cell, so a change here keeps all
// three in step.
constexpr vizu::TUploadGridShape kGrid{{80, 102, 51, 48}, 26};
constexpr int kPanelWidth = 340, kPanelHeight = 200;

// For Qt labels, which take Unicode; the message boxes and LabelRecord work in GBK instead,
// through rtl::Gbk.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// Null while there is no player thread, so callers test the result each time and do not keep it.
vizu::TXaudioPlayer* Mp3Player() {
  return vizu::XaudioPlayerThread ? vizu::XaudioPlayerThread->XaudioPlayer1.get() : nullptr;
}

// A cell icon small enough for a row of the table.
vcl::TPicture CellIcon(const char* name) {
  vcl::TPicture picture;
  // The ratio is kept, so a 40x20 picture becomes 20x10. One that does not load leaves the icon
  // empty.
  if (vizu::LoadSkinPicture(picture, name))
    picture.Assign(picture.Image().scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return picture;
}

}  // namespace

TPaneUploadPanel::TPaneUploadPanel(TBook& book, TPaneUploads& uploads, QWidget* parent)
    : book_(book), uploads_(uploads) {
  panel_ = MakeControl<QWidget>(parent, "Panel_Upload", 0, 0, kPanelWidth, kPanelHeight);
  panel_->setAutoFillBackground(true);
  QPalette palette = panel_->palette();
  palette.setColor(QPalette::Window, QColor(0xF4F4F4));
  panel_->setPalette(palette);
  panel_->hide();

  grid_ = MakeControl<vcl::TPaintBox>(panel_, "DrawGrid_Upload", (kPanelWidth - kGrid.Width()) / 2, 10,
                                      kGrid.Width() + 1, kGrid.Height() + 1);
  grid_->Color = vcl::clWhite;
  // Without tracking, Qt reports moves only while a button is held, and the hand cursor would not
  // appear on hovering.
  grid_->setMouseTracking(true);
  grid_->OnPaint = [this](QObject*) { book_.Enter([&] { DrawGrid_UploadDrawCell(); }); };
  grid_->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    int col = 0, row = 0;
    if (button == Qt::LeftButton && vizu::UploadGridCellAt(kGrid, x, y, col, row))
      book_.Enter([&] { DrawGrid_UploadSelectCell(col, row); });
  };
  grid_->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { DrawGrid_UploadMouseMove(x, y); });
  };

  // The cells' icons are kept on a button no one sees.
  temp2_ = MakeControl<vizu::TVekButton>(panel_, "VekButton_Temp2", 0, 0, 20, 20);
  temp2_->SetPictureUp(CellIcon("skin/play_up.png"));
  temp2_->SetPictureOn(CellIcon("skin/up_on.png"));
  temp2_->hide();

  const int labelsTop = 10 + kGrid.Height() + 8;
  upload_ = MakeControl<QLabel>(panel_, "Label_Upload", 10, labelsTop, kPanelWidth - 20, 18);
  upload_->setText(Text("正在上传，请稍候。"));
  upload_->hide();
  uploadLeft_ = MakeControl<QLabel>(panel_, "Label_Uploadleft", 10, labelsTop + 20, kPanelWidth - 20, 18);
  uploadLeft_->setText(Text("正在上传，请稍候。"));
  uploadLeft_->hide();
  viewUpload_ = MakeControl<QLabel>(panel_, "Label_ViewUpload", kPanelWidth - 120, labelsTop, 110, 18);
  // The href only makes the text a link: the label emits linkActivated for it and opens nothing by
  // itself.
  viewUpload_->setText(Text("<a href=\"#\">看看上传的声音</a>"));
  QObject::connect(viewUpload_, &QLabel::linkActivated, panel_, [this] { book_.Enter([&] { Label_ViewUploadClick(); }); });

  const int buttonsTop = kPanelHeight - 40;
  // Four buttons 75 wide, 80 apart: they start at 10, 90, 170 and 250, and the last ends at 325 of
  // the panel's 340.
  test_ = CaptionButton(panel_, "VekButton_UploadTest", "button_white", "试听", 10, buttonsTop, 75);
  ok_ = CaptionButton(panel_, "VekButton_UploadOK", "button_white", "上传", 90, buttonsTop, 75);
  cancel_ = CaptionButton(panel_, "VekButton_UploadCancel", "button_white", "取消", 170, buttonsTop, 75);
  exit_ = CaptionButton(panel_, "VekButton_Uploadexit", "button_white", "关闭", 250, buttonsTop, 75);
  test_->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_UploadTestClick(); }); };
  ok_->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_UploadOKClick(); }); };
  for (vizu::TVekButton* close : {cancel_.data(), exit_.data()})
    close->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_UploadexitClick(); }); };

  uploads_.OnUploadEnds = [this] {
    // The labels belong to the window and may go before this object does; the QPointers are then
    // null.
    if (upload_) upload_->hide();
    if (uploadLeft_) uploadLeft_->hide();
    if (QLabel* label = book_.Operation().Label_Record())
      label->setText(QString::fromStdString(rtl::GbkToUtf8(uploads_.LabelRecord)));
  };
}

// The callback captures this, and an upload may end after the panel has gone.
TPaneUploadPanel::~TPaneUploadPanel() { uploads_.OnUploadEnds = nullptr; }

QWidget* TPaneUploadPanel::Panel_Upload() const { return panel_; }
vcl::TPaintBox* TPaneUploadPanel::DrawGrid_Upload() const { return grid_; }
QLabel* TPaneUploadPanel::Label_Upload() const { return upload_; }
QLabel* TPaneUploadPanel::Label_Uploadleft() const { return uploadLeft_; }
std::string TPaneUploadPanel::Mp3File() const { return book_.State().DataFolder + "Temp/temp.mp3"; }

bool TPaneUploadPanel::IsRecordingReady(int Row) const {
  // The function is empty until TPaneVoice binds the drill and again after the pane leaves the
  // engine; calling it then would throw, so it is tested first.
  const auto& hasTake = book_.Drill().Voice.RecordingExists;
  return hasTake && vizu::UploadRowReady(Row, hasTake);
}

void TPaneUploadPanel::Show() {
  if (QWidget* parent = panel_->parentWidget())
    panel_->move((parent->width() - panel_->width()) / 2, (parent->height() - panel_->height()) / 2);
  // Row 0 means none chosen; ClaimRow refuses it, so the upload button sends nothing until a cell
  // is clicked.
  grid_->Tag = 0;
  panel_->show();
  panel_->raise();
  grid_->update();
}

void TPaneUploadPanel::JoinDrillPanels(QWidget& root) {
  // One walk over the pane's many widgets, not one for each name asked.
  QHash<QString, QWidget*> named;
  // The first widget found under a name wins; later ones with the same name are left out.
  for (QWidget* w : root.findChildren<QWidget*>())
    if (!w->objectName().isEmpty() && !named.contains(w->objectName())) named.insert(w->objectName(), w);
  for (auto [name, after] : {std::pair{"Vek_Update_6", "Vek_Delete_6"}, std::pair{"Vek_Update_7", "Vek_Reading_Mode_7"},
                             std::pair{"Vek_Update_8", "Vek_Reading_Mode_8"}}) {
    auto* last = dynamic_cast<vizu::TVekButton*>(named.value(QString::fromLatin1(after)));
    // A drill panel without that button simply gets no upload button.
    if (!last) continue;
    // Placed 5 pixels right of the last button, at its height and width. All three new buttons
    // share one handler.
    vizu::TVekButton* update = CaptionButton(last->parentWidget(), name, "button_white", "上传",
                                             last->x() + last->width() + 5, last->y(), last->width());
    update->OnClick = [this](QObject*) { book_.Enter([&] { book_.Panels().Vek_Update_6Click(); }); };
  }
  // Covers Panel_1, Panel_1_ and Panel_1__ up to Panel_10__, skipping names the pane does not
  // have.
  for (int n = 1; n <= 10; ++n)
    for (const char* suffix : {"", "_", "__"})
      if (QWidget* panel = named.value(QStringLiteral("Panel_%1%2").arg(n).arg(QLatin1String(suffix))))
        panel->installEventFilter(this);
  if (QWidget* word = named.value(QStringLiteral("Panel_Word"))) word->installEventFilter(this);
}

bool TPaneUploadPanel::eventFilter(QObject* watched, QEvent* event) {
  // The press is only observed: the base class returns false, so the panel still receives it.
  if (event->type() == QEvent::MouseButtonPress) book_.Enter([&] { book_.ImgBackG_1MouseDown(); });
  return QObject::eventFilter(watched, event);
}

// Paints the whole table, not one cell, and asks for each row's state at that moment; a changed
// recording shows only after the next repaint.
void TPaneUploadPanel::DrawGrid_UploadDrawCell() {
  vizu::PaintUploadGrid(vcl::ClearedCanvas(*grid_), kGrid, vizu::UploadSongLesson(),
                        [this](int row) { return IsRecordingReady(row); }, temp2_->PictureUp(), temp2_->PictureOn());
}

void TPaneUploadPanel::DrawGrid_UploadSelectCell(int Col, int Row) {
  if (!IsRecordingReady(Row)) return;
  // Set before the clicks below, since their handlers take the row from Tag. A click in another
  // column just chooses the row for the buttons under the table.
  grid_->Tag = Row;
  if (Col == 2)
    test_->Click();
  else if (Col == 3)
    ok_->Click();
}

void TPaneUploadPanel::DrawGrid_UploadMouseMove(int X, int Y) {
  int col = 0, row = 0;
  const bool cell = vizu::UploadGridCellAt(kGrid, X, Y, col, row) && col >= 2 && row >= 1;
  grid_->setCursor(cell && IsRecordingReady(row) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool TPaneUploadPanel::Compose(int Row, bool closeInput) {
  upload_->setText(Text("正在合成声音，请稍候。"));
  upload_->show();
  if (vizu::TXaudioPlayer* player = Mp3Player()) {
    player->Stop();
    if (closeInput) player->InputClose();
  }
  // The exercise sheets build their MP3 under the same flag: one build at a time.
  uint8_t& synthesising = book_.Exercise().Synthesising;
  // Raised before messages are let through: a click delivered by that pump finds the flag set and
  // is turned away, so no second build starts inside this one.
  synthesising = 1;
  // Lets the label paint before the encoding holds up this thread.
  rtl::ProcessMessages();
  rtl::Services().Sleep(10);
  const std::string file = Mp3File();
  rtl::ForceDirectories(rtl::ExtractFilePath(file));
  // The encoder counts one higher than the table: rows 1 to 3 go in as 2 to 4, the same numbers
  // SendRow uses as tags.
  const bool composed = vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->EncodeLessonToMp3(file, Row + 1);
  synthesising = 0;
  // A file cut short is neither played nor sent.
  if (!composed) rtl::DeleteFile(file);
  return composed;
}

void TPaneUploadPanel::VekButton_UploadTestClick() {
  if (book_.Exercise().Synthesising) return;
  // A running upload may still be reading the MP3, which Compose would overwrite.
  if (uploads_.UploadBusy) return vizu::ChiShowMessage(rtl::Gbk("上传通道占用中。"));
  const int row = static_cast<int>(grid_->Tag);
  if (!IsRecordingReady(row)) return;
  const bool composed = Compose(row, false);
  // Hidden whether or not the build worked: OnUploadEnds, which hides it after an upload, is not
  // called on this path.
  upload_->hide();
  vizu::TXaudioPlayer* player = Mp3Player();
  if (!composed || !player) return;
  player->OutputClose();
  // Each step runs only if the one before succeeded; a failure goes to the log, not to the
  // learner.
  if (!player->InputOpen(Mp3File()) || !player->OutputOpen("") || !player->Play())
    book_.AddLogLine(Mp3File() + " cannot be played");
}

void TPaneUploadPanel::VekButton_UploadOKClick() {
  if (book_.Exercise().Synthesising) return;
  const int row = static_cast<int>(grid_->Tag);
  // Only a row that can go is marked as sent.
  if (!IsRecordingReady(row) || !uploads_.ClaimRow(row)) return;
  // The result needs no test: a failed build leaves no file, so SendRow cannot open it, frees the
  // row and tells the learner.
  Compose(row, true);
  upload_->setText(Text("正在上传，请稍候。"));
  // Compose has already shown the other label; both stay up until OnUploadEnds.
  uploadLeft_->show();
  // The outcome shows in Label_Record once the upload has ended (OnUploadEnds).
  uploads_.SendRow(row, Mp3File(), vizu::ConversionState().LessonHtmlText);
}

// Serves both the cancel and the close button. It stops playback and hides this panel and the
// login panel, but does not touch an upload already on its way.
void TPaneUploadPanel::VekButton_UploadexitClick() {
  if (vizu::TXaudioPlayer* player = Mp3Player()) player->Stop();
  for (QWidget* panel : {panel_.data(), book_.Login().Panel()}) {
    if (!panel) continue;
    panel->hide();
    panel->lower();
  }
}

void TPaneUploadPanel::Label_ViewUploadClick() { uploads_.Label_ViewUploadClick(); }

}  // namespace bookpane

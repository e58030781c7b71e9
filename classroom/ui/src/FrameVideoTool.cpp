/*
 * Forms one seat's video tile: a picture pane above a bar with the name and the buttons. The owner
 * pushes state in through setters, several of which mark Changed, and SetUser turns that mark into
 * one repaint. New pictures take another path: the draw's OnDraw goes through the shared link to
 * Repaint on the main thread, which schedules the paint boxes, and their handlers ask the draw to
 * paint. In full mode the picture goes to BigPanel and BigPaintBox instead. Button clicks are only
 * passed on to the owner's callbacks.
 */
#include "classui/FrameVideoTool.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include "book/ClientSettings.h"
#include "classlogic/Avatars.h"
#include "classui/AvatarImages.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/ThreadCheck.h"
#include "transport/UserRecords.h"
#include "transportui/VideoDraw.h"
#include "vcl/Controls.h"
#include "video/Camera.h"

namespace vizu {

namespace {

const vcl::TColor kTileColour = 15921906;
const vcl::TColor kBarColour = 16052717;
const vcl::TColor kStatusColour = 3355443;
const vcl::TColor kBarGrey = 3421236;
const vcl::TColor kBarLit = 8432384;
constexpr int kBarHeight = 20;

void SetColour(QWidget& Panel, vcl::TColor Colour) {
  QPalette palette = Panel.palette();
  palette.setColor(QPalette::Window, vcl::ToQColor(Colour));
  Panel.setPalette(palette);
  // Without this a child widget does not fill itself with its palette's Window colour.
  Panel.setAutoFillBackground(true);
}

// The skin's faces of Name at the tile's button size; the second set is the
// switched-on look.
void GiveFaces(TVekImageButton& Button, const std::string& Name, int Width, int Height) {
  FitVekImageButtonFaces(Button, Name, Width, Height);
  Button.setCursor(Qt::PointingHandCursor);
}

// The band the bar's buttons sit on over a picture.
QImage ToolBackPicture() {
  QImage image(320, 30, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  QLinearGradient shade(0, 0, 0, kBarHeight);
  shade.setColorAt(0, QColor(0, 0, 0, 40));
  shade.setColorAt(1, QColor(0, 0, 0, 110));
  p.fillRect(QRect(0, 0, 320, kBarHeight), shade);
  return image;
}

void SetHint(TVekImageButton& Button, int Text, const char* Default) {
  Button.setToolTip(QString::fromStdString(rtl::GbkToUtf8(GetUiText(Text, rtl::Gbk(Default)))));
}

// An existing tooltip shows that a setter has run before. The setters test it along with the
// state, so a first call with the state a button already has still gives it its hint.
bool HintShown(const TVekImageButton& Button) { return !Button.toolTip().isEmpty(); }

void TileFont(vcl::TCanvas& Canvas, vcl::TColor Colour) {
  Canvas.Font.Name = "Microsoft YaHei UI";
  Canvas.Font.SetSize(8);
  Canvas.Font.Color = Colour;
  Canvas.Font.Charset = vcl::GB2312_CHARSET;
  Canvas.Font.Style = 0;
  Canvas.Brush.Style = vcl::bsClear;
}

}  // namespace

// Fits a 4:3 picture with a margin of 5 pixels on its tighter side and centres it. At 400 by 600
// the width decides: w = 390, h = 1170 / 4 = 292, placed at 5, 154. At 800 by 600 the height
// decides: h = 590, w = 2360 / 3 = 786, placed at 7, 5.
QRect BigPictureRect(int Width, int Height) {
  int w, h;
  if (Width * 3 < Height * 4) {
    h = (Width * 3 - 30) / 4;
    w = Width - 10;
  } else {
    h = Height - 10;
    w = (Height * 4 - 40) / 3;
  }
  return QRect((Width - w) / 2, (Height - h) / 2, w, h);
}

std::string CutNameToWidth(const std::string& Name, int Limit, const TTextWidth& Measure) {
  size_t taken = 0;
  while (taken < Name.size()) {
    // Advances by whole GBK characters, so a two-byte character is never split.
    taken += rtl::GbkCharLength(Name, taken);
    if (Measure(std::string_view(Name).substr(0, taken)) > Limit) break;
  }
  return Name.substr(0, taken);
}

// The draw calls back on whichever thread made its picture (the camera's for the own
// seat); the tile is reached on the main thread only, and not once it is gone.
struct TFrameVideoTool::TRepaintLink {
  // QPointer turns null when the tile is destroyed, while the handlers keep the link itself alive
  // through their shared pointer. A repaint still queued at that moment finds no tile and does
  // nothing.
  QPointer<TFrameVideoTool> Tile;
  void Repaint() {
    if (Tile) Tile->Repaint();
  }
};

TFrameVideoTool::TFrameVideoTool(QWidget* Parent)
    : QWidget(Parent),
      PanelBottom(new QWidget(this)),
      PaintBoxBottom(new vcl::TPaintBox(PanelBottom)),
      VekImageButtonStep(new TVekImageButton(PanelBottom)),
      VekImageButtonLock(new TVekImageButton(PanelBottom)),
      VekImageButtonAudio(new TVekImageButton(PanelBottom)),
      VekImageButtonVideo(new TVekImageButton(PanelBottom)),
      VekImageButtonFull(new TVekImageButton(PanelBottom)),
      ImageIcon(new vcl::TImage(PanelBottom)),
      VekImageButton_step_e(new TVekImageButton(PanelBottom)),
      PanelClient(new QWidget(this)),
      ImageToolBack(new vcl::TImage(PanelClient)),
      PaintBox1(new vcl::TPaintBox(PanelClient)),
      link_(std::make_shared<TRepaintLink>()) {
  link_->Tile = this;
  SetColour(*this, kTileColour);
  SetColour(*PanelBottom, kTileColour);
  SetColour(*PanelClient, kTileColour);
  PaintBoxBottom->Color = kTileColour;
  PaintBox1->Color = kTileColour;
  PaintBoxBottom->OnPaint = [this](QObject*) { PaintBoxBottomPaint(); };
  PaintBox1->OnPaint = [this](QObject*) { PaintBox1Paint(); };
  PaintBox1->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int) { PaintBox1MouseMove(); };

  GiveFaces(*VekImageButtonStep, "up", 32, 18);
  GiveFaces(*VekImageButtonLock, "check", 18, 18);
  GiveFaces(*VekImageButtonAudio, "volume", 18, 18);
  GiveFaces(*VekImageButtonVideo, "zoomplay", 18, 18);
  GiveFaces(*VekImageButtonFull, "max", 18, 18);
  // This button mainly lends its 50 pixel wide faces: the first paint of the bar may copy them to
  // VekImageButtonStep and then hides it for good.
  GiveFaces(*VekImageButton_step_e, "up", 50, 18);
  auto click = [](TVekImageButton* Button, void (TFrameVideoTool::*Handler)(), TFrameVideoTool* Tile) {
    Button->OnClick = [Tile, Handler](QObject*) { (Tile->*Handler)(); };
  };
  click(VekImageButtonStep, &TFrameVideoTool::VekImageButtonStepClick, this);
  click(VekImageButtonLock, &TFrameVideoTool::VekImageButtonLockClick, this);
  click(VekImageButtonAudio, &TFrameVideoTool::VekImageButtonAudioClick, this);
  click(VekImageButtonVideo, &TFrameVideoTool::VekImageButtonVideoClick, this);
  click(VekImageButtonFull, &TFrameVideoTool::VekImageButtonFullClick, this);
  click(VekImageButton_step_e, &TFrameVideoTool::VekImageButton_step_eClick, this);
  // By their names, as the frame's three tiles each hold them.
  for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
           {PanelBottom, "PanelBottom"},
           {VekImageButtonStep, "VekImageButtonStep"},
           {VekImageButtonLock, "VekImageButtonLock"},
           {VekImageButtonAudio, "VekImageButtonAudio"},
           {VekImageButtonVideo, "VekImageButtonVideo"},
           {VekImageButtonFull, "VekImageButtonFull"},
           {VekImageButton_step_e, "VekImageButton_step_e"},
           {PanelClient, "PanelClient"},
           {PaintBox1, "PaintBox1"}})
    widget->setObjectName(QString::fromLatin1(name));

  ImageIcon->SetAutoSize(true);
  ImageIcon->move(5, 0);
  ImageIcon->hide();
  vcl::TPicture back;
  back.Assign(ToolBackPicture());
  ImageToolBack->SetPicture(back);
  // Stays hidden as a widget; PaintBoxBottomPaint draws its picture over the video.
  ImageToolBack->hide();
  resize(288, 216);
  // Qt holds back the resize event of a widget that is not yet shown, so the panels are arranged
  // directly here.
  ArrangePanels();
}

TFrameVideoTool::~TFrameVideoTool() = default;

void TFrameVideoTool::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  ArrangePanels();
}

void TFrameVideoTool::ArrangePanels() {
  // isVisibleTo ignores whether the tile itself is shown, so the layout comes out right before the
  // first show too. At a height of 216 the picture pane gets 196 with the bar and the full 216
  // without it.
  const bool bottom = PanelBottom->isVisibleTo(this);
  const int barTop = bottom ? height() - kBarHeight : height();
  PanelBottom->setGeometry(0, std::max(0, height() - kBarHeight), width(), kBarHeight);
  PaintBoxBottom->setGeometry(0, 0, width(), kBarHeight);
  PanelClient->setGeometry(0, 0, width(), std::max(0, barTop));
  PaintBox1->setGeometry(0, 0, PanelClient->width(), PanelClient->height());
}

void TFrameVideoTool::SetBottomVisible(bool On) {
  if (PanelBottom->isVisibleTo(this) == On) return;
  PanelBottom->setVisible(On);
  ArrangePanels();
}

// ---- state pushed in by the client core ----

void TFrameVideoTool::SetVideoDraw(TVideoDraw* Draw) {
  ONLY_MAIN_THREAD();
  // The former draw is detached only if it still points at this tile's pane; one that has since
  // been given another panel is left alone.
  if (VideoDraw && VideoDraw != Draw && VideoDraw->Panel == PanelClient)
    VideoDraw->SetPanelRect(nullptr, QRect(0, 0, 288, 216));
  const bool same = VideoDraw == Draw;
  VideoDraw = Draw;
  // The same draw comes with every seat update: its handler is set once, not while
  // the camera's thread may be calling it.
  if (Draw && !same) {
    Draw->OnDraw = [link = link_](TVideoDraw&) {
      if (QThread::currentThread() == qApp->thread())
        link->Repaint();
      else
        QMetaObject::invokeMethod(qApp, [link] { link->Repaint(); }, Qt::QueuedConnection);
    };
  }
  // Forced, because a new draw needs its target rectangle even though the tile's width has not
  // changed.
  Layout(TileWidth, true);
}

void TFrameVideoTool::SetStepState(bool Value) {
  if (VekImageButtonStep->State() == Value && HintShown(*VekImageButtonStep)) return;
  // Both step buttons are kept alike, since either may be the visible one until the bar is first
  // painted. The hint names what a click would do: leave the podium when on it, go up when not.
  for (TVekImageButton* button : {VekImageButtonStep, VekImageButton_step_e}) {
    button->SetState(Value);
    if (Value)
      SetHint(*button, 39, "下台");
    else
      SetHint(*button, 38, "上台");
  }
}

bool TFrameVideoTool::GetStepState() const { return VekImageButtonStep->State(); }

void TFrameVideoTool::SetLockState(bool Value) {
  if (VekImageButtonLock->State() == Value && HintShown(*VekImageButtonLock)) return;
  VekImageButtonLock->SetState(Value);
  SetHint(*VekImageButtonLock, 33, "锁定");
}

void TFrameVideoTool::SetLockEnabled(bool Value) {
  if (VekImageButtonLock->Enabled() != Value) VekImageButtonLock->SetEnabled(Value);
}

void TFrameVideoTool::SetLockButton(bool Down, bool Enabled) {
  SetLockState(Down);
  SetLockEnabled(Enabled);
}

bool TFrameVideoTool::IsFull() const { return VekImageButtonFull->State(); }

void TFrameVideoTool::SetFull(bool Value) {
  if (VekImageButtonFull->State() == Value) return;
  VekImageButtonFull->SetState(Value);
  // The width is unchanged but the target moves between the tile and the big panel, so the layout
  // has to be forced.
  Layout(TileWidth, true);
  // Assigned on each switch to full, replacing whatever handler the box had, so that it paints
  // this tile.
  if (Value && BigPaintBox) BigPaintBox->OnPaint = [this](QObject*) { BigPaint(); };
}

bool TFrameVideoTool::IsVideoOff() const { return VekImageButtonVideo->State(); }

void TFrameVideoTool::SetVideoState(bool Value) {
  if (VekImageButtonVideo->State() == Value && HintShown(*VekImageButtonVideo)) return;
  VekImageButtonVideo->SetState(Value);
  SetHint(*VekImageButtonVideo, 31, "视频开关");
  // The picture, the status text and the bar's background all depend on this state, so the next
  // SetUser repaints. SetAudioState sets no mark, as no paint handler reads the audio state.
  Changed = 1;
}

void TFrameVideoTool::SetAudioState(bool Value) {
  if (VekImageButtonAudio->State() == Value && HintShown(*VekImageButtonAudio)) return;
  VekImageButtonAudio->SetState(Value);
  SetHint(*VekImageButtonAudio, 32, "音频开关");
}

// Like the setters after it, this only marks a change and does not repaint. SetUser calls several
// of them in a row and repaints once at the end.
void TFrameVideoTool::SetUserID(int32_t Id) {
  if (UserID == Id) return;
  UserID = Id;
  Changed = 1;
}

void TFrameVideoTool::SetUserName(const std::string& Text) {
  if (UserName == Text) return;
  UserName = Text;
  Changed = 1;
}

void TFrameVideoTool::SetTitle(const std::string& Text) {
  if (Title == Text) return;
  Title = Text;
  Changed = 1;
}

void TFrameVideoTool::SetIconCode(int32_t Code) {
  if (IconCode == Code) return;
  IconCode = Code;
  BuildIcon(AvatarIndex(Code));
  Changed = 1;
}

// Takes a seat's record, or null for an empty seat. A null user sets the id to 0, which makes the
// bar show Title in place of a name.
void TFrameVideoTool::SetUser(const TUserRecord* User) {
  ONLY_MAIN_THREAD();
  if (User) {
    SetUserID(User->UserId);
    SetIconCode(User->IconId);
    // The first name that is not empty wins: nickname, then true name, then user name.
    SetUserName(!User->NickName.empty() ? User->NickName : !User->TrueName.empty() ? User->TrueName : User->UserName);
    // In full mode the picture is shown on the big panel, so the bar gets its plain background and
    // MouseCheck keeps it visible.
    ShowPicture = IsFull() ? 0 : 1;
    ListKind = User->ListKind;
    if (ListKind > 0 && VideoDraw) {
      VideoDraw->Tick();
      // A picture that stopped coming repaints too; a new user or name still does.
      if (VideoDraw->NoPictureTicks > 100) Changed = 1;
    }
  } else {
    SetUserID(0);
    SetIconCode(0);
    ShowPicture = 0;
    SetUserName({});
  }
  if (Changed) {
    Changed = 0;
    PaintBoxBottom->update();
    PaintBox1->update();
  }
}

void TFrameVideoTool::ShowOn(QWidget* Panel) {
  // A null panel keeps the one given earlier.
  if (Panel) BigPanel = Panel;
  show();
}

bool TFrameVideoTool::MouseCheck(const QPoint& ScreenPoint) {
  MouseInside = rect().contains(mapFromGlobal(ScreenPoint)) ? 1 : 0;
  const bool live = VideoDraw && VideoDraw->NoPictureTicks < 51;
  // The bar hides only when a live picture is shown in the tile, the video is on and the pointer
  // is outside. If any one of these fails, the bar stays, so the name and buttons can be reached.
  SetBottomVisible(!live || ShowPicture == 0 || MouseInside != 0 || IsVideoOff());
  return MouseInside != 0;
}

void TFrameVideoTool::SetTileSize(int Width, int Height) {
  resize(Width, Height);
  Layout(Width, false);
}

// Aims the draw at its target. The width is remembered even when there is no draw yet;
// SetVideoDraw later forces a pass that uses it.
void TFrameVideoTool::Layout(int32_t Width, bool Force) {
  if (Width == TileWidth && !Force) return;
  TileWidth = Width;
  if (IsFull()) {
    if (!VideoDraw || !BigPanel) return;
    VideoDraw->SetPanelRect(BigPanel, BigPictureRect(BigPanel->width(), BigPanel->height()));
  } else {
    // There are two picture sizes: a width of 144 gives 144 by 108, and any other width gives 288
    // by 216.
    PictureHeight = TileWidth == 144 ? 108 : 216;
    const QRect picture(0, 0, TileWidth == 144 ? 144 : 288, PictureHeight);
    if (!VideoDraw) return;
    // The draw paints through the box's own painter in the box's paint handler.
    VideoDraw->SetCanvas(nullptr, picture);
    VideoDraw->SetPanelRect(PanelClient, picture);
  }
}

// Runs for each new picture. With the video off nothing on view depends on pictures, so it returns
// at once. In full mode only the big box needs updating; otherwise the bar is updated along with
// the pane, because the picture continues beneath it.
void TFrameVideoTool::Repaint() {
  if (IsVideoOff()) return;
  if (IsFull()) {
    if (BigPanel && BigPanel->isVisible() && BigPaintBox) BigPaintBox->update();
    return;
  }
  if (PanelBottom->isVisible()) PaintBoxBottom->update();
  if (PanelClient->isVisible()) PaintBox1->update();
}

void TFrameVideoTool::BuildIcon(int32_t Index) {
  // The empty check lets the picture be built even when the index already matches but nothing has
  // been loaded.
  if (Index == IconIndex && !ImageIcon->Picture().Empty()) return;
  IconIndex = Index;
  // RGB32 gives every pixel the same alpha, so the comparison with the key below depends on colour
  // alone. A missing source stays null and leads to an empty icon.
  const QImage source = AvatarImages().Picture(Index).convertToFormat(QImage::Format_RGB32);
  vcl::TPicture icon;
  if (!source.isNull()) {
    // Half size; the key colour of the bottom-left pixel drops out, and the alpha
    // counts the pixels that were kept.
    const QRgb key = source.pixel(0, source.height() - 1);
    QImage half(source.width() / 2, source.height() / 2, QImage::Format_ARGB32);
    for (int r = 0; r < half.height(); ++r)
      for (int c = 0; c < half.width(); ++c) {
        int red = 0, green = 0, blue = 0, kept = 0;
        for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
          const QRgb px = source.pixel(2 * c + d.x(), 2 * r + d.y());
          if (px == key) continue;
          red += qRed(px);
          green += qGreen(px);
          blue += qBlue(px);
          ++kept;
        }
        // Averages only the kept pixels, so the key colour does not bleed into the edges. If two
        // of four are kept with reds of 100 and 200, the result is red 150 with alpha 2 * 63 =
        // 126. Four kept pixels give 252, and none gives full transparency.
        half.setPixel(c, r, kept ? qRgba(red / kept, green / kept, blue / kept, kept * 63) : qRgba(0, 0, 0, 0));
      }
    icon.Assign(half);
  }
  ImageIcon->SetPicture(icon);
}

// ---- painting ----

std::string TFrameVideoTool::StatusText() const {
  if (GetStepState()) {
    if (!video::Cameras().Cameras().empty()) return GetUiText(133, rtl::Gbk("你关闭了自己的摄像头"));
    return GetUiText(132, rtl::Gbk("没有检测到摄像头"));
  }
  if (IsVideoOff()) return GetUiText(134, rtl::Gbk("你关闭了ta的摄像头"));
  if (ListKind < 1) return GetUiText(136, rtl::Gbk("没有收到视频信号"));
  return GetUiText(135, rtl::Gbk("用户离线"));
}

// Draws ten short strokes, 3 pixels apart, from right to left. The colour changes once and then
// stays, so the lit strokes are the leftmost ones: level 3 lights i = 7, 8 and 9. Level 0 or -1
// lights none, and level 10 lights all.
void TFrameVideoTool::DrawLevelBars(vcl::TCanvas& Canvas, int Level, int Width) {
  Canvas.Pen.Width = 1;
  Canvas.Pen.Style = vcl::psSolid;
  Canvas.Pen.Color = kBarGrey;
  for (int i = 0; i < 10; ++i) {
    if (Level + i > 9) Canvas.Pen.Color = kBarLit;
    const int x = Width - 3 * i - 6;
    Canvas.MoveTo(x, 5);
    Canvas.LineTo(x, 9);
  }
}

void TFrameVideoTool::PaintBox1Paint() {
  vcl::TCanvas& canvas = PaintBox1->Canvas();
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = kTileColour;
  canvas.FillRect({0, 0, PaintBox1->width(), PaintBox1->height()});
  bool drawn = false;
  // After 50 ticks without a picture the old image is no longer drawn, and the status text takes
  // its place.
  if (!IsVideoOff() && VideoDraw && VideoDraw->NoPictureTicks < 50) {
    VideoDraw->DrawOn(canvas.Painter());
    drawn = true;
  }
  if (ListKind > 0 && VideoDraw) VideoDraw->Tick();
  if (!drawn) {
    const std::string text = StatusText();
    TileFont(canvas, kStatusColour);
    const vcl::TSize size = canvas.TextExtent(text);
    canvas.TextOut((PanelClient->width() - size.cx) / 2, (PanelClient->height() - size.cy) / 2, text);
  }
  // Drawn last so the strokes lie on top of the picture or text. Without a draw the level is -1
  // and all strokes stay grey.
  DrawLevelBars(canvas, VideoDraw ? VideoDraw->VoiceLevel.load() : -1, PanelClient->width());
}

void TFrameVideoTool::PaintBoxBottomPaint() {
  // Runs on the first paint only, because the block ends by hiding the button it tests. The faces
  // are copied before the layout below, which measures VekImageButtonStep.
  if (VekImageButton_step_e->isVisibleTo(PanelBottom)) {
    if (ClientSettings().ClientLanguage == 1) {
      VekImageButtonStep->SetPictureDefault(VekImageButton_step_e->PictureDefault());
      VekImageButtonStep->SetPictureDefault1(VekImageButton_step_e->PictureDefault1());
      VekImageButtonStep->SetPictureOver(VekImageButton_step_e->PictureOver());
      VekImageButtonStep->SetPictureOver1(VekImageButton_step_e->PictureOver1());
    }
    VekImageButton_step_e->hide();
  }
  const int barWidth = PaintBoxBottom->width();
  const int top = (kBarHeight - 18) / 2;
  // Places the buttons from the right edge leftwards. With a bar of 288, a step button of 32 and
  // the rest 18 wide, the lefts are 252, 232, 212, 192 and 172.
  int left = barWidth - VekImageButtonStep->width() - 4;
  VekImageButtonStep->move(left, top);
  for (TVekImageButton* button : {VekImageButtonLock, VekImageButtonAudio, VekImageButtonVideo, VekImageButtonFull}) {
    left -= button->width() + 2;
    button->move(left, top);
  }

  vcl::TCanvas& canvas = PaintBoxBottom->Canvas();
  // The bar lies over the picture only while one comes: a podium user without a
  // camera keeps the plain bar, its name readable and nothing of an earlier text left.
  if (ShowPicture && !IsVideoOff() && VideoDraw && VideoDraw->NoPictureTicks < 50) {
    // The negative top lines the bar up with the pane above: at a picture height of 216 it is 20 -
    // 216 = -196, so just the picture's lowest 20 rows fall inside the bar.
    VideoDraw->DrawTo(canvas.Painter(), QRect(0, kBarHeight - PictureHeight, TileWidth, PictureHeight));
    canvas.Draw(0, 0, ImageToolBack->Picture());
  } else {
    canvas.Brush.Style = vcl::bsSolid;
    canvas.Brush.Color = kBarColour;
    canvas.FillRect({0, 0, barWidth, kBarHeight});
  }
  TileFont(canvas, vcl::clBlack);
  if (UserID == 0) {
    barText_ = Title;
    canvas.TextOut(5, 1, Title);
    ImageIcon->hide();
  } else {
    ImageIcon->setToolTip(QString::fromStdString(rtl::GbkToUtf8(UserName)));
    ImageIcon->show();
    ImageIcon->raise();
    // The limit depends on the button position set above, so the layout must come first. With
    // VekImageButtonFull at 172 the name gets 172 - 45 = 127 pixels, starting at x 30 to the right
    // of the icon.
    barText_ = CutNameToWidth(UserName, VekImageButtonFull->x() - 45,
                              [&](std::string_view Text) { return canvas.TextWidth(Text); });
    canvas.TextOut(30, 1, barText_);
  }
}

// OnBigPaint runs first and also when the video is off, so the owner can paint the background; the
// picture and then the level strokes go over it.
void TFrameVideoTool::BigPaint() {
  if (!BigPaintBox) return;
  if (OnBigPaint) OnBigPaint(*this);
  if (IsVideoOff() || !VideoDraw) return;
  vcl::TCanvas& canvas = BigPaintBox->Canvas();
  VideoDraw->DrawOn(canvas.Painter());
  DrawLevelBars(canvas, VideoDraw->VoiceLevel.load(), BigPanel ? BigPanel->width() : BigPaintBox->width());
}

// ---- input ----

void TFrameVideoTool::PaintBox1MouseMove() { SetBottomVisible(true); }

// This handler and those below change no state themselves. The owner decides what a click means
// and reports the outcome through the setters.
void TFrameVideoTool::VekImageButtonStepClick() {
  if (OnStep) OnStep(*this);
}
void TFrameVideoTool::VekImageButtonLockClick() {
  if (OnLock) OnLock(*this);
}
void TFrameVideoTool::VekImageButtonAudioClick() {
  if (OnAudio) OnAudio(*this);
}
void TFrameVideoTool::VekImageButtonVideoClick() {
  if (OnVideo) OnVideo(*this);
}
void TFrameVideoTool::VekImageButtonFullClick() {
  if (OnFull) OnFull(*this);
}
// Shares OnStep with VekImageButtonStep, so the owner need not know which of the two was clicked.
void TFrameVideoTool::VekImageButton_step_eClick() {
  if (OnStep) OnStep(*this);
}

}  // namespace vizu

#include <QCheckBox>
#include <QLayout>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "authoring_ui/MakerFrame.h"
#include "book/WavChartBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/NamedControl.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "mainwindow/HintPanel.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

constexpr int kHintMargin = 10;  // from the window's right edge while sliding
constexpr int kHintRest = 33;    // from the window's bottom once in place
constexpr int kHintSlideStep = 3;
constexpr int kHintStop = 3;     // the slide's last step lands the panel at its rest
constexpr int kHintAboveTools = 4;  // from the maker's audio tools


}  // namespace

std::string HintText(int step) {
  static const char* const kTexts[] = {
      "请点击“米沃书库”选择图书，从课程目录列表中选择一项，用鼠标双击它，即可以开始下载或学习该课。",
      "点击“播放”按钮连续播放课文，点击页面中的句子或图片则播放相关句子。",
      "点击“开始”按钮开始“句子跟读”训练。系统播放句子录音后，用户波形区开始显示录音波形，您就可以开始录音。录音采用声音触"
      "发，只要您说话，系统就开始录音。",
      "点击“开始”按钮开始“听辨句子”练习。系统随机从课文中挑选句子播放，您应在当前课文显示页中找到该句，并用鼠标点击它。",
      "点击“开始”按钮开始“听写填空”练习。系统播放句子录音后，请您在空白处填写句子中所缺单词。",
      "点击“开始”按钮开始“拼句练习”。 系统开始播放句子，并且练习显示区按随机序显示该句子的全部单词。您应用鼠标把各单词拖"
      "到正确位置。",
      "先选择一个或多个角色，然后点击“开始”按钮。系统开始播放课文，每当遇到您所选角色说话时，系统就等待您录音。角色扮演完"
      "成后，您可以进行录音回放或上传录音。",
      "点击“开始”按钮开始“全文跟读”。系统读一句您跟着读一句，直到读完整篇课文。“全文跟读”的目的是让您记熟悉课文。完成“全"
      "文跟读”后，您可以进行录音回放或上传录音。",
      "点击“开始”按钮开始“全文背诵”。在“英文”显示状态下，系统提示每一句的第一个单词；在“中文”显示状态，系统提示句子的中文"
      "翻译。整篇课文背完后，您可以进行录音回放或上传录音。",
      "点击“开始”按钮启动模拟测试，系统让您完整地解答试卷，直到您按“提交”按钮，或解题时间完成。",
      "每道题前包含三个按钮图标，它们分别代表：“播放”、“提交”、“查看”的意思。您可以选定某道题进行反复练习。",
      "拼写模式下请写出单词的正确拼写，词义模式下请选择正确的词义。",
      "正在清除空白录音，请稍候。",
      "请在中间空白处填入一段文字。",
      "请使用“标记句子分割点”工具，在每一句的结尾作标记，划分句子。",
      "请使用“导入声音”按钮，显示导入声音界面。",
      "请点击“导入声音文件”按钮，选择一段声音文件，作文课文的声音。",
      "请在下面波形上确定第一句声音的开始位置，您可以使用波形下面的播放工具和波形缩放工具；点击播放按钮听听您选择的位置是否"
      "合适，点击停止按钮结束播放。",
      "确定第一句声音的开始位置后，请停止播放，然后点击“对应声音位置”按钮，开始对应声音位置；当您听到每一句结束时再次按下“"
      "对应声音位置”按钮。",
      "再次点击“对应声音位置”按钮，对应下一句的声音。",
      "您可以保存您的制作的mivo文件。",
  };
  if (step == 21 || step == 22) step = 13;
  if (step < 0 || step >= static_cast<int>(std::size(kTexts))) return {};
  return rtl::Gbk(kTexts[step]);
}

THintPanel::THintPanel(QWidget& window, std::function<bool()> makerShown)
    : window_(window), makerShown_(std::move(makerShown)) {
  Panel_HintIcon = MakeNamedControl<QWidget>(&window_, "Panel_HintIcon", -5000, 0, 40, 50);
  Panel_HintIcon->hide();
  Image_HintIcon = MakeNamedControl<vcl::TImage>(Panel_HintIcon, "Image_HintIcon", 0, 0, 40, 50);
  Image_HintIcon->hide();
  vcl::TPicture pointer;
  if (LoadSkinPicture(pointer, "hint_icon.png")) Image_HintIcon->SetPicture(pointer);
  PaintBox_HintIcon = MakeNamedControl<vcl::TPaintBox>(Panel_HintIcon, "PaintBox_HintIcon", 0, 0, 40, 50);
  // The pointer only shows the way: a press on it goes to what lies beneath, as often
  // as not the very control it points at.
  for (QWidget* w : {static_cast<QWidget*>(Panel_HintIcon), static_cast<QWidget*>(PaintBox_HintIcon)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);

  const int W = window_.width(), H = window_.height();
  Panel_Hint = MakeNamedControl<QWidget>(&window_, "Panel_Hint", W - kHintWidth - 10, H - kHintHeight - 33, kHintWidth,
                                         kHintHeight);
  Panel_Hint->hide();
  PaintBox_Hint = MakeNamedControl<vcl::TPaintBox>(Panel_Hint, "PaintBox_Hint", 0, 0, kHintWidth, kHintHeight);
  PaintBox_Hint_Text =
      MakeNamedControl<vcl::TPaintBox>(Panel_Hint, "PaintBox_Hint_Text", 12, 12, kHintWidth - 24, 60);
  CheckBox_Hint = MakeNamedControl<QCheckBox>(Panel_Hint, "CheckBox_Hint", 12, kHintHeight - 26, 120, 20);
  VekButton_Hint_Cancel =
      MakeNamedControl<TVekButton>(Panel_Hint, "VekButton_Hint_Cancel", kHintWidth - 24, 4, 20, 20);
  KeepCaptionCentred(VekButton_Hint_Cancel);
  LoadVekButtonFaces(*VekButton_Hint_Cancel, "dialog_close");

  for (rtl::TTimer* timer : {&Timer10, &TimerHintSlide}) timer->SetEnabled(false);
  Timer10.SetInterval(20000);
  TimerHintSlide.SetInterval(20);
  Timer10.SetOnTimer([this](rtl::TTimer*) { Timer10Timer(); });
  TimerHintSlide.SetOnTimer([this](rtl::TTimer*) { TimerHintSlideTimer(); });
  PaintBox_Hint->OnPaint = [this](QObject*) { PaintBox_HintPaint(); };
  PaintBox_HintIcon->OnPaint = [this](QObject*) { PaintBox_HintIconPaint(); };
  PaintBox_Hint_Text->OnPaint = [this](QObject*) { PaintBox_Hint_TextPaint(); };
  VekButton_Hint_Cancel->OnClick = [this](QObject*) { VekButton_Hint_CancelClick(); };
}

void THintPanel::SetBoxCaption(const QString& text) {
  CheckBox_Hint->setText(text);
  // As large as its text needs, its foot where the design has it, at the panel's right:
  // the panel rests over the edge of the page beneath, which the box would cover.
  const QRect box = CheckBox_Hint->geometry();
  const QSize need = CheckBox_Hint->sizeHint().expandedTo(QSize(0, box.height()));
  CheckBox_Hint->setGeometry(Panel_Hint->width() - box.x() - need.width(), box.bottom() + 1 - need.height(), need.width(),
                             need.height());
}

QWidget* THintPanel::MakerHintTarget(int step) const {
  const TFrame_MivoMaker* maker = Maker;
  if (!maker) return nullptr;
  switch (step) {
    case 13: return maker->PaintBox_Maker;
    case 14: return maker->ToolButton_Sep_Text;
    case 15: return maker->ToolButton_Open_WavChat;
    case 16: return maker->ToolButton_Openwave;
    case 17: return maker->PaintBox_WavChart;
    case 18:
    case 19: return maker->ToolButton_Wav_Sep;
    case 20: return maker->SaveButton;
    default: return nullptr;
  }
}

void THintPanel::PlaceHintIcon() {
  // The pointer's tip lies at (5, 50) of its picture: it touches the control's corner,
  // where the layouts put it; a panel shown just now is laid out first.
  QWidget* target = MakerHintTarget(StudyState().HintKind);
  if (!target) {
    Panel_HintIcon->move(-5000, Panel_HintIcon->y());
    return;
  }
  std::vector<QWidget*> outward;
  for (QWidget* w = target; w && w != &window_; w = w->parentWidget()) outward.push_back(w);
  for (auto w = outward.rbegin(); w != outward.rend(); ++w)
    if ((*w)->layout()) (*w)->layout()->activate();
  Panel_HintIcon->move(target->mapTo(&window_, QPoint(0, 0)) - QPoint(5, 50));
}

int THintPanel::HintRestTop() const {
  int top = window_.height() - Panel_Hint->height() - kHintRest;
  // The maker's hints about its audio speak of the wave "below" them: they rest above
  // the audio tools, which they would otherwise cover.
  const TFrame_MivoMaker* maker = Maker;
  if (maker && makerShown_() && maker->Panel_Wav->isVisibleTo(&window_))
    top = std::min(top, maker->Panel_Wav->mapTo(&window_, QPoint(0, 0)).y() - Panel_Hint->height() - kHintAboveTools);
  return top;
}

void THintPanel::DisplayHint() {
  const int step = StudyState().HintKind;
  if (step < 13) return;
  Timer10.SetEnabled(false);
  if (!UserSettings().ShowHints) return;

  Panel_HintIcon->hide();
  if (!Image_HintIcon->Picture().Empty()) {
    const QSize icon = Image_HintIcon->Picture().Image().size();
    Panel_HintIcon->resize(icon);
    PaintBox_HintIcon->resize(icon);
  }
  PlaceHintIcon();

  // The panel looks cut out of the window: its corners show what lies behind it where
  // it comes to rest.
  const QImage window = window_.grab().toImage();
  hintRestTop_ = HintRestTop();
  hintBackground_.SetSize(Panel_Hint->width(), Panel_Hint->height());
  const int left = window_.width() - Panel_Hint->width() - kHintMargin;
  hintBackground_.Canvas().Painter().drawImage(-left, -hintRestTop_, window);
  hintIconBackground_.SetSize(Panel_HintIcon->width(), Panel_HintIcon->height());
  hintIconBackground_.Canvas().Painter().drawImage(-Panel_HintIcon->x(), -Panel_HintIcon->y(), window);
  if (!Image_HintIcon->Picture().Empty()) {
    QImage icon = Image_HintIcon->Picture().Image().convertToFormat(QImage::Format_ARGB32);
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x)
        if ((icon.pixel(x, y) & 0xFFFFFF) == (white & 0xFFFFFF)) icon.setPixel(x, y, qRgba(0, 0, 0, 0));
    hintIconBackground_.Canvas().Painter().drawImage(0, 0, icon);
  }
  hintIconBackground_.Canvas().Release();
  hintBackground_.Canvas().Release();
  Panel_HintIcon->show();

  if (Panel_Hint->isVisibleTo(&window_)) {
    // The audio tools may have come up under it since it came to rest.
    if (!TimerHintSlide.Enabled()) Panel_Hint->move(Panel_Hint->x(), hintRestTop_);
    Panel_HintIcon->raise();
    Panel_Hint->raise();
    PaintBox_HintPaint();
    PaintBox_Hint_TextPaint();
    PaintBox_HintIcon->update();
    Timer10.SetEnabled(true);
    return;
  }
  Panel_Hint->move(left, window_.height() - kHintMargin);
  Panel_HintIcon->show();
  Panel_HintIcon->raise();
  Panel_Hint->show();
  Panel_Hint->raise();
  PaintBox_HintPaint();
  PaintBox_Hint_TextPaint();
  // The panel rises a step at a time; the 20-second timer starts once it is in place.
  TimerHintSlide.SetEnabled(true);
}

void THintPanel::TimerHintSlideTimer() {
  if (Panel_Hint->y() > hintRestTop_ + kHintStop) {
    Panel_Hint->move(Panel_Hint->x(), Panel_Hint->y() - kHintSlideStep);
    return;
  }
  TimerHintSlide.SetEnabled(false);
  Panel_Hint->move(Panel_Hint->x(), hintRestTop_);
  PaintBox_HintPaint();
  Timer10.SetEnabled(true);
}

void THintPanel::Timer10Timer() {
  Timer10.SetEnabled(false);
  TimerHintSlide.SetEnabled(false);
  Panel_Hint->hide();
  Panel_HintIcon->hide();
}

void THintPanel::VekButton_Hint_CancelClick() {
  Timer10Timer();
  UserSettings().ShowHints = !CheckBox_Hint->isChecked();
}

void THintPanel::PaintBox_HintIconPaint() {
  if (!hintIconBackground_.Empty()) PaintBox_HintIcon->Canvas().Draw(0, 0, hintIconBackground_);
}

void THintPanel::PaintBox_HintPaint() {
  vcl::TCanvas& canvas = PaintBox_Hint->Canvas();
  if (!hintBackground_.Empty()) canvas.Draw(0, hintRestTop_ - Panel_Hint->y(), hintBackground_);
  QPainter& painter = canvas.Painter();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(vcl::ToQColor(vcl::clBlue), 1));
  painter.setBrush(vcl::ToQColor(vcl::RGB(221, 235, 255)));
  painter.drawRoundedRect(QRect(0, 0, PaintBox_Hint->width() - 1, PaintBox_Hint->height() - 1), 5, 5);
}

void THintPanel::PaintBox_Hint_TextPaint() {
  vcl::TCanvas& canvas = PaintBox_Hint_Text->Canvas();
  const int width = PaintBox_Hint_Text->width();
  canvas.Brush.Color = vcl::RGB(221, 235, 255);
  canvas.FillRect(vcl::Rect(0, 0, width, PaintBox_Hint_Text->height()));
  const int step = StudyState().HintKind;
  if (step > 22) return;
  canvas.Font = vcl::TFont{"SimSun", -13, vcl::RGB(255, 102, 0), vcl::GB2312_CHARSET};
  canvas.Font.SetSize(10);
  canvas.Brush.Style = vcl::bsClear;
  // Lines break where the next character would pass the box's right edge.
  const std::string text = HintText(step);
  std::string line;
  int y = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t n = rtl::GbkCharLength(text, at);
    const std::string next = line + text.substr(at, n);
    if (!line.empty() && canvas.TextWidth(next) > width) {
      canvas.TextOut(0, y, line);
      y += canvas.TextHeight(line);
      line.clear();
      continue;
    }
    line = next;
    at += n;
  }
  if (!line.empty()) canvas.TextOut(0, y, line);
}

}  // namespace vizu

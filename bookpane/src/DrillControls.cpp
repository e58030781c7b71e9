#include "DrillControls.h"

#include "DrillPanels.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "Book.h"
#include "PaneChrome.h"
#include "PracticeSettings.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/DictationText.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/SentencePieces.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "rtl/Random.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace bookpane {

using vizu::StudyState;
using vizu::TVekButton;
using vizu::TVekScrollbar;

namespace {

constexpr vcl::TColor kWrongColor = 0x002F2FDF;

// The mode buttons a panel lights off and disables while it is open.
std::vector<const char*> OwnModeButtons(int panel) {
  switch (panel) {
    case 1: return {"VekButton_1_T", "VekButton_1A_T"};
    case 2: return {"VekButton_2_T", "VekButton_2A_T"};
    case 3: return {"VekButton_3_T"};
    case 4: return {"VekButton_4_T"};
    case 5: return {"VekButton_5_T"};
    case 6: return {"VekButton_6_T"};
    case 7: return {"VekButton_7_T", "VekButton_7A_T"};
    case 8: return {"VekButton_8_T", "VekButton_8A_T"};
    default: return {};
  }
}

// Hands an edit's typed characters, and a label's clicks, to the pane first; a key
// released goes to the pane after the edit took it.
class TKeysAndClicks : public QObject {
 public:
  TKeysAndClicks(QObject* parent, std::function<bool(const std::string&)> key, std::function<void()> click,
                 std::function<void()> release = nullptr)
      : QObject(parent), key_(std::move(key)), click_(std::move(click)), release_(std::move(release)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (click_ && event->type() == QEvent::MouseButtonPress) {
      click_();
      return true;
    }
    if (release_ && event->type() == QEvent::KeyRelease) {
      release_();
      return false;
    }
    if (!key_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) return key_("\r");
    const QString text = k->text();
    if (text.isEmpty() || text.at(0).unicode() < 32) return false;
    return key_(vcl::FromQString(text));
  }

 private:
  std::function<bool(const std::string&)> key_;
  std::function<void()> click_;
  std::function<void()> release_;
};

// Keeps a panel's row of buttons in the bar at the panel's bottom, where panel 1 has
// its own: the text and the chart the layout gives the panel end above it. The row's
// buttons are found by name as it is placed, so a button another part of the pane
// adds to the row later goes with it.
class TRowAtBottom : public QObject {
 public:
  TRowAtBottom(QWidget* panel, std::vector<QString> row, std::function<int()> barHeight)
      : QObject(panel), panel_(panel), row_(std::move(row)), barHeight_(std::move(barHeight)) {
    panel->installEventFilter(this);
    Place();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((watched == panel_ && type == QEvent::Resize) || (watched != panel_ && (type == QEvent::ShowToParent || type == QEvent::HideToParent)))
      Place();
    return false;
  }

 private:
  // The shown buttons stand side by side from the left; where the panel is too narrow
  // for them all, each is made narrower alike, so none is cut off at the right.
  void Place() {
    const int bar = barHeight_();
    std::vector<TVekButton*> shown;
    for (const QString& name : row_)
      if (auto* button = dynamic_cast<TVekButton*>(panel_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))) {
        button->installEventFilter(this);
        natural_.try_emplace(button, button->width());
        if (!button->isHidden()) shown.push_back(button);
      }
    if (shown.empty()) return;
    constexpr int kLeft = 10, kGap = 4, kNarrowest = 48;
    int wanted = kLeft;
    for (TVekButton* b : shown) wanted += natural_[b] + kGap;
    const int narrow = (panel_->width() - kLeft) / static_cast<int>(shown.size()) - kGap;
    int x = kLeft;
    for (TVekButton* b : shown) {
      // A panel not laid out yet (far too narrow) leaves them as made.
      const int width = wanted > panel_->width() && narrow >= kNarrowest ? std::min(natural_[b], narrow) : natural_[b];
      if (b->width() != width) {
        b->resize(width, b->height());
        vizu::FitCaptionFaces(*b, "button_white", width);
      }
      b->move(x, std::max(panel_->height() - bar + (bar - b->height()) / 2, 0));
      x += b->width() + kGap;
    }
  }
  QWidget* panel_;
  std::vector<QString> row_;
  std::function<int()> barHeight_;
  std::map<QWidget*, int> natural_;  // each button's width as made
};

}  // namespace

struct TDrillControls::TWidgets {
  std::array<QLabel*, 5> Hints{};  // LblHint_3, LblHint_4
  QLineEdit* EditFill_4 = nullptr;
  std::unique_ptr<vizu::TLineEditText> Fill;
  // Panel 3's text box and bar as the page view's pane and bar.
  std::unique_ptr<vizu::TPaintBoxPane> Text3;
  std::unique_ptr<vizu::TVekPageScrollbar> Bar3;
  // Panel 6's two boxes and bar.
  std::unique_ptr<vizu::TPaintBoxPane> English6, Chinese6;
  std::unique_ptr<vizu::TVekPageScrollbar> Bar6;
};

TDrillControls::TDrillControls(TBook& book) : book_(book), w_(std::make_unique<TWidgets>()) {
  book_.Enter([&] { Build(); });
  TDrill& d = book_.Drill();
  d.OnRefresh = [this] {
    switch (StudyState().StudyMode) {
      case 3: RefreshPanel3(); break;
      case 4: RefreshPanel4(); break;
      case 6: RefreshPanel6(); break;
      default: break;
    }
  };
  d.OnDrillSentence = [this] { ScrollToDrillSentence(); };
}

TDrillControls::~TDrillControls() {
  TDrill& d = book_.Drill();
  d.OnRefresh = nullptr;
  d.OnDrillSentence = nullptr;
  d.OnSpeedBars = nullptr;
}

void TDrillControls::Build() {
  TPaneChrome& chrome = book_.Chrome();
  TDrill& d = book_.Drill();
  auto on = [this](auto fn) { return [this, fn](QObject*) { book_.Enter(fn); }; };
  auto button = [&](QWidget* parent, const char* name, const char* caption, std::function<void()> click) {
    auto* b = new TVekButton(parent, vizu::TVekGeneration::Pane);
    b->setObjectName(QString::fromLatin1(name));
    b->resize(72, 30);
    vizu::GiveCaptionFaces(*b, "button_white", rtl::Gbk(caption));
    b->OnClick = on(std::move(click));
    return b;
  };
  // Mode buttons.
  const std::pair<const char*, void (TDrillControls::*)()> modes[] = {
      {"VekButton_1_T", &TDrillControls::Image_1HClick}, {"VekButton_1A_T", &TDrillControls::Image_1HClick},
      {"VekButton_2_T", &TDrillControls::Image_2HClick}, {"VekButton_2A_T", &TDrillControls::Image_2HClick},
      {"VekButton_3_T", &TDrillControls::Image_3HClick}, {"VekButton_4_T", &TDrillControls::Image_4HClick},
      {"VekButton_6_T", &TDrillControls::Image_6HClick}};
  for (const auto& [name, handler] : modes)
    if (TVekButton* b = chrome.Find<TVekButton>(name)) b->OnClick = on([this, h = handler] { (this->*h)(); });
  for (const char* name : kModeButtonNames)
    if (TVekButton* b = chrome.Find<TVekButton>(name))
      b->OnMouseMove = [this, b](QObject*, Qt::KeyboardModifiers, int, int) {
        book_.Enter([&] { ImgToolMouseMove(b); });
      };

  // The height of panel 1's bar of buttons, which the layout leaves free at every
  // panel's bottom.
  auto barHeight = [&chrome] {
    QWidget* bar = chrome.Find("Panel_Operation_Bottom_1");
    return bar ? bar->height() : 60;
  };
  // Panels 3 and 4.
  for (int n : {3, 4}) {
    QWidget* panel = chrome.Find(n == 3 ? "Panel_3" : "Panel_4");
    if (!panel) continue;
    const bool three = n == 3;
    // The hint reads at the top of the page it speaks of, moving with it: laid on the
    // panel it would start left of a page centred in a wide pane and run over the
    // page's top edge.
    QWidget* page = chrome.Find(three ? "Panel_3__" : "Panel_4__");
    auto* hint = new QLabel(page ? page : panel);
    hint->setObjectName(three ? QStringLiteral("LblHint_3") : QStringLiteral("LblHint_4"));
    hint->setGeometry(10, 8, 540, 24);
    w_->Hints[static_cast<size_t>(n)] = hint;
    // The text to pick from (listening) and the dictation's sentence with the field in
    // its gap stand below the hint: a line under it would take no click.
    if (QWidget* box = chrome.Find(three ? "PbDisplay_3" : "PbDisplay_4")) box->move(box->x(), hint->y() + hint->height());
    std::vector<TVekButton*> row = {
        button(panel, three ? "Vek_Start_3" : "Vek_Start_4", "开始", [&d, three] { three ? d.ImgStart_3Click() : d.ImgStart_4Click(); }),
        button(panel, three ? "Vek_Stop_3" : "Vek_Stop_4", "停止", [&d, three] { three ? d.ImgStop_3Click() : d.ImgStop_4Click(); }),
        button(panel, three ? "Vek_Replay_3" : "Vek_Replay_4", "重播", [this, &d] {
          d.ReplayDrillSentence();
          if (StudyState().StudyMode == 4 && w_->EditFill_4) w_->EditFill_4->setFocus();
        }),
        button(panel, three ? "Vek_English_3" : "Vek_English_4", "英文", [&d, three] { three ? d.ImgChinese_3Click() : d.ImgChinese_4Click(); }),
        button(panel, three ? "Vek_Chinese_3" : "Vek_Chinese_4", "中文", [&d, three] { three ? d.ImgChinese_3Click() : d.ImgChinese_4Click(); }),
        button(panel, three ? "Vek_UserVoice_3" : "Vek_UserVoice_4", "自己的声音", [&d] { d.ImgVizuVoice_3Click(); }),
        button(panel, three ? "Vek_VizuVoice_3" : "Vek_VizuVoice_4", "原声", [&d] { d.ImgVizuVoice_3Click(); }),
        button(panel, three ? "Vek_Delete_3" : "Vek_Delete_4", "删除录音", [&d] { d.ImgDeletWav_3Click(); }),
    };
    std::vector<QString> names;
    for (size_t k = 0; k < row.size(); ++k) {
      row[k]->move(10 + static_cast<int>(k) * 76, 0);
      names.push_back(row[k]->objectName());
    }
    new TRowAtBottom(panel, names, barHeight);
  }
  if (auto* box = chrome.Find<vcl::TPaintBox>("PbDisplay_3")) {
    w_->Text3 = std::make_unique<vizu::TPaintBoxPane>(*box);
    if (auto* bar = chrome.Find<TVekScrollbar>("VekScrollbar_3")) {
      w_->Bar3 = std::make_unique<vizu::TVekPageScrollbar>(*bar);
      bar->OnChange = [this, box, before = bar->OnChange](QObject* sender) {
        if (before) before(sender);
        box->update();
      };
    }
    box->OnPaint = [this](QObject*) { book_.Enter([&] { PbDisplay_3Paint(); }); };
    box->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
      book_.Enter([&] { book_.Drill().PbDisplay_3MouseDown(b == Qt::LeftButton, x, y); });
    };
  }
  if (auto* box = chrome.Find<vcl::TPaintBox>("PbDisplay_4")) {
    // The edit lies on the sentence, where the painter puts it over the gap.
    w_->EditFill_4 = new QLineEdit(box);
    w_->EditFill_4->setObjectName(QStringLiteral("EditFill_4"));
    w_->EditFill_4->hide();
    w_->Fill = std::make_unique<vizu::TLineEditText>(*w_->EditFill_4, true);
    w_->EditFill_4->installEventFilter(new TKeysAndClicks(
        w_->EditFill_4,
        [this](const std::string& key) {
          bool swallow = false;
          book_.Enter([&] { swallow = EditFill_4KeyPress(key); });
          return swallow;
        },
        nullptr,
        // Answers that start with a Chinese character are judged once typed whole.
        [this] {
          book_.Enter([&] {
            if (StudyState().StudyMode == 4) book_.Drill().EditFill_4KeyUp(vcl::FromQString(w_->EditFill_4->text()));
          });
        }));
    box->OnPaint = [this](QObject*) { book_.Enter([&] { PbDisplay_4Paint(); }); };
  }

  // Panel 6.
  std::vector<QString> row6;
  if (QWidget* panel = chrome.Find("Panel_6")) {
    auto pageLesson = [] { return StudyState().PageLayoutMode != 0; };
    std::vector<TVekButton*> row = {
        button(panel, "Vek_Start_6", "开始", [&d] { d.ImgStart_6Click(); }),
        button(panel, "Vek_Play_6", "回放", [&d] { d.ImgPlay_6Click(); }),
        button(panel, "Vek_Stop_6", "停止", [&d] { d.ImgStop_6Click(); }),
        button(panel, "Vek_Reclead_6", "领读", [&d] {
          d.ImgRecordLead_6Click();
          d.OnRefresh();
        }),
        button(panel, "Vek_English_6", "英文", [this, &d, pageLesson] {
          d.ImgEnglish_6Click(pageLesson());
          ArrangeRoleText();
        }),
        button(panel, "Vek_Chinese_6", "中文", [this, &d, pageLesson] {
          d.ImgChinese_6Click(pageLesson());
          ArrangeRoleText();
        }),
        button(panel, "Vek_Delete_6", "删除录音", [&d] { d.ImgDeletWav_6Click(); }),
    };
    for (size_t k = 0; k < row.size(); ++k) {
      row[k]->move(10 + static_cast<int>(k) * 76, 0);
      row6.push_back(row[k]->objectName());
    }
    auto* english = chrome.Find<vcl::TPaintBox>("PbEnglish_6");
    auto* chinese = chrome.Find<vcl::TPaintBox>("PbChinese_6");
    if (english && chinese) {
      w_->English6 = std::make_unique<vizu::TPaintBoxPane>(*english);
      w_->Chinese6 = std::make_unique<vizu::TPaintBoxPane>(*chinese);
      english->OnPaint = [this](QObject*) { book_.Enter([&] { PbEnglish_6Paint(1); }); };
      chinese->OnPaint = [this](QObject*) { book_.Enter([&] { PbEnglish_6Paint(2); }); };
      english->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        book_.Enter([&] { PbEnglish_6MouseDown(b == Qt::RightButton, x, y); });
      };
    }
    if (auto* bar = chrome.Find<TVekScrollbar>("VekScrollbar_6")) w_->Bar6 = std::make_unique<vizu::TVekPageScrollbar>(*bar);
    if (auto* act = chrome.Find<QLabel>("LblAct_6"))
      act->installEventFilter(new TKeysAndClicks(act, nullptr, [this] { book_.Enter([&] { ImgChooseAct_6Click(); }); }));
  }

  // Site buttons, where the form has them.
  for (const char* name : {"Vek_Net1_M", "VekButton_Neta", "VekButton_Netb", "VekButton_Netc", "VekButton_Netd"})
    if (TVekButton* b = chrome.Find<TVekButton>(name))
      b->OnClick = on([this, n = std::string(name)] { ImgNet2_MainClick(n); });
  if (auto* noise = chrome.Find<TVekScrollbar>("VekScrollbar_Noise"))
    noise->OnChange = [this, noise](QObject*) { book_.Enter([&] { VekScrollbar_NoiseChange(noise->Position()); }); };
  BuildWholeTextControls();
  BuildReadingToggles();
  BuildBookListLights();
  BuildSpeedBars();
  BuildWheel();
  // Panels 7 and 8 give their text the panel's width: their run buttons stand in the
  // bottom row, as the other drills' do.
  for (const char* name : {"Panel_7", "Panel_8"})
    if (QWidget* panel = chrome.Find(name)) {
      // The run's buttons first (the views add them later), then the panel's own, then
      // the upload table's.
      const QString n = QString(QLatin1Char(name[6]));
      std::vector<QString> row;
      for (const char* run : {"Vek_Start_", "Vek_Compare_", "Vek_Play_", "Vek_Stop_", "Vek_Reading_Mode_"})
        row.push_back(QLatin1String(run) + n);
      for (QWidget* b : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (dynamic_cast<TVekButton*>(b) && std::find(row.begin(), row.end(), b->objectName()) == row.end())
          row.push_back(b->objectName());
      if (std::find(row.begin(), row.end(), "Vek_Update_" + n) == row.end()) row.push_back("Vek_Update_" + n);
      new TRowAtBottom(panel, row, barHeight);
    }
  // Panel 6's upload button (the upload table adds it after Delete) and its reading
  // toggles stand in its row.
  if (QWidget* panel = chrome.Find("Panel_6")) {
    for (const char* name : {"Vek_Update_6", "Vek_Reading_Mode_6", "Vek_Reading_Ring_6"})
      row6.push_back(QString::fromLatin1(name));
    new TRowAtBottom(panel, row6, barHeight);
  }
}

// ---- opening a panel ----

bool TDrillControls::OpenPanel(int panel) {
  const bool hasRoles = panel == 6 && vizu::LessonState().RoleCount() > 0;
  if (!vizu::LessonIsOpen() || !book_.Drill().PanelHasWork(panel, hasRoles)) return false;
  book_.Drill().OpenDrillPanel(panel);
  TPaneChrome& chrome = book_.Chrome();
  for (const char* name : kModeButtonNames)
    if (TVekButton* b = chrome.Find<TVekButton>(name)) {
      b->SetActiveLight(true);
      b->setEnabled(true);
    }
  for (const char* name : OwnModeButtons(panel))
    if (TVekButton* b = chrome.Find<TVekButton>(name)) {
      b->SetActiveLight(false);
      b->setEnabled(false);
    }
  chrome.CopyPanelBackground(panel);
  ShowPanel(panel);
  return true;
}

void TDrillControls::ShowPanel(int panel) {
  TPaneChrome& chrome = book_.Chrome();
  for (int n = 1; n <= 10; ++n)
    if (QWidget* p = chrome.Find(QString::fromLatin1("Panel_%1").arg(n).toLatin1().constData())) p->setVisible(n == panel);
  if (QWidget* word = chrome.Find("Panel_Word")) word->hide();
  if (QWidget* p = chrome.Find(QString::fromLatin1("Panel_%1").arg(panel).toLatin1().constData())) p->raise();
}

void TDrillControls::SyncLayers() {
  const TDrill& d = book_.Drill();
  StudyState().ShowLayers[0] = d.Switches.ShowEnglish;
  StudyState().ShowLayers[1] = d.Switches.ShowChinese;
}

// Panels 1 and 2 lay out and paint their own text as they open.
void TDrillControls::Image_1HClick() { book_.Panels().Image_1HClick(); }

void TDrillControls::Image_2HClick() { book_.Panels().Image_2HClick(); }

void TDrillControls::Image_3HClick() {
  if (!OpenPanel(3)) return;
  TDrill& d = book_.Drill();
  d.Labels.PaintBox_Right_3 = false;
  d.Labels.LblHint_3 = rtl::Gbk("请点击“开始”按钮开始听辨句子。");
  ArrangeIdentifyText();
  RefreshPanel3();
}

void TDrillControls::Image_4HClick() {
  if (!OpenPanel(4)) return;
  TDrill& d = book_.Drill();
  d.Labels.PaintBox_Right_4 = false;
  d.Labels.LblHint_4 = rtl::Gbk("请点击“开始”按钮开始听写填空。");
  RefreshPanel4();
}

void TDrillControls::Image_6HClick() {
  if (!OpenPanel(6)) return;
  TDrill& d = book_.Drill();
  d.Labels.LblAct_6 = rtl::Gbk("未选择角色");
  ArrangeRoleText();
  RefreshPanel6();
  ImgChooseAct_6Click();
}

void TDrillControls::ArrangeIdentifyText() {
  if (!w_->Text3 || !vizu::LessonIsOpen()) return;
  SyncLayers();
  vizu::LayoutLessonText(*w_->Text3, 1);
  vizu::LayoutLessonText(*w_->Text3, 2);
  vizu::PageViewState().TextPanes = {w_->Text3.get(), w_->Text3.get(), w_->Text3.get(), w_->Text3.get()};
  if (w_->Bar3) vizu::PageViewState().TextScrollBar = w_->Bar3.get();
  vizu::UpdateTextScrollbar(book_.Drill().Switches.ShowChinese ? 2 : 1);
}

void TDrillControls::ArrangeRoleText() {
  if (!w_->English6 || !w_->Chinese6 || !w_->Bar6 || !vizu::LessonIsOpen()) return;
  SyncLayers();
  vizu::ArrangeTextPanes(*w_->Chinese6, *w_->English6, *w_->Bar6);
}

vizu::TPagePane* TDrillControls::RoleEnglishPane() const { return w_->English6.get(); }

void TDrillControls::ImgChooseAct_6Click() {
  TDrill& d = book_.Drill();
  StudyState().RoleMask = book_.Practice().ShowRolePanel();
  // A page lesson names its roles; a flowing one letters them.
  std::vector<std::string> names;
  if (StudyState().PageLayoutMode)
    for (int k = 0; k < vizu::LessonState().RoleNames.Count(); ++k) names.push_back(vizu::LessonState().RoleNames[k]);
  d.Labels.LblAct_6 = RoleLabel(StudyState().RoleMask, names);
  RefreshPanel6();
}

void TDrillControls::ScrollToDrillSentence() {
  TDrill& d = book_.Drill();
  auto* bar = book_.Chrome().Find<TVekScrollbar>("VekScrollbar_3");
  if (!bar || bar->isHidden() || d.CurrentSentence < 1 || d.CurrentSentence > vizu::kSentenceEntrySlots) return;
  const vizu::TSentenceEntry& e = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(d.CurrentSentence - 1)];
  if (d.Switches.ShowEnglish)
    if (const vizu::TTextItem* it = vizu::TextItem(1, e.FirstItem1)) bar->SetPosition(it->Top / 12 - rtl::Random(7) - 1);
  if (d.Switches.ShowChinese)
    if (const vizu::TTextItem* it = vizu::TextItem(2, e.FirstItem2)) bar->SetPosition(it->Top / 12 - rtl::Random(7) - 1);
}

// ---- the panels follow the drill ----

// What panels 3 and 4 show alike: the hint, the tick, Stop, the language and voice buttons.
void TDrillControls::RefreshQuestionPanel(int panel) {
  const TDrill& d = book_.Drill();
  TPaneChrome& c = book_.Chrome();
  const bool three = panel == 3;
  auto named = [panel](const char* stem) { return (stem + std::to_string(panel)); };
  if (QLabel* hint = w_->Hints[static_cast<size_t>(panel)])
    hint->setText(vcl::ToQString(three ? d.Labels.LblHint_3 : d.Labels.LblHint_4));
  if (auto* right = c.Find(named("PaintBox_Right_").c_str()))
    right->setVisible(three ? d.Labels.PaintBox_Right_3 : d.Labels.PaintBox_Right_4);
  const bool own = TDrill::UseOwnVoice();
  if (auto* b = c.Find<TVekButton>(named("Vek_Stop_").c_str())) b->setEnabled(d.Running != 0);
  // A language button is lit while its text shows, as on every panel.
  if (auto* b = c.Find<TVekButton>(named("Vek_English_").c_str())) b->SetActiveLight(d.Switches.ShowEnglish);
  if (auto* b = c.Find<TVekButton>(named("Vek_Chinese_").c_str())) b->SetActiveLight(d.Switches.ShowChinese);
  if (auto* b = c.Find<TVekButton>(named("Vek_UserVoice_").c_str())) b->setVisible(!own);
  if (auto* b = c.Find<TVekButton>(named("Vek_VizuVoice_").c_str())) b->setVisible(own);
  if (auto* box = c.Find(named("PbDisplay_").c_str())) box->update();
}

void TDrillControls::RefreshPanel3() {
  if (w_->Bar3) {
    SyncLayers();
    vizu::UpdateTextScrollbar(book_.Drill().Switches.ShowChinese ? 2 : 1);
  }
  RefreshQuestionPanel(3);
}

void TDrillControls::RefreshPanel4() {
  const TDrill& d = book_.Drill();
  if (QLineEdit* edit = w_->EditFill_4) {
    edit->setText(vcl::ToQString(d.Labels.EditFill_4));
    edit->setEnabled(d.Labels.EditFill_4Enabled);
    QPalette p = edit->palette();
    p.setColor(QPalette::Text, d.Labels.EditFill_4Red ? vcl::ToQColor(kWrongColor) : QColor(Qt::black));
    edit->setPalette(p);
    if (d.Labels.LblHint_4 == rtl::Gbk("正确") || d.Labels.LblHint_4 == rtl::Gbk("错误")) edit->setFocus();
  }
  RefreshQuestionPanel(4);
}

void TDrillControls::RefreshPanel6() {
  const TDrill& d = book_.Drill();
  TPaneChrome& c = book_.Chrome();
  // The labels take their text's size, as the form's labels size themselves; the
  // score stands after the roles on their line.
  auto* act = c.Find<QLabel>("LblAct_6");
  if (act) {
    act->setText(vcl::ToQString(d.Labels.LblAct_6));
    act->adjustSize();
  }
  if (auto* score = c.Find<QLabel>("LblScore_6")) {
    score->setText(vcl::ToQString(d.Labels.LblScore_6));
    score->adjustSize();
    if (act) score->move(act->x() + act->width() + 20, act->y());
  }
  if (auto* b = c.Find<TVekButton>("Vek_Start_6")) b->setEnabled(d.Running == 0);
  if (auto* b = c.Find<TVekButton>("Vek_Play_6")) b->setEnabled(d.Running == 0);
  if (auto* b = c.Find<TVekButton>("Vek_Stop_6")) b->setEnabled(d.Running != 0);
  if (auto* b = c.Find<TVekButton>("Vek_Reclead_6")) b->SetActiveLight(d.Switches.RoleLeadIn);
  if (auto* b = c.Find<TVekButton>("Vek_English_6")) b->SetActiveLight(d.Switches.ShowEnglish);
  if (auto* b = c.Find<TVekButton>("Vek_Chinese_6")) b->SetActiveLight(d.Switches.ShowChinese);
  for (const char* name : {"PbEnglish_6", "PbChinese_6"})
    if (auto* box = c.Find(name)) box->update();
}

// ---- painting ----

void TDrillControls::PbDisplay_3Paint(int panel) {
  auto* box = book_.Chrome().Find<vcl::TPaintBox>("PbDisplay_3");
  auto* own = book_.Chrome().Find<vcl::TPaintBox>(panel == 7 ? "PBDisplay_7" : "PbDisplay_3");
  vizu::TPagePane* pane = panel == 7 ? WholeTextPane(7) : w_->Text3.get();
  if (!box || !own || !pane || !vizu::LessonIsOpen()) return;
  const int32_t width = vizu::ZoomedPageWidth(StudyState().PageZoom);
  if (width > 0 && box->width() != width) box->resize(width, box->height());
  vcl::ClearedCanvas(*own);
  // Another panel may have laid the text out for its own boxes since.
  if (vizu::PageViewState().TextPanes[0] != pane) return;
  SyncLayers();
  // Reading along keeps its own current sentence.
  if (panel == 3) ShowDrilledItem();
  vizu::PaintTextLayer(book_.Drill().Switches.ShowChinese ? 2 : 1);
}

void TDrillControls::PbDisplay_4Paint() {
  auto* box = book_.Chrome().Find<vcl::TPaintBox>("PbDisplay_4");
  QLineEdit* edit = w_->EditFill_4;
  if (!box || !edit) return;
  // The box keeps what it showed: drawn again over itself, the sentence would smear.
  vcl::ClearedCanvas(*box);
  const TDrill& d = book_.Drill();
  edit->setVisible(d.Running != 0);
  if (!d.Running) return;
  const std::string& text = StudyState().CurSentenceTexts[0];
  int32_t x = 10, y = 0;
  if (book_.Window() && book_.Window()->height() >= 768) y = std::max<int32_t>(0, 30 - static_cast<int32_t>(text.size()) / 4);
  vizu::TQtPageCanvas canvas([box]() -> vcl::TCanvas& { return box->Canvas(); });
  const int32_t fontHeight = StudyState().PageZoom * 18 / 4;
  canvas.Font.Height = fontHeight;
  canvas.Font.Charset = 134;
  edit->setFont(vizu::PageQFont(canvas.Font));
  w_->Fill->SetFontHeight(fontHeight);
  // Tall enough for its font's line inside its frame.
  edit->resize(edit->width(), std::max(fontHeight + 2, edit->minimumSizeHint().height()));
  const vizu::TPageRect area{0, 0, box->width(), box->height()};
  vizu::DrawDictationInput(canvas, x, y, area, w_->Fill.get());
  x = 10;
  y += 20;
  if (d.Switches.ShowChinese) vizu::DrawDictationText(canvas, x, y, area, nullptr, -1, 2);
}

void TDrillControls::PbEnglish_6Paint(int column) {
  if (!w_->English6 || !vizu::LessonIsOpen()) return;
  if (auto* box = book_.Chrome().Find<vcl::TPaintBox>(column == 1 ? "PbEnglish_6" : "PbChinese_6")) vcl::ClearedCanvas(*box);
  if (vizu::PageViewState().TextPanes[0] != w_->English6.get()) return;
  SyncLayers();
  ShowDrilledItem();
  vizu::PaintTextLayer(column);
}

// The page view paints the items starting where the drill's current item does in the
// highlight, the others in their own colour.
void TDrillControls::ShowDrilledItem() { StudyState().CurSentencePos = book_.Drill().ItemStart; }

bool TDrillControls::EditFill_4KeyPress(const std::string& key) {
  QLineEdit* edit = w_->EditFill_4;
  if (!edit || StudyState().StudyMode != 4) return false;
  const QString shown = edit->text();
  const int caret = edit->cursorPosition();
  const std::string before = vcl::FromQString(shown.left(caret));
  const TDictationKey outcome = book_.Drill().EditFill_4KeyPress(vcl::FromQString(shown), static_cast<int32_t>(before.size()),
                                                                 key, w_->Fill->MaxLength());
  // The edit shows the answer now; Enter has nothing to add to it.
  return outcome != TDictationKey::Typed || key == "\r";
}

// ---- common controls ----

void TDrillControls::VekScrollbar_NoiseChange(int position) {
  // Only the bar's own range sets the level.
  if (position < 0 || position > 9) return;
  if (book_.Drill().Voice.SetNoiseMixLevel) book_.Drill().Voice.SetNoiseMixLevel(position);
}

void TDrillControls::FormMouseWheel(bool down) {
  const int step = down ? 3 : -3;
  const TDrill& d = book_.Drill();
  const char* name = nullptr;
  switch (StudyState().StudyMode) {
    case 1: case 3: case 6: case 7: case 8: {
      static const char* const bars[] = {"", "VekScrollbar_1", "", "VekScrollbar_3", "", "", "VekScrollbar_6",
                                         "VekScrollbar_7", "VekScrollbar_8"};
      if (d.Switches.ShowEnglish || d.Switches.ShowChinese) name = bars[StudyState().StudyMode];
      break;
    }
    case 9: name = "VekScrollbar_9"; break;
    case 10: name = "VekScrollbar_10"; break;
    case 12: name = "VekScrollbar_Main_Op"; break;
    default: break;
  }
  if (!name) return;
  if (auto* bar = book_.Chrome().Find<TVekScrollbar>(name)) bar->SetPosition(bar->Position() + step);
}

void TDrillControls::ImgToolMouseMove(QWidget* under) {
  static const char* const lit[] = {"VekButton_1_T",  "VekButton_2_T",  "VekButton_3_T",  "VekButton_4_T",
                                    "VekButton_5_T",  "VekButton_6_T",  "VekButton_7_T",  "VekButton_8_T",
                                    "VekButton_9_T",  "VekButton_10_T", "VekButton_11_T", "VekButton_1A_T",
                                    "VekButton_2A_T", "VekButton_7A_T", "VekButton_8A_T", "VekButton_9A_T",
                                    "VekButton_10A_T"};
  for (const char* name : lit)
    if (TVekButton* b = book_.Chrome().Find<TVekButton>(name)) b->SetActiveLight(b != under);
}

void TDrillControls::ImgNet2_MainClick(const std::string& sender) {
  for (const char* name : {"Vek_Net1_M", "VekButton_Neta", "VekButton_Netb", "VekButton_Netc", "VekButton_Netd"})
    if (TVekButton* b = book_.Chrome().Find<TVekButton>(name)) b->SetActiveLight(true);
  if (sender == "VekButton_Netb" || sender == "VekButton_Netd")
    OpenedUrl = PartnerHomeUrl;
  else if (sender == "VekButton_Netc")
    OpenedUrl = PartnerBooksUrl;
  else
    OpenedUrl = vizu::ProgramState().SiteRootUrl + "/";
  vizu::OpenWebUrl(OpenedUrl);
}

}  // namespace bookpane

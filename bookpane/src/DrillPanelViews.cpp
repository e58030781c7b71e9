/*
 * Connects the ordering panel, the word panel and the dictionary pop-up to the book's drill. Build
 * creates the controls and hooks their events; most clicks go through Run, which calls a drill
 * method and then Sync, so state flows from the drill to the widgets and the widgets hold little
 * of their own. Painting clears a box and hands the drill a canvas on it, with the drag mark or
 * choice marks drawn on top. Resizes reach the layout methods through an event filter. The pop-up
 * works apart from Sync: GistIndex picks lesson note or dictionary entry, and DictScroll holds the
 * text's offset.
 */
#include "DrillPanelViews.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "Book.h"
#include "audio/Mp3Decoder.h"
#include "Drill.h"
#include "DrillControls.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "book/PagePanes.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "study/DictText.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace bookpane {

namespace {

// TColor holds its bytes as blue, green, red, so 0x2F2FDF is red DF, green 2F, blue 2F: the same
// red that the style sheets below write as #df2f2f.
constexpr vcl::TColor kRed = 0x2F2FDF;

// The drill's and the dictionary's strings are GBK and come through here, while the literals in
// this source are UTF-8 and go through QString::fromUtf8. Mixing the two garbles Chinese text.
QString Q(const std::string& gbk) { return vcl::ToQString(gbk); }

// The word panel's controls by name: each count and its name, each line of the word
// (its name, its value, the name's text), each choice (the box, its name, the name's
// text) and the buttons.
const std::pair<const char*, const char*> kWordCounts[] = {{"Label_WordCount", "Label_WordCountHint"},
                                                           {"Label_DoneWord", "Label_DoneWordHint"},
                                                           {"Label_CompressWord", "Label_CompressWordHint"},
                                                           {"Label_CurWordCount", "Label_CurWordsHint"},
                                                           {"Label_CurRate", "Label_CurRateHint"}};
const char* const kWordLines[][3] = {{"Label_SpellHint", "Label_Spell", "单词拼写"},
                                     {"Label_ExplainHint", "Label_Explain", "单词词义"},
                                     {"Label_PhoneHint", "Label_Phonetic", "单词音标"}};
// Build's combo calls pick these rows by index, so the order here must match the item lists given
// there.
const char* const kWordChoices[][3] = {{"ComboBox_Range", "Label_RangeHint", "范围选择"},
                                       {"ComboBox_QueeType", "Label_QueeTypeHint", "单词顺序"},
                                       {"ComboBox_Timer", "Label_TimerHint", "延时设置"}};
// The order counts twice: Build pairs each index with a caption and a click method, and
// LayOutWordPanel fills two columns by it, even indexes on the left and odd ones on the right.
const char* const kWordButtons[] = {"VekButton_Play_Word", "VekButton_WordNext",     "VekButton_Spell",
                                    "VekButton_Explain",   "VekButton_ShowSpell",    "VekButton_ShowPhonetic",
                                    "VekButton_ShowExplain"};
// Used both to create the buttons and to work out the right column, which is 2 * 88 + 4 = 180
// wide.
constexpr int kWordButtonWidth = 88;

}  // namespace

TDrillPanelViews::TDrillPanelViews(TBook& book) : book_(book) { book_.Enter([&] { Build(); }); }

// The three callbacks capture this, so they come off the drill before the object goes; a timer or
// word played later would otherwise call into a destroyed object. The player is stopped only if a
// word ever created it.
TDrillPanelViews::~TDrillPanelViews() {
  book_.Drill().Words.PlayMp3 = nullptr;
  book_.Drill().Words.StopMp3 = nullptr;
  book_.Drill().OnWordShown = nullptr;
  if (mp3_) mp3_->Stop();
}

// The action and the Sync after it share one Enter, so the widgets show the state the action left.
// Handlers that only paint or follow the mouse call Enter directly and skip the Sync here.
template <class Fn>
void TDrillPanelViews::Run(Fn&& fn) {
  book_.Enter([&] {
    fn();
    Sync();
  });
}

void TDrillPanelViews::Build() {
  TPaneChrome& chrome = book_.Chrome();
  TDrill& drill = book_.Drill();
  // Words and the bell play through the pane's MP3 player.
  drill.Words.StopMp3 = [this] {
    // The player is created by the first PlayMp3, so a stop before that has nothing to do.
    if (!mp3_) return;
    mp3_->Stop();
    mp3_->OutputClose();
    mp3_->InputClose();
  };
  drill.Words.PlayMp3 = [this](const std::string& file) {
    if (!mp3_) mp3_ = std::make_unique<audio::TMp3Player>();
    // The steps run left to right and the first failure skips the rest: Play is not tried unless
    // both input and output opened. A failure is only logged, and the drill gets no result back.
    if (!mp3_->InputOpen(file) || !mp3_->OutputOpen("") || !mp3_->Play()) rtl::Log("KelMivoBook: " + file + " cannot be played");
  };

  // ---- panel 5 ----
  panel5_ = chrome.Find<QWidget>("Panel_5");
  pbDisplay5_ = chrome.Find<vcl::TPaintBox>("PbDisplay_5");
  right5_ = chrome.Find<vcl::TPaintBox>("PaintBox_Right_5");
  // Both controls must be found, since the hint, the floating word and the buttons are all created
  // on the paint box's parent.
  if (panel5_ && pbDisplay5_) {
    QWidget* inner = pbDisplay5_->parentWidget();
    // The width follows the page but does not drop under 500: a parent 700 wide gives 680, one 400
    // wide gives 500 rather than 380.
    pbDisplay5_->setGeometry(10, 70, std::max(inner->width() - 20, 500), 160);
    pbDisplay5_->Color = vcl::clWhite;
    if (right5_) {
      // Placed from the strip's right end, so it must come after the strip's own geometry is set.
      // With a strip 680 wide starting at 10, the tick lies from 650 to 674.
      right5_->setGeometry(pbDisplay5_->x() + pbDisplay5_->width() - 40, 8, 24, 24);
      vcl::TPicture tick;
      // The picture is captured by value because the local tick is gone by the time the box
      // paints. If it cannot be loaded, no paint handler is set.
      if (vizu::LoadSkinPicture(tick, "skin/check_on.png"))
        right5_->OnPaint = [this, tick](QObject*) { right5_->Canvas().StretchDraw(vcl::Rect(0, 0, 24, 24), tick); };
      right5_->hide();
    }
    lblHint5_ = MakeControl<QLabel>(inner, "LblHint_5", 10, 40, 560, 24);
    // This label is the word under the mouse during a drag. Its position comes from the mouse
    // handlers, its text and visibility from Sync.
    lblWord5_ = MakeControl<QLabel>(inner, "LblWord_5", 0, 0, 120, 24);
    lblWord5_->setStyleSheet(QStringLiteral("background: #ffffe0; border: 1px solid #999"));
    lblWord5_->hide();
    struct TButton {
      const char* name;
      const char* caption;
      void (TDrill::*click)();
    };
    // Each button carries a pointer to a drill method. The two voice buttons share one method, and
    // Sync afterwards lights one of them according to UserVoice345.
    const TButton buttons[] = {
        {"Vek_Start_5", "开始", &TDrill::ImgStart_5Click},     {"Vek_Stop_5", "停止", &TDrill::ImgStop_5Click},
        {"Vek_Replay_5", "重播", &TDrill::ImgReplay_5Click},   {"Vek_Chinese_5", "中文", &TDrill::ImgChinese_5Click},
        {"Vek_Uservoice_5", "我的声音", &TDrill::ImgVizuVoice_5Click},
        {"Vek_VizuVoice_5", "原声", &TDrill::ImgVizuVoice_5Click},
        {"Vek_Delete_5", "删除录音", &TDrill::ImgDeletWav_5Click},
    };
    int x = 10;
    for (const TButton& b : buttons) {
      vizu::TVekButton* button = CaptionButton(inner, b.name, "button_white", b.caption, x, 0, 80);
      // The method pointer is copied into the handler because the table is local to Build. The
      // strip is repainted after Run, since Sync changes its visibility and enabling but does not
      // ask it to repaint.
      button->OnClick = [this, click = b.click](QObject*) {
        Run([&] { (book_.Drill().*click)(); });
        if (pbDisplay5_) pbDisplay5_->update();
      };
      x += 86;
      buttons5_.push_back(button);
    }
    // The filter sits on the parent because the buttons are laid out by the page's width, not the
    // strip's. The direct layout call after it places the row for the present size, and needs
    // buttons5_ already filled.
    inner->installEventFilter(this);
    LayOutPanel5Buttons();
    pbDisplay5_->OnPaint = [this](QObject*) { book_.Enter([&] { PbDisplay_5Paint(); }); };
    pbDisplay5_->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      if (button != Qt::LeftButton) return;
      Run([&] {
        // False means no drag starts, so label and cursor are left alone. The return leaves only
        // this inner lambda; Run's Sync still follows, and on a successful press it is what makes
        // the label visible.
        if (!book_.Drill().PbDisplay_5MouseDown(x, y)) return;
        lblWord5_->move(pbDisplay5_->x() + x + 5, pbDisplay5_->y() + y + 5);
        pbDisplay5_->setCursor(Qt::ClosedHandCursor);
      });
    };
    pbDisplay5_->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
      book_.Enter([&] {
        book_.Controls().ImgToolMouseMove(nullptr);
        TOrderingPanel& o = book_.Drill().Ordering;
        // LblWord_5Visible doubles as the sign that a drag is under way; without it the move has
        // no tile to carry.
        if (!o.LblWord_5Visible) return;
        // The mouse position is relative to the strip while the label is a child of the strip's
        // parent, so the strip's origin is added. The extra 5 pixels keep the label off the
        // pointer: a strip at (10, 70) and a mouse at (100, 20) put it at (115, 95).
        lblWord5_->move(pbDisplay5_->x() + x + 5, pbDisplay5_->y() + y + 5);
        // The box repaints whole: the paint draws the mark where it now is.
        o.MarkShown = book_.Drill().PbDisplay_5MouseMove(x, y, o.Mark);
        pbDisplay5_->update();
      });
    };
    // The mark is put out before the drill handles the drop, so the repaint that follows no longer
    // draws it. Cursor and mark are reset even when no tile was being dragged.
    pbDisplay5_->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
      Run([&] {
        pbDisplay5_->unsetCursor();
        book_.Drill().Ordering.MarkShown = false;
        book_.Drill().PbDisplay_5MouseUp(x, y);
      });
      pbDisplay5_->update();
    };
  }

  // ---- the word panel ----
  panelWord_ = chrome.Find<QWidget>("Panel_Word");
  paintBoxWord_ = chrome.Find<vcl::TPaintBox>("PaintBox_Word");
  if (panelWord_ && paintBoxWord_) {
    QWidget* inner = paintBoxWord_->parentWidget();
    paintBoxWord_->Color = vcl::clWhite;
    // The marks before the meanings, held out of sight as the form holds its pictures.
    auto mark = [inner](const char* name, const char* picture) {
      auto* image = MakeControl<vcl::TImage>(inner, name, 0, 0, 14, 14);
      vcl::TPicture face;
      if (vizu::LoadSkinPicture(face, picture)) image->SetPicture(face);
      image->hide();
      return image;
    };
    // The images are never shown themselves; PaintBox_WordPaint takes their pictures and draws
    // them beside the four choices.
    imageWordFalse_ = mark("Image_WordFalse", "skin/check_off.png");
    imageWordTrue_ = mark("Image_WordTrue", "skin/check_on.png");
    imageWordSelect_ = mark("Image_WordSelect", "skin/cross_on.png");
    editFillWord_ = MakeControl<QLineEdit>(inner, "Edit_FillWord", 0, 0, 0, 0);
    // Labels are made with zero positions and mostly zero widths, because LayOutWordPanel finds
    // them by name and sets the real geometry. A label added here needs a place there too.
    auto label = [inner](const char* name, int left, int top, int width) {
      return MakeControl<QLabel>(inner, name, left, top, width, 22);
    };
    label("Label_SelectionHint", 0, 0, 0)->setText(QString::fromUtf8("请选择单词词义"));
    label("Label_TrueAnswer", 0, 0, 0)->setStyleSheet(QStringLiteral("color: #df2f2f"));
    label("Label_Right_Word", 0, 0, 0);
    // Runs parallel to kWordCounts: the loop uses one index for both, so a count added there needs
    // its caption at the same position here.
    const char* countNames[] = {"单词总数", "已背过的单词", "已达标的单词", "本次背单词数", "本次正确率"};
    for (size_t k = 0; k < std::size(kWordCounts); ++k) {
      label(kWordCounts[k].second, 0, 0, 0)->setText(QString::fromUtf8(countNames[k]));
      label(kWordCounts[k].first, 0, 0, 0);
    }
    for (const auto& line : kWordLines)
      if (auto* hint = chrome.Find<QLabel>(line[0])) hint->setText(QString::fromUtf8(line[2]));
    struct TButton {
      const char* name;
      const char* caption;
      void (TDrill::*click)();
    };
    // The captions and methods follow the order of kWordButtons; reordering that table alone would
    // put a caption on the wrong control.
    const TButton buttons[] = {
        {kWordButtons[0], "播放", &TDrill::VekButton_Play_WordClick},
        {kWordButtons[1], "下一个", &TDrill::VekButton_WordNextClick},
        {kWordButtons[2], "拼写单词", &TDrill::VekButton_SpellClick},
        {kWordButtons[3], "选择词义", &TDrill::VekButton_ExplainClick},
        {kWordButtons[4], "显示单词", &TDrill::VekButton_ShowSpellClick},
        {kWordButtons[5], "显示音标", &TDrill::VekButton_ShowPhoneticClick},
        {kWordButtons[6], "显示词义", &TDrill::VekButton_ShowExplainClick},
    };
    for (const TButton& b : buttons) {
      vizu::TVekButton* button = CaptionButton(inner, b.name, "button_white", b.caption, 0, 0, kWordButtonWidth);
      button->OnClick = [this, click = b.click](QObject*) { Run([&] { (book_.Drill().*click)(); }); };
    }
    auto combo = [&](size_t k, std::initializer_list<const char*> items) {
      label(kWordChoices[k][1], 0, 0, 0)->setText(QString::fromUtf8(kWordChoices[k][2]));
      auto* c = MakeControl<QComboBox>(inner, kWordChoices[k][0], 0, 0, 0, 0);
      for (const char* item : items) c->addItem(QString::fromUtf8(item));
      return c;
    };
    comboRange_ = combo(0, {"本书", "本课"});
    comboOrder_ = combo(1, {"随机序", "拼写序", "课程序"});
    // The delay starts at 2 seconds, so its choice does.
    comboTimer_ = combo(2, {"1秒", "2秒", "4秒", "8秒"});
    comboTimer_->setCurrentIndex(1);
    inner->installEventFilter(this);
    LayOutWordPanel();
    // QComboBox sends activated only for a choice by the user, so the setCurrentIndex calls in
    // Sync do not come back here as changes. The index itself is passed on, which ties the drill's
    // values to the order of the items.
    QObject::connect(comboRange_, &QComboBox::activated, this,
                     [this](int item) { Run([&] { book_.Drill().ComboBox_RangeChange(item); }); });
    QObject::connect(comboOrder_, &QComboBox::activated, this,
                     [this](int item) { Run([&] { book_.Drill().ComboBox_QueeTypeChange(item); }); });
    QObject::connect(comboTimer_, &QComboBox::activated, this,
                     [this](int item) { Run([&] { book_.Drill().ComboBox_TimerChange(item); }); });
    QObject::connect(editFillWord_, &QLineEdit::returnPressed, this, [this] {
      // The typed text goes from Unicode through UTF-8 to GBK, the encoding of the drill's own
      // strings.
      Run([&] { book_.Drill().Edit_FillWordKeyDown(rtl::Utf8ToGbk(editFillWord_->text().toStdString())); });
    });
    paintBoxWord_->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_WordPaint(); }); };
    // The move only asks whether the pointer is over something clickable, so it uses Enter without
    // Sync. Sync would ask for a repaint of the word box on each mouse move.
    paintBoxWord_->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
      bool over = false;
      book_.Enter([&] { over = book_.Drill().PaintBox_WordMouseMove(x, y); });
      paintBoxWord_->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    };
    paintBoxWord_->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      if (button == Qt::LeftButton) Run([&] { book_.Drill().PaintBox_WordMouseDown(x, y); });
      paintBoxWord_->update();
    };
  }
  // The word drill's timer brings the next word: what it shows must follow.
  drill.OnWordShown = [this] { Sync(); };

  // ---- the mode buttons of these panels ----
  if (auto* b = chrome.Find<vizu::TVekButton>("VekButton_5_T"))
    b->OnClick = [this](QObject*) { book_.Enter([&] { Image_5HClick(); }); };
  if (auto* b = chrome.Find<vizu::TVekButton>("VekButton_11_T"))
    b->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_11_TClick(); }); };

  // ---- the dictionary pop-up ----
  if (QWidget* work = chrome.Find<QWidget>("Panel_Operation")) {
    panelDict_ = MakeControl<QWidget>(work, "PanelDict", 40, 60, 320, 240);
    panelDict_->setAutoFillBackground(true);
    QPalette white = panelDict_->palette();
    white.setColor(QPalette::Window, Qt::white);
    panelDict_->setPalette(white);
    panelDict_->hide();
    labelDict_ = MakeControl<QLabel>(panelDict_, "LabelDict", 10, 6, 290, 22);
    // The paint box and the list share one place and DisplayExplain shows one at a time. The paint
    // box ends at x = 290, leaving the column from 294 to the arrows, while the list is 296 wide
    // and covers that column because the arrows are hidden with it.
    paintBoxDict_ = MakeControl<vcl::TPaintBox>(panelDict_, "PaintBoxDict", 10, 32, 280, 198);
    paintBoxDict_->Color = vcl::clWhite;
    listBoxDict_ = MakeControl<QListWidget>(panelDict_, "ListBoxDict", 10, 32, 296, 198);
    listBoxDict_->hide();
    imageUp_ = MakeControl<vcl::TImage>(panelDict_, "ImageUp", 294, 32, 12, 16);
    imageDown_ = MakeControl<vcl::TImage>(panelDict_, "ImageDown", 294, 214, 12, 16);
    for (auto [image, picture] : {std::pair{imageUp_.data(), "skin/vscroll_arrowup.png"},
                                  std::pair{imageDown_.data(), "skin/vscroll_arrowdn.png"}}) {
      vcl::TPicture face;
      if (vizu::LoadSkinPicture(face, picture)) image->SetPicture(face);
      image->hide();
    }
    paintBoxDict_->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBoxDictPaint(); }); };
    imageUp_->OnClick = [this](QObject*) { book_.Enter([&] { ImageUpClick(); }); };
    imageDown_->OnClick = [this](QObject*) { book_.Enter([&] { ImageDownClick(); }); };
    QObject::connect(listBoxDict_, &QListWidget::itemClicked, this,
                     [this] { book_.Enter([&] { ListBoxDictClick(listBoxDict_->currentRow()); }); });
  }
  // Brings the new controls into line with the drill's present state, before any event has called
  // Run.
  Sync();
}

void TDrillPanelViews::Image_5HClick() {
  // The panel opens as the other drill panels do, when the lesson has sentences for it.
  if (!book_.Controls().OpenPanel(5)) return;
  // Runs only once the panel is open; a refused opening leaves the present ordering exercise as it
  // was.
  book_.Drill().ClearOrdering();
  Sync();
}

// Opens the word panel in place of panels 1 to 10. The panel is shown before the drill's own click
// method runs, and Sync comes last so that it shows the word state that method leaves.
void TDrillPanelViews::VekButton_11_TClick() {
  for (int n = 1; n <= 10; ++n)
    if (QWidget* p = book_.Chrome().Find(QString::fromLatin1("Panel_%1").arg(n).toLatin1().constData())) p->hide();
  for (const char* name : kModeButtonNames)
    if (auto* b = book_.Chrome().Find<vizu::TVekButton>(name)) {
      b->SetActiveLight(true);
      b->setEnabled(true);
    }
  book_.Chrome().CopyPanelBackground(11);
  if (panelWord_) {
    panelWord_->show();
    panelWord_->raise();
  }
  // Text typed in an earlier visit would otherwise stand under the new word.
  if (editFillWord_) editFillWord_->clear();
  book_.Drill().VekButton_11_TClick();
  // After the drill left the previous panel, which lights and enables every mode button.
  if (auto* b = book_.Chrome().Find<vizu::TVekButton>("VekButton_11_T")) {
    b->SetActiveLight(false);
    b->setEnabled(false);
  }
  Sync();
}

// Copies the drill's state into the widgets and can be called at any time, since it sets
// everything from that state. The one thing it changes in the drill is the request to clear the
// typed word.
void TDrillPanelViews::Sync() {
  const TDrill& d = book_.Drill();
  if (panel5_) {
    const TOrderingPanel& o = d.Ordering;
    lblHint5_->setText(Q(o.LblHint_5));
    lblWord5_->setText(Q(o.LblWord_5));
    // The word differs from tile to tile, so the label is refitted after each new text.
    lblWord5_->adjustSize();
    lblWord5_->setVisible(o.LblWord_5Visible);
    if (o.LblWord_5Visible) lblWord5_->raise();
    if (right5_) right5_->setVisible(o.PaintBox_Right_5);
    pbDisplay5_->setEnabled(o.PbDisplay_5);
    pbDisplay5_->setVisible(d.Running != 0);
    if (auto* b = book_.Chrome().Find<vizu::TVekButton>("Vek_Start_5")) b->SetActiveLight(d.Running != 0);
    if (auto* b = book_.Chrome().Find<vizu::TVekButton>("Vek_Chinese_5")) b->SetActiveLight(d.Switches.ShowChinese);
    // The learner's voice and the model's voice: one of the two is lit.
    const bool own = vizu::UserSettings().UserVoice345 != 0;
    if (auto* b = book_.Chrome().Find<vizu::TVekButton>("Vek_Uservoice_5")) b->SetActiveLight(own);
    if (auto* b = book_.Chrome().Find<vizu::TVekButton>("Vek_VizuVoice_5")) b->SetActiveLight(!own);
  }
  if (panelWord_) {
    const TWordPanel& w = d.Words;
    // WordMode 1 is choosing a meaning: the spelling is the prompt and the painted choices are
    // shown. Otherwise the learner types the spelling: the explanation is the prompt and the edit
    // line takes the choices' place. The phonetics depend on their own switch alone.
    const bool meaning = w.WordMode == 1;
    auto set = [this](const char* name, const std::string& text, bool visible = true) {
      if (auto* l = book_.Chrome().Find<QLabel>(name)) {
        l->setText(Q(text));
        l->setVisible(visible);
      }
    };
    set("Label_SelectionHint", w.Label_SelectionHint);
    set("Label_WordCount", w.Label_WordCount);
    set("Label_DoneWord", w.Label_DoneWord);
    set("Label_CompressWord", w.Label_CompressWord);
    set("Label_CurWordCount", w.Label_CurWordCount);
    set("Label_CurRate", w.Label_CurRate);
    set("Label_Spell", w.Label_Spell, meaning && w.ShowSpelling);
    set("Label_Phonetic", w.Label_Phonetic, w.ShowPhonetic != 0);
    set("Label_Explain", w.Label_Explain, !meaning && w.ShowExplanation);
    for (auto [name, shown] : {std::pair{"Label_SpellHint", meaning && w.ShowSpelling},
                               {"Label_PhoneHint", w.ShowPhonetic != 0},
                               {"Label_ExplainHint", !meaning && w.ShowExplanation}})
      if (auto* l = book_.Chrome().Find<QLabel>(name)) l->setVisible(shown);
    set("Label_TrueAnswer", w.Label_TrueAnswer, !meaning && !w.Label_TrueAnswer.empty());
    set("Label_Right_Word", rtl::Gbk(w.Image_Right_Word ? "正确" : w.Image_Wrong_Word ? "错误" : ""));
    if (editFillWord_) {
      // A one-time request: the flag is dropped once honoured, otherwise each later Sync would
      // wipe what the learner is typing.
      if (book_.Drill().Words.Edit_FillWordClear) editFillWord_->clear();
      book_.Drill().Words.Edit_FillWordClear = false;
      editFillWord_->setVisible(!meaning);
      editFillWord_->setReadOnly(w.Edit_FillWordReadOnly);
      editFillWord_->setStyleSheet(w.Edit_FillWordRed ? QStringLiteral("color: #df2f2f") : QString());
    }
    paintBoxWord_->setVisible(meaning);
    paintBoxWord_->setEnabled(w.PaintBox_Word);
    // Choices, marks and word are painted, not held in widgets, so a changed state shows only
    // after a repaint.
    paintBoxWord_->update();
    // The show buttons are lit by their switches and the two mode buttons by the mode, so exactly
    // one of Spell and Explain is lit.
    for (auto [name, lit] : {std::pair{"VekButton_ShowSpell", w.ShowSpelling != 0},
                             {"VekButton_ShowPhonetic", w.ShowPhonetic != 0},
                             {"VekButton_ShowExplain", w.ShowExplanation != 0}, {"VekButton_Spell", !meaning},
                             {"VekButton_Explain", meaning}})
      if (auto* b = book_.Chrome().Find<vizu::TVekButton>(name)) b->SetActiveLight(lit);
    if (auto* b = book_.Chrome().Find<vizu::TVekButton>("VekButton_ShowSpell")) b->setVisible(meaning);
    if (auto* b = book_.Chrome().Find<vizu::TVekButton>("VekButton_ShowExplain")) b->setVisible(!meaning);
    if (comboRange_ && w.ComboBox_Range < comboRange_->count()) {
      // Set while disabled: the change it makes is not the learner's.
      comboRange_->setEnabled(false);
      comboRange_->setCurrentIndex(w.ComboBox_Range);
      comboRange_->setEnabled(true);
    }
    if (comboOrder_) comboOrder_->setCurrentIndex(w.WordOrder);
  }
}

// Clears the strip, lets the drill draw its tiles, then adds the drop mark, which must come last
// to lie over them.
void TDrillPanelViews::PbDisplay_5Paint() {
  vcl::TCanvas& target = pbDisplay5_->Canvas();
  target.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  target.FillRect(vcl::TRect{0, 0, pbDisplay5_->width(), pbDisplay5_->height()});
  vizu::TQtPageCanvas canvas([this]() -> vcl::TCanvas& { return pbDisplay5_->Canvas(); });
  pbDisplay5_->Font.Height = 25;
  // Without a window the drill is given a pane height of 0.
  const int paneHeight = book_.Window() ? book_.Window()->height() : 0;
  TDrill& d = book_.Drill();
  d.PbDisplay_5Paint(canvas, vizu::TPageRect{0, 0, pbDisplay5_->width(), pbDisplay5_->height()}, paneHeight);
  // Where the dragged tile would go.
  if (d.Ordering.LblWord_5Visible && d.Ordering.MarkShown) {
    target.Pen.Color = kRed;
    target.MoveTo(d.Ordering.Mark.X, d.Ordering.Mark.Top);
    target.LineTo(d.Ordering.Mark.X, d.Ordering.Mark.Bottom);
  }
  // The drill is handed over as changeable while it paints, so the labels and buttons are matched
  // to the state it leaves.
  Sync();
}

bool TDrillPanelViews::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && paintBoxWord_ && watched == paintBoxWord_->parentWidget()) LayOutWordPanel();
  if (event->type() == QEvent::Resize && pbDisplay5_ && watched == pbDisplay5_->parentWidget()) LayOutPanel5Buttons();
  // False lets the resize go on to the widget itself; the filter only listens.
  return false;
}

// Ordering's buttons stand in a row along the top of its page, as its hint and its
// words do, at their design pitch, each made narrower alike where the page is too
// narrow for the row: on the panel they ran past a narrow pane's edge, and over the
// edge of a page centred in a wide one.
void TDrillPanelViews::LayOutPanel5Buttons() {
  if (!pbDisplay5_ || buttons5_.empty()) return;
  QWidget* page = pbDisplay5_->parentWidget();
  constexpr int kLeft = 10, kPitch = 86, kWidth = 80, kGap = 4, kNarrowest = 48;
  const int count = static_cast<int>(buttons5_.size());
  // With seven buttons a page 500 wide gives (500 - 10) / 7 = 70, so each is 66 wide with a gap of
  // 4. A page 700 wide gives 98, held to 86 and so 80 wide. Under 52 the pitch stops shrinking and
  // the row keeps a length of 370 from the page's edge.
  const int pitch = std::clamp((page->width() - kLeft) / count, kNarrowest + kGap, kPitch);
  const int width = std::min(kWidth, pitch - kGap);
  int x = kLeft;
  for (vizu::TVekButton* b : buttons5_) {
    if (!b) continue;
    // The caption faces are fitted again only when the width changes, so a resize that leaves the
    // pitch alone only moves buttons.
    if (b->width() != width) {
      b->resize(width, b->height());
      vizu::FitCaptionFaces(*b, "button_white", width);
    }
    b->move(x, b->y());
    x += pitch;
  }
}

// The panel is as large as the lesson's page leaves it: the counts and the buttons
// stand in a column at its right, the choices in a row under the hint, the word's
// choices or its typed spelling under them, the word's lines at its foot.
void TDrillPanelViews::LayOutWordPanel() {
  if (!paintBoxWord_) return;
  TPaneChrome& chrome = book_.Chrome();
  QWidget* inner = paintBoxWord_->parentWidget();
  auto place = [&](const char* name, int left, int top, int width, int height) {
    if (auto* w = chrome.Find<QWidget>(name)) w->setGeometry(left, top, width, height);
  };
  const int gap = 4, rowHeight = 22, columnWidth = 2 * kWordButtonWidth + gap;
  // The lower limit of 410 leaves leftWidth at 360, just enough for the typed word at 290, a gap
  // of 10 and the verdict at 60. A parent 800 wide gives right = 610 and leftWidth = 560.
  const int right = std::max(inner->width() - columnWidth - 10, 40 + 300 + 70);
  const int leftWidth = right - 10 - 40;
  for (size_t k = 0; k < std::size(kWordCounts); ++k) {
    const int top = 8 + static_cast<int>(k) * rowHeight;
    place(kWordCounts[k].second, right, top, 84, rowHeight);
    place(kWordCounts[k].first, right + 88, top, columnWidth - 88, rowHeight);
  }
  // Five counts of 22 from top 8 put the first button at 8 + 110 + 4 = 122.
  const int buttonsTop = 8 + static_cast<int>(std::size(kWordCounts)) * rowHeight + gap;
  for (size_t k = 0; k < std::size(kWordButtons); ++k) {
    auto* b = chrome.Find<QWidget>(kWordButtons[k]);
    // Two buttons to a row: k = 3 goes to the right column of the second row, and the seventh
    // stands alone in the fourth. The row pitch comes from the button's own height plus 2.
    if (b) b->move(right + static_cast<int>(k % 2) * (kWordButtonWidth + gap),
                   buttonsTop + static_cast<int>(k / 2) * (b->height() + 2));
  }
  place("Label_SelectionHint", 40, 10, leftWidth, rowHeight);
  const int choiceWidth = std::min(100, (leftWidth - 2 * 10) / 3);
  for (size_t k = 0; k < std::size(kWordChoices); ++k) {
    const int left = 40 + static_cast<int>(k) * (choiceWidth + 10);
    place(kWordChoices[k][1], left, 40, choiceWidth, rowHeight);
    place(kWordChoices[k][0], left, 40 + rowHeight, choiceWidth, 24);
  }
  const int wordTop = 120;
  // The paint box and the edit line start at the same point, as Sync shows only one of them. The
  // height stops at 0 on a low page; a parent 400 high gives 250, with 30 left at the foot.
  paintBoxWord_->setGeometry(40, wordTop, leftWidth, std::max(0, inner->height() - wordTop - 30));
  if (editFillWord_) editFillWord_->setGeometry(40, wordTop, std::min(300, leftWidth - 70), 28);
  place("Label_Right_Word", 40 + std::min(300, leftWidth - 70) + 10, wordTop, 60, rowHeight);
  place("Label_TrueAnswer", 40, wordTop + 32, std::min(300, leftWidth), rowHeight);
  // Spelling and meaning take turns at one place; the sounds stand beside it.
  const int valueWidth = std::min(150, (leftWidth - 2 * 64 - 10) / 2);
  for (const auto& line : kWordLines) {
    // The string_view makes this a comparison of text; comparing the two char pointers would not
    // be reliable. Only left, width and height are set below, and each label keeps the top it
    // already has.
    const int left = line[0] == std::string_view("Label_PhoneHint") ? 40 + 64 + valueWidth + 10 : 40;
    if (auto* hint = chrome.Find<QLabel>(line[0])) hint->setGeometry(left, hint->y(), 64, rowHeight);
    if (auto* value = chrome.Find<QLabel>(line[1])) value->setGeometry(left + 64, value->y(), valueWidth, rowHeight);
  }
}

// Does not call Sync, unlike the ordering strip's paint: Sync asks this box to repaint, so each
// paint would call for another.
void TDrillPanelViews::PaintBox_WordPaint() {
  TDrill& d = book_.Drill();
  vcl::TCanvas& target = paintBoxWord_->Canvas();
  target.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  target.FillRect(vcl::TRect{0, 0, paintBoxWord_->width(), paintBoxWord_->height()});
  vizu::TQtPageCanvas canvas([this]() -> vcl::TCanvas& { return paintBoxWord_->Canvas(); });
  d.PaintBox_WordPaint(canvas);
  // A negative index means there is no word on the card, so there are no choices to mark.
  if (d.Words.Card.RecordIndex < 0) return;
  // The marks: none taken yet, the right one, the one taken.
  for (uint8_t i = 1; i <= 4; ++i) {
    vcl::TImage* mark = imageWordFalse_;
    // Choices count from 1 because Selected uses 0 for no answer yet, when all four get the plain
    // mark. With RightChoice 2 and Selected 3, choice 2 gets the right mark and 3 the taken one. A
    // correct answer meets this test first and shows only the right mark.
    if (d.Words.Selected != 0 && i == d.Words.Card.RightChoice)
      mark = imageWordTrue_;
    else if (d.Words.Selected != 0 && i == d.Words.Selected)
      mark = imageWordSelect_;
    const auto& r = d.Words.ChoiceRects[i - 1u];
    // A 14 by 14 mark at the left of the choice's rectangle, 2 pixels below its top.
    if (mark) target.StretchDraw(vcl::Rect(r[0], r[1] + 2, r[0] + 14, r[1] + 16), mark->Picture());
  }
}

// ---- the dictionary pop-up ----

void TDrillPanelViews::ShowDictionaryWord(const std::string& word) {
  if (word.empty()) return;
  const int result = vizu::LookupDictionary(word.substr(0, std::min<size_t>(word.size(), 255)));
  // Back to 0 so that the paint takes the dictionary branch even if a lesson note was shown last.
  GistIndex = 0;
  // Without an index there is no entry to show, only the empty near-word list.
  DisplayExplain(result != 0);
}

// Lines count from 1, as GistIndex 0 stands for a dictionary entry. The heading is set here
// because the paint returns from its note branch before it reaches the label.
void TDrillPanelViews::ShowGist(int32_t line, const std::string& word) {
  if (line < 1 || !labelDict_) return;
  GistIndex = line;
  labelDict_->setStyleSheet(QStringLiteral("color: #df2f2f"));
  labelDict_->setText(Q(word));
  DisplayExplain(false);
}

// Switches the pop-up between painted text and the list of near words. It shows and raises the
// panel each time, so callers need only set GistIndex or the current entry beforehand.
void TDrillPanelViews::DisplayExplain(bool showCandidates) {
  if (!panelDict_) return;
  panelDict_->show();
  panelDict_->raise();
  if (!showCandidates) {
    listBoxDict_->hide();
    // New text starts at its top, not at the offset the last one was scrolled to. The update is
    // needed as well, because showing a box that is already visible does not repaint it.
    DictScroll = 0;
    paintBoxDict_->show();
    paintBoxDict_->update();
    return;
  }
  // The paint is what decides on the arrows, and it does not run while the box is hidden, so they
  // are put away here.
  imageUp_->hide();
  imageDown_->hide();
  paintBoxDict_->hide();
  listBoxDict_->clear();
  const vizu::TStudyRecordState& record = vizu::StudyRecordState();
  // Row number and hit index are the same, and ListBoxDictClick relies on that and on the same
  // limit of 10.
  for (int32_t i = 0; i < std::min<int32_t>(record.DictHitCount, 10); ++i)
    listBoxDict_->addItem(Q(record.DictHits[static_cast<size_t>(i)].WordText()));
  listBoxDict_->show();
  labelDict_->setStyleSheet(QString());
  labelDict_->setText(QString::fromUtf8("词典中无该词, 相关词汇如下:"));
}

void TDrillPanelViews::PaintBoxDictPaint() {
  if (!paintBoxDict_) return;
  vcl::TCanvas& target = paintBoxDict_->Canvas();
  target.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  target.FillRect(vcl::TRect{0, 0, paintBoxDict_->width(), paintBoxDict_->height()});
  vizu::TPaintBoxPane pane(*paintBoxDict_);
  vizu::TPageCanvas& canvas = pane.Canvas();
  canvas.Font = vizu::TPageFont{"SimSun", vizu::StudyState().TextFontHeight, 0, vizu::kPageBlack, 134};
  canvas.BrushClear = true;
  // DictScroll is 0 at the top and negative further down, so there is something above only while
  // it is below 0.
  imageUp_->setVisible(DictScroll < 0);
  if (GistIndex >= 1) {
    // A line of the lesson's notes in Chinese instead of a dictionary entry.
    const rtl::TStringList& gists = vizu::PageViewState().LessonNotes;
    int32_t x = 0, y = DictScroll;
    // GistIndex is 1-based and the list 0-based. An index past the last note draws nothing, and y,
    // still 0 or less, leaves the down arrow hidden.
    if (GistIndex <= gists.Count()) vizu::DrawWrappedText(x, y, canvas, true, 0, gists[GistIndex - 1], pane);
    imageDown_->setVisible(y >= paintBoxDict_->height() - 10);
    return;
  }
  const vizu::TDictIndexEntry& entry = vizu::StudyRecordState().DictCurrentEntry;
  labelDict_->setStyleSheet(QStringLiteral("color: #df2f2f"));
  labelDict_->setText(Q(entry.WordText()));
  const vizu::TDictDrawn drawn =
      vizu::DrawDictText(canvas, pane, entry, DictScroll, vizu::ProgramState().AppRootPath + "Dict.lib");
  // If the dictionary file did not open there is no text to show, so the whole pop-up closes
  // rather than stand empty.
  if (!drawn.Opened) {
    panelDict_->hide();
    return;
  }
  imageDown_->setVisible(drawn.MoreBelow);
}

void TDrillPanelViews::ImageDownClick() {
  // One step is the box's height less 20, so some text stays in view: 198 high moves by 178, from
  // 0 to -178 to -356. No end is checked here; the paint hides the arrow when nothing more lies
  // below.
  DictScroll -= paintBoxDict_->height() - 20;
  paintBoxDict_->update();
}

void TDrillPanelViews::ImageUpClick() {
  // Undoes one step of the down arrow and stops at 0, so the text cannot slide below the top of
  // the box.
  DictScroll = std::min(DictScroll + paintBoxDict_->height() - 20, 0);
  paintBoxDict_->update();
}

void TDrillPanelViews::ListBoxDictClick(int index) {
  vizu::TStudyRecordState& record = vizu::StudyRecordState();
  // currentRow is -1 when no row is current, and rows past the hits or past ten have no entry
  // behind them.
  if (index < 0 || index >= std::min<int32_t>(record.DictHitCount, 10)) return;
  // A reference into the shared study record: the chosen hit is copied over the current entry,
  // which is what PaintBoxDictPaint reads. GistIndex is already 0, set by ShowDictionaryWord
  // before the list came up.
  vizu::TDictIndexEntry& entry = record.DictCurrentEntry;
  entry = record.DictHits[static_cast<size_t>(index)];
  // The length is held to 30 before the paint reads the word through it; a stored 45 becomes 30.
  entry.WordLength = std::min<uint8_t>(entry.WordLength, 30);
  DisplayExplain(false);
}

}  // namespace bookpane

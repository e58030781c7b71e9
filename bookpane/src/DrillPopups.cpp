// What the pointer does beside the drills' buttons: panel 6's right click that looks
// a word of the role play up, and the hover lights of the book list's buttons.
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>

#include "Book.h"
#include "DrillControls.h"
#include "DrillPanelViews.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "foundation/VekButton.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace bookpane {

namespace {

const char* const kBookListButtons[] = {"VekButton_TypeList", "VekButton_Start",    "VekButton_MyBook",
                                        "VekButton_MyFavorite", "VekButton_MyLatest", "VekButton_MyWordList",
                                        "VekButton_Download", "Vek_Net1_M",         "VekButton_Neta",
                                        "VekButton_Netb",     "VekButton_Netc",     "VekButton_Netd"};

// The pointer moving over the book list's screen: the control under it, if any.
class TBackgroundMoves : public QObject {
 public:
  TBackgroundMoves(QWidget* screen, std::function<void(QWidget*)> moved)
      : QObject(screen), screen_(screen), moved_(std::move(moved)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == screen_ && event->type() == QEvent::MouseMove)
      moved_(screen_->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* screen_;
  std::function<void(QWidget*)> moved_;
};

}  // namespace

void TDrillControls::BuildBookListLights() {
  TPaneChrome& chrome = book_.Chrome();
  for (const char* name : kBookListButtons)
    if (vizu::TVekButton* b = chrome.Find<vizu::TVekButton>(name))
      b->OnMouseMove = [this, b](QObject*, Qt::KeyboardModifiers, int, int) {
        book_.Enter([&] { ImgBackG_MainMouseMove(b); });
      };
  if (QWidget* main = chrome.Find("Panel_Main")) {
    main->setMouseTracking(true);
    main->installEventFilter(
        new TBackgroundMoves(main, [this](QWidget* under) { book_.Enter([&] { ImgBackG_MainMouseMove(under); }); }));
  }
}

void TDrillControls::PbEnglish_6MouseDown(bool rightButton, int x, int y) {
  TPaneChrome& chrome = book_.Chrome();
  auto* box = chrome.Find<vcl::TPaintBox>("PbEnglish_6");
  auto* dict = chrome.Find<QWidget>("PanelDict");
  std::string word;
  int32_t note = 0;
  // The word is looked for in the English column laid out in this box, not in another
  // panel's layout of it.
  if (rightButton && box && dict && vizu::PageViewState().TextPanes[0] == RoleEnglishPane()) {
    const int32_t at = y + vizu::StudyState().LayerScrollY[0];
    vizu::GetWordAtPoint(x, at, word);
    note = vizu::GetTextItemLinkAtPoint(x, at, 1);
  }
  if (word.empty()) {
    // As a press on the panel's background: the pop-ups and the upload table close.
    book_.ImgBackG_1MouseDown();
    return;
  }
  // Beside the click, but never past the pane's right edge.
  QWidget* form = box->window();
  QPoint at = box->mapTo(form, QPoint(x + 8, y + 8));
  at.setX(std::min(at.x(), form->width() - dict->width()));
  dict->move(dict->parentWidget()->mapFrom(form, at));
  // A word the author glossed shows the gist the lesson gives it, not the dictionary's.
  if (note >= 1)
    book_.DrillViews().ShowGist(note, word);
  else
    book_.DrillViews().ShowDictionaryWord(word);
}

void TDrillControls::ImgBackG_MainMouseMove(QWidget* under) {
  for (const char* name : kBookListButtons)
    if (vizu::TVekButton* b = book_.Chrome().Find<vizu::TVekButton>(name)) b->SetActiveLight(b != under);
}

}  // namespace bookpane

// The study panels' backgrounds. Panel 1 holds the one picture the skin gives; a
// panel that opens borrows it for as long as it stays open, and leaving a panel gives
// the borrowed copies back, so only the panel on show holds more than panel 1's.
#include <QEvent>
#include <QWidget>

#include "PaneChrome.h"
#include "foundation/SkinPictures.h"
#include "vcl/Controls.h"

namespace bookpane {

namespace {

// Panels 2 to 8 have a background of their own; the word panel's is Image_WordBack.
constexpr int kFirstBorrower = 2, kLastBorrower = 8;

QString BackgroundName(int panel) {
  return panel == 11 ? QStringLiteral("Image_WordBack") : QStringLiteral("ImgBackG_%1").arg(panel);
}

// A background lies under everything else on its panel, as large as the panel.
void Fit(vcl::TImage* image) {
  image->setGeometry(image->parentWidget()->rect());
  image->lower();
}

// Fits a background again as its panel grows or takes new controls. A hidden panel
// hears of its size only once it shows, so a copy is fitted as it is made too.
class TFillPanel : public QObject {
 public:
  TFillPanel(QWidget* panel, vcl::TImage* image) : QObject(image), panel_(panel), image_(image) {
    panel->installEventFilter(this);
    Fit(image_);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == panel_ && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) Fit(image_);
    return false;
  }

 private:
  QWidget* panel_;
  vcl::TImage* image_;
};

}  // namespace

void TPaneChrome::BuildPanelBackgrounds() {
  auto make = [this](const char* panelName, int panel) {
    QWidget* p = Find(panelName);
    if (!p) return static_cast<vcl::TImage*>(nullptr);
    auto* image = new vcl::TImage(p);
    image->setObjectName(BackgroundName(panel));
    image->SetStretch(true);
    // A press goes through to the panel, whose press closes the pop-ups.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    new TFillPanel(p, image);
    return image;
  };
  if (vcl::TImage* first = make("Panel_1", 1)) first->LoadPicture(vizu::ImagesFolder() + "frame/panel_back.png");
  for (int n = kFirstBorrower; n <= kLastBorrower; ++n)
    make(QStringLiteral("Panel_%1").arg(n).toLatin1().constData(), n);
  make("Panel_Word", 11);
}

void TPaneChrome::CopyPanelBackground(int panel) {
  if (panel != 11 && (panel < kFirstBorrower || panel > kLastBorrower)) return;
  auto* first = Find<vcl::TImage>("ImgBackG_1");
  auto* own = Find<vcl::TImage>(BackgroundName(panel).toLatin1().constData());
  if (!first || !own) return;
  own->SetPicture(first->Picture());
  Fit(own);
}

void TPaneChrome::ReleasePanelBackgrounds() {
  for (int n = kFirstBorrower; n <= kLastBorrower; ++n)
    if (auto* own = Find<vcl::TImage>(BackgroundName(n).toLatin1().constData())) own->SetPicture(vcl::TPicture());
}

}  // namespace bookpane

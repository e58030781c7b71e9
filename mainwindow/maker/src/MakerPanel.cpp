/*
 * Puts the courseware maker's frame into its panel and passes the maker's requests on to the
 * window. While the panel object lives, a TMakerHost is the installed authoring host; its notices
 * go straight to IMakerWindow, and a publish click goes through TMakerPanel to the frame.
 */
#include "mainwindow/MakerPanel.h"

#include <QVBoxLayout>

#include "authoring/AuthoringHost.h"
#include "authoring_ui/MakerFrame.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

class TMakerHost : public IAuthoringHost {
 public:
  TMakerHost(TMakerPanel& maker, IMakerWindow& window)
      : maker_(maker), window_(window), previous_(rtl::TInstalled<IAuthoringHost>::Install(this)) {}
  // Puts back the host that was installed before, so hosts that overlap have to be destroyed in
  // reverse order.
  ~TMakerHost() override { rtl::TInstalled<IAuthoringHost>::Install(previous_); }
  void MakerNotify(int kind, const std::string& text) override { window_.OpenMakerPackage(kind, text); }
  void AddMemoLine(const std::string& line) override { window_.AddDebugLine(line); }
  void MakerPublishClick(const std::function<void()>&) override { maker_.Frame_MivoMaker1UpHandButtonClick(); }

 private:
  TMakerPanel& maker_;
  IMakerWindow& window_;
  IAuthoringHost* previous_;
};

}  // namespace

// The host is installed before the frame is created. It only stores the reference to this panel,
// whose Frame_MivoMaker1 is still null then.
TMakerPanel::TMakerPanel(QWidget& Panel_Maker, IMakerWindow& window)
    : window_(window), makerHost_(std::make_shared<TMakerHost>(*this, window)) {
  auto* layout = new QVBoxLayout(&Panel_Maker);
  layout->setContentsMargins(0, 0, 0, 0);
  Frame_MivoMaker1 = new TFrame_MivoMaker(&Panel_Maker);
  layout->addWidget(Frame_MivoMaker1);
  // The page shows once the maker is entered; entering it with the page hidden
  // starts a new courseware.
  Frame_MivoMaker1->PaintBox_Maker->hide();
}

TMakerPanel::~TMakerPanel() = default;

void TMakerPanel::NewCourseware() { Frame_MivoMaker1->NewCourseware(); }

void TMakerPanel::Frame_MivoMaker1UpHandButtonClick() {
  Frame_MivoMaker1->UpHandButtonClick();
  if (Frame_MivoMaker1->UpHandTag == 1) {
    // Cleared before the window is called, so a click arriving during that call does not find the
    // old publication.
    Frame_MivoMaker1->UpHandTag = 0;
    // The staff member sees the published courseware in the account's list.
    window_.ShowPublishedCourseware();
  }
  Frame_MivoMaker1->UpHandTag = 0;
}

}  // namespace vizu

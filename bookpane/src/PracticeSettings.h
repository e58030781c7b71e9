#pragma once
// The pane's practice settings: the roles of a dialogue the learner speaks, the noise
// mixed into the book audio (more fetched from the product's noise list) and the two
// recording thresholds. The choosers are panels the pane lays over itself on Panel1,
// over a dimmed picture of the pane, and waits on in a local message loop, so the
// caller gets the answer as a result; the loop also ends when the pane closes.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PaneDownload.h"
#include "rtl/StringList.h"

class QLabel;
class QListWidget;
class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
class TVekScrollbar;
struct TWavChartState;
}  // namespace vizu

namespace bookpane {

class TBook;

class TPracticeSettings final : public QObject {
 public:
  // overlay: the pane's Panel1, which covers the whole pane.
  TPracticeSettings(TBook& book, QWidget* overlay);
  ~TPracticeSettings() override;

  rtl::TStringList NoiseList;      // "[name]file" of each installed noise
  rtl::TStringList NoiseDownList;  // "[name]url" of each noise the service offers
  int32_t SelectedRoles = 0;       // bit r - 1 for role r
  std::vector<uint8_t> RoleNumbers;  // the role of each entry of the role list
  int32_t StartLimit = 0, EndLimit = 0;
  int32_t SavedStartLimit = 0, SavedEndLimit = 0;  // the end one in steps of 100 ms
  uint8_t ThresholdIdle = 1;

  // The noise chooser; the choice goes to the player, NoiseFile stays empty.
  void ShowNoisePanel(std::string& NoiseFile);
  // The role chooser: the roles ticked; 0 when the lesson has none.
  int32_t ShowRolePanel();
  // The thresholds panel, from the thresholds last accepted.
  void ShowDoorPanel();

  void FACT_Vek_Act_OkClick();
  void FACT_VekButton_NoiseClick();
  void FACT_VekButton_TestClick();
  void FACT_VekButton_moreClick();
  void FACT_VekDownloadClick();
  void FACT_VekCancelClick();
  void NoiseListDowned(bool Success, const std::string& Body);
  void NoiseFileDowned(bool Success, const std::string& Tag);
  // The noise list or a noise is on its way (on its own thread).
  bool NoiseComing() const { return noise_.Running(); }
  void Door_VekScrollbar1Change();
  void Door_VekScrollbar2Change();
  void Door_VekDefaultClick();
  void Door_Vek_TestClick();
  void Door_VekOkClick();
  void Door_VekCancelClick();
  void PaintBox_FullBackPaint();

  std::string NoiseFolder() const;
  QWidget* Panel(const char* name) const;
  QListWidget* List(const char* name) const;
  vizu::TVekButton* Button(const char* name) const;
  vizu::TVekScrollbar* DoorBar(int n) const;
  // The chart of Panel_Door (Door_WavChart1_2).
  vizu::TWavChartState& DoorChart();
  std::string DoorLabel(int n) const;  // GBK

 private:
  struct TWidgets;
  // Lays the overlay over the pane with panel in front and waits until panel hides or
  // the pane closes.
  void RunOverlay(QWidget* panel);
  std::string SelectedNoiseFile() const;
  void StopForDialog();

  TBook& book_;
  std::unique_ptr<TWidgets> w_;
  TPaneDownload noise_;
};

}  // namespace bookpane

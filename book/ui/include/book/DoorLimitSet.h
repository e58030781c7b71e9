#pragma once
// The recording threshold dialog: the voice energy that starts a take and the
// silence that ends it, tried out with a trial take drawn live on its chart, stored
// in the user settings when closed with OK.
#include <QDialog>
#include <memory>

#include "book/WavChart.h"

class QLabel;
class QPushButton;

namespace vcl {
class TImage;
}

namespace vizu {

class TVekButton;
class TVekImageButton;
class TVekScrollbar;
class TWavChartBox;
class TChartImage;
class TChartImageControl;

class TSetDoorLimitDlg : public QDialog {
 public:
  explicit TSetDoorLimitDlg(QWidget* parent = nullptr);
  ~TSetDoorLimitDlg() override;

  static constexpr int kDefaultStart = 500, kDefaultEnd = 1000;

  TVekScrollbar* VekScrollbar1;  // start threshold, 1..10000
  TVekScrollbar* VekScrollbar2;  // end silence in ms, 100..10000
  QLabel* LabelStartDoorLimit;
  QLabel* LabelEndDoorLimit;
  QLabel* LabelPrompt;
  TVekImageButton* Vek_Test;  // on while a trial take runs
  TVekButton* VekOk;
  TVekButton* VekDefault;
  TVekButton* VekCancel;
  TVekButton* Vek_close;
  TVekButton* VekClose;    // hidden
  TVekButton* Vek_mini_8;  // hidden
  QPushButton* OKBtn;      // hidden; the image buttons click these
  QPushButton* CancelBtn;
  TWavChartBox* WavChart1_2;
  vcl::TImage* ImgZoomIn1N_2;
  vcl::TImage* ImgZoomOut1N_2;
  vcl::TImage* ImgZoomReset1N_2;
  vcl::TImage* ImgZoomIn1D_2;
  vcl::TImage* ImgZoomOut1D_2;
  vcl::TImage* ImgZoomReset1D_2;
  vcl::TImage* ImgZoomIn1U_2;
  vcl::TImage* ImgZoomOut1U_2;
  vcl::TImage* ImgZoomReset1U_2;

  int32_t StartValue = 0;  // the energy being edited
  int32_t EndValue = 0;    // the silence being edited, in ms
  uint8_t TestIdle = 1;    // no trial take runs

  void FormActivate();
  void VekScrollbar1Change();
  void VekScrollbar2Change();
  void ButtonTestClick();
  void ButtonDefaultClick();
  void ImgOkClick();
  void ImgCancelClick();
  void ZoomClick(TChartImage* image);
  void FormClose(bool ok);
  void Vek_mini_8Click();

 protected:
  void showEvent(QShowEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void done(int r) override;

 private:
  std::vector<std::unique_ptr<TChartImageControl>> zoomImages_;
  // The learner chart controller as it was: the dialog lends it its own chart.
  TWavChartState savedLearnerChart_{};
  bool chartLent_ = false;
  bool closed_ = false;
};

}  // namespace vizu

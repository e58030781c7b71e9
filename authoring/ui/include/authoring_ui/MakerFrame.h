#pragma once
// The courseware maker on screen (library vizu_authoring_ui): the tool bar, the page
// of text boxes and pictures, the one-pixel memo that takes typed text, and the audio
// panel, all over the maker's document (authoring/MivoMaker.h). Text is measured and
// drawn through the page canvas, the audio view is the book's wave chart, file
// choices go through the modal dialogs of vcl, and the main window is reached only
// through the authoring host.
#include <QCursor>
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "authoring/MivoMaker.h"
#include "book/PagePanes.h"

class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QToolButton;

namespace vcl {
class TPaintBox;
}

namespace vizu {

class TVekScrollbar;
class TWavChartBox;

// The cover of a published lesson: the page's top, at most 4/3 of its width high,
// drawn into 180 x 240.
QImage MakeCoverPicture(const QImage& page);

class TFrame_MivoMaker : public QWidget {
 public:
  // player: the playback to use; the voice engine's book player when null.
  explicit TFrame_MivoMaker(QWidget* parent = nullptr, IMakerPlayer* player = nullptr);
  ~TFrame_MivoMaker() override;

  TMivoMaker& Maker() { return *maker_; }

  QToolButton *ToolButton1 = nullptr, *OpenButton = nullptr, *SaveButton = nullptr, *UpHandButton = nullptr,
              *ToolButton_Display = nullptr, *ToolButton_Sep_Text = nullptr, *ToolButton_Open_WavChat = nullptr,
              *ToolButton13 = nullptr, *ToolButton14 = nullptr, *ToolButton_Openwave = nullptr,
              *ToolButton_Wav_Sep = nullptr, *ToolButton_Play = nullptr, *ToolButton_Stop = nullptr,
              *ToolButton6 = nullptr, *ToolButton_ZoomIn = nullptr, *ToolButton_ZoomOut = nullptr;
  QSpinBox* FontSize = nullptr;
  vcl::TPaintBox *PaintBox_L = nullptr, *PaintBox_Maker = nullptr, *PaintBox_R = nullptr;
  // Skinned like the window's own bars: the window fits its track to the maker panel.
  TVekScrollbar* ScrollBar_Maker = nullptr;
  QWidget* Panel_Edit_Temp = nullptr;
  QPlainTextEdit* Memo_Temp = nullptr;
  QWidget* Panel_Wav = nullptr;
  vcl::TPaintBox* PaintBox_WavChart_Top = nullptr;
  TWavChartBox* PaintBox_WavChart = nullptr;
  // How far an import has come; shown only while one runs.
  QProgressBar* ProgressBar_Import = nullptr;

  void NewCourseware();
  void ShowMaker();
  bool OpenBookFile(const std::string& path, bool startNewOnFailure);
  bool SaveBookFile(const std::string& path);

  void ToolButton1Click();
  void OpenButtonClick();
  void SaveButtonClick();
  void ToolButton_DisplayClick();
  void ToolButton_Sep_TextMouseUp();
  void ToolButton_Open_WavChatClick();
  void ToolButton13Click();
  void ToolButton14Click();
  void ToolButton_OpenwaveClick();
  void ToolButton_Wav_SepClick();
  void ToolButton_PlayClick();
  void ToolButton_StopClick();
  void ToolButton6Click();
  void FontSizeChange();
  // Publishing: UpHandTag is 1 after the courseware was registered, else 0.
  void UpHandButtonClick();
  int UpHandTag = 0;
  // The page as its picture 1 is saved: every item drawn on white, 550 wide.
  QImage PagePicture();

  // Renders the whole frame as it shows now.
  QImage Snapshot();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintBox_MakerPaint();
  // Pictures and texts of the page from page y `top`; returns the lowest item bottom.
  int32_t DrawItems(QPainter& painter, TPageCanvas& canvas, int32_t top, bool editing);
  void PaintWave();
  void BuildWaveSeries();  // the columns and the series for the view's width now
  void Changed();  // the page and the audio view repaint
  // While audio is imported, the tools that play, time, cut or save it rest.
  void ShowImporting(bool importing);
  std::string ChooseFile(const QString& filter, bool save, const std::string& name = std::string());
  int32_t ScrollTop() const;
  int32_t PairAt(int x) const;  // the envelope pair under chart column x
  void CentreViewAt(int x);     // the overview bar's column x
  QCursor PageCursor(TMivoMaker::TPagePointer pointer) const;
  void LoadSplitMarker();

  std::unique_ptr<TQtPageCanvas> canvas_;
  std::unique_ptr<IMakerPlayer> ownPlayer_;
  std::unique_ptr<TMivoMaker> maker_;
  bool selecting_ = false;
  bool overviewDragging_ = false;
  std::vector<TMivoMaker::TWaveColumn> columns_;  // the audio view's columns as last drawn
  QCursor splitCursor_{Qt::CrossCursor};
  QImage splitMarker_;  // see-through where the picture's top-left colour is
};

}  // namespace vizu

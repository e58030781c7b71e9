#pragma once
// The widgets of the ordering panel (panel 5), the word panel and the dictionary
// pop-up on the pane's lesson sheet: each event runs as an entry into the pane,
// hands its input to the drill, and puts what the drill then shows on screen.
#include <QObject>
#include <QPointer>
#include <vector>
#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace audio {
class TMp3Player;
}
namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl
namespace vizu {
class TVekButton;
}

namespace bookpane {

class TBook;

class TDrillPanelViews final : public QObject {
 public:
  explicit TDrillPanelViews(TBook& book);
  ~TDrillPanelViews() override;

  // The mode buttons' handlers: the panel comes to the front.
  void Image_5HClick();
  void VekButton_11_TClick();
  // Puts what the drill holds on the panels' widgets.
  void Sync();

  // ---- the dictionary pop-up ----
  // Looks word up and shows its entry, or the near words when it is not there.
  void ShowDictionaryWord(const std::string& word);
  // Shows line `line` of the lesson's gists, from the top, under the word it belongs to.
  void ShowGist(int32_t line, const std::string& word);
  // Candidates: the near words; otherwise the entry of slot 0 from the top.
  void DisplayExplain(bool showCandidates);
  void PaintBoxDictPaint();
  void ListBoxDictClick(int index);
  void ImageUpClick();
  void ImageDownClick();
  int32_t DictScroll = 0;
  int32_t GistIndex = 0;

 private:
  void Build();
  void PbDisplay_5Paint();
  void PaintBox_WordPaint();
  void LayOutWordPanel();
  void LayOutPanel5Buttons();
  bool eventFilter(QObject* watched, QEvent* event) override;
  template <class Fn>
  void Run(Fn&& fn);

  TBook& book_;
  QPointer<QWidget> panel5_, panelWord_, panelDict_;
  std::vector<QPointer<vizu::TVekButton>> buttons5_;  // ordering's row, in its order
  QPointer<vcl::TPaintBox> pbDisplay5_, right5_, paintBoxWord_, paintBoxDict_;
  QPointer<QLabel> lblHint5_, lblWord5_, labelDict_;
  QPointer<QLineEdit> editFillWord_;
  QPointer<QComboBox> comboRange_, comboOrder_, comboTimer_;
  QPointer<QListWidget> listBoxDict_;
  QPointer<vcl::TImage> imageUp_, imageDown_;
  QPointer<vcl::TImage> imageWordFalse_, imageWordTrue_, imageWordSelect_;
  // The pane's MP3 player: words and the bell.
  std::unique_ptr<audio::TMp3Player> mp3_;
};

}  // namespace bookpane

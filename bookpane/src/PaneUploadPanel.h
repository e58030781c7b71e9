#pragma once
// The drills' upload table: the open lesson's three whole-lesson recordings (role play,
// whole-text reading, recitation; a song's singing along and karaoke) with their state,
// a listen and an upload cell each. Listening and sending compose the row's takes into
// one MP3 with the book audio between them; the upload goes through the pane's
// one-at-a-time uploads (TPaneUploads).
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <string>

class QLabel;
class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
}

namespace bookpane {

class TBook;
class TPaneUploads;

class TPaneUploadPanel final : public QObject {
 public:
  // The panel lies hidden in parent (the pane's window).
  TPaneUploadPanel(TBook& book, TPaneUploads& uploads, QWidget* parent);
  ~TPaneUploadPanel() override;
  TPaneUploadPanel(const TPaneUploadPanel&) = delete;
  TPaneUploadPanel& operator=(const TPaneUploadPanel&) = delete;

  // Whether row (1..3) can be listened to and sent.
  bool IsRecordingReady(int Row) const;
  // Brings the panel up in front, centred over the pane, with no row chosen.
  void Show();
  // The whole-lesson drill panels under root (6 to 8) end their row of run buttons
  // with one that leaves the drill for this table; a press on the background of a
  // study panel closes the pop-ups and this table (TBook::ImgBackG_1MouseDown).
  void JoinDrillPanels(QWidget& root);

  void DrawGrid_UploadDrawCell();
  void DrawGrid_UploadSelectCell(int Col, int Row);
  void DrawGrid_UploadMouseMove(int X, int Y);
  void VekButton_UploadTestClick();
  void VekButton_UploadOKClick();
  void VekButton_UploadexitClick();
  void Label_ViewUploadClick();

  QWidget* Panel_Upload() const;
  vcl::TPaintBox* DrawGrid_Upload() const;
  QLabel* Label_Upload() const;
  QLabel* Label_Uploadleft() const;
  // The MP3 listened to and sent: temp\temp.mp3 of the pane's folder.
  std::string Mp3File() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Composes row's takes into Mp3File; false (no file left) when it could not be
  // written whole. The MP3 player is stopped first, its input closed when asked.
  bool Compose(int Row, bool closeInput);

  TBook& book_;
  TPaneUploads& uploads_;
  QPointer<QWidget> panel_;
  QPointer<vcl::TPaintBox> grid_;
  QPointer<vizu::TVekButton> test_, ok_, cancel_, exit_, temp2_;
  QPointer<QLabel> upload_, uploadLeft_, viewUpload_;
};

}  // namespace bookpane

#pragma once
// The runs through a whole text: role play (mode 6), whole-text follow-reading (mode 7)
// and recitation (mode 8). Each run goes sentence by sentence through the lesson; the
// message hub ends each sentence, the run's next sentence and its end are these
// modes', as are the handlers that start, compare, replay and stop the runs, follow
// the text and pick the sentence a click chose.
//
// Owns: the three modes' panes, run buttons, language switches, learner charts, the
// followers Timer3 (role play) and Timer7 (follow-reading), their handlers and the
// sentence a pick or a homework answer records.
// Needs: the modes' panels and tabs, which are the window's; the study page through
// IStudyPage; of the window through IWholeTextWindow what the operation bar, the
// homework, the continuous play, the dictionary and the uploads own; the lesson, the study state and the player
// through their owners.
#include <Qt>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Timer.h"

class QLabel;
class QObject;
class QWidget;

namespace rtl {
class TStringList;
}  // namespace rtl

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class IStudyPage;
class TForm3;
class TVekButton;
class TVekImageButton;
class TWavChartBox;

// What the runs need of the window beyond the study page.
class IWholeTextWindow {
 public:
  virtual ~IWholeTextWindow() = default;
  // The operation bar again, once a run has started or ended.
  virtual void RefreshOperationBar() = 0;
  // A run the homework read aloud has ended: its take buttons as before it.
  virtual void HomeworkRunEnded() = 0;
  virtual void AddDebugLine(const std::string& line) = 0;
  // Continuous play's follower of the play position; a recitation over the music
  // follows the text with it.
  virtual rtl::TTimer& MusicFollowTimer() = 0;
  // The ring tone before the learner's turn.
  virtual void RingBeforeTurn() = 0;
  // The right column's mode pop-ups closed.
  virtual void HideModePopups() = 0;
  // The dictionary's entry for word by (X, Y) of box; an empty word closes the side
  // panels and the upload panel instead.
  virtual void LookUpWord(const std::string& word, QWidget& box, int X, int Y) = 0;
  // The upload button of a run of mode 6, 7 or 8, last on the mode's row; null until
  // the uploads are made.
  virtual TVekButton* UploadButton(int mode) = 0;
};

class TWholeTextModes {
 public:
  // What the window holds of mode 6, 7 or 8: its panel, its tabs (the second one
  // of a music lesson; none for role play) and its picture tab.
  struct TModePage {
    QWidget* Panel = nullptr;
    TVekButton* Tab = nullptr;
    TVekButton* MusicTab = nullptr;
    TVekImageButton* ImageTab = nullptr;
  };
  // pages[0] is mode 6's, [1] mode 7's, [2] mode 8's.
  TWholeTextModes(IStudyPage& page, IWholeTextWindow& window, const std::array<TModePage, 3>& pages);
  ~TWholeTextModes();
  TWholeTextModes(const TWholeTextModes&) = delete;
  TWholeTextModes& operator=(const TWholeTextModes&) = delete;

  rtl::TTimer Timer3;  // 50 ms: role play's follower of the dialogue
  rtl::TTimer Timer7;  // 50 ms: follow-reading's follower of the play position

  // ---- role play (mode 6) ----
  QLabel* LblAct_6 = nullptr;  // the roles chosen; a click chooses again
  // The panes' viewport and the panel that holds them, as continuous play's; the line
  // between the two panes.
  QWidget* Panel_6_ = nullptr;
  QWidget* Panel_6__ = nullptr;
  vcl::TImage* ImgScbSep_6 = nullptr;
  vcl::TPaintBox* PbEnglish_6 = nullptr;
  vcl::TPaintBox* PbChinese_6 = nullptr;
  TVekButton* Vek_Start_6 = nullptr;
  TVekButton* Vek_Play_6 = nullptr;  // the dialogue with the learner's lines
  TVekButton* Vek_Stop_6 = nullptr;
  TVekButton* Vek_Reclead_6 = nullptr;
  TVekButton* Vek_Delete_6 = nullptr;
  TVekButton* Vek_English_6 = nullptr;
  TVekButton* Vek_Chinese_6 = nullptr;

  void Image_6HClick();
  void ImgChooseAct_6Click();
  void ImgStart_6Click();
  void ImgPlay_6Click();
  void ImgStop_6Click();
  void ImgRecordLead_6Click();
  void ImgDeletWav_6Click();
  void ImgChinese_6Click();
  void ImgEnglish_6Click();
  void PbEnglish_6Paint();
  void PbChinese_6Paint();
  void PbEnglish_6MouseDown(Qt::MouseButton Button, int X, int Y);
  // The 50 ms follower of the dialogue: it stops the book where a chosen role speaks.
  void Timer3Timer();
  // "选择角色: A, C" (GBK): the roles of mask by letter, or by name on pages; "未选择角色" for none.
  static std::string RoleLabelText(int32_t mask, const rtl::TStringList& names, bool byName);
  void LayoutRolePlayPanel(int width, int height);
  void ArrangeRolePanes();

  // ---- whole-text follow-reading (mode 7) and recitation (mode 8) ----
  // Each text box lies in an inner panel the layout centres or moves sideways in the
  // text's viewport.
  QWidget* Panel_7_ = nullptr;
  QWidget* Panel_7__ = nullptr;
  vcl::TPaintBox* PBDisplay_7 = nullptr;
  TVekButton* Vek_RecLead_7 = nullptr;
  TVekButton* Vek_SongLead_7 = nullptr;
  TVekButton* Vek_SongMusic_7 = nullptr;
  TVekButton* ImgEnglish_7 = nullptr;
  TVekButton* ImgChinese_7 = nullptr;
  TWavChartBox* WavChart_7 = nullptr;
  TVekButton* Vek_Start_7 = nullptr;
  TVekButton* Vek_Compare_7 = nullptr;
  TVekButton* Vek_Play_7 = nullptr;
  TVekButton* Vek_Stop_7 = nullptr;
  QWidget* Panel_8_ = nullptr;
  QWidget* Panel_8__ = nullptr;
  vcl::TPaintBox* PbDisplay_8 = nullptr;
  QWidget* PnlWavChart_8 = nullptr;
  TVekButton* Vek_Compare_8 = nullptr;
  TVekButton* ImgEnglish_8 = nullptr;
  TVekButton* ImgChinese_8 = nullptr;
  TWavChartBox* WavChart_8 = nullptr;
  TVekButton* Vek_Start_8 = nullptr;
  TVekButton* Vek_Play_8 = nullptr;
  TVekButton* Vek_Stop_8 = nullptr;
  // Where the music stood (book-audio bytes) when the recitation over it began.
  int32_t ReciteMusicAtTake = 0;
  // The sentence a pick chose, and the recorder segment its take goes to.
  int32_t DrillSentenceNo = 0;
  int32_t WholeTextSegment = 0;

  void Image_7HClick();
  void ImgStart_7Click();
  void ImgCompare_7Click();
  void ImgPlayUserWav_7Click();
  void ImgStop_7Click();
  void ImgRecordLeadN_7Click(QObject* Sender);
  void ImgEnglish_7Click();
  void ImgChinese_7Click();
  void PBDisplay_7Paint();
  void PBDisplay_7MouseDown(Qt::MouseButton button, int X, int Y);
  void Timer7Timer();
  void Image_8HClick();
  void ImgStart_8Click();
  void ImgCompare_8Click();
  void ImgPlayUserWav_8Click();
  void ImgStop_8Click();
  void ImgEnglish_8Click();
  void ImgChinese_8Click();
  void PbDisplay_8Paint();
  void PbDisplay_8MouseDown(Qt::MouseButton button, int X, int Y);
  // The mode's pane lays out the lesson's text and takes the shared scroll bar.
  void ArrangeWholeTextPane(int mode);
  // The voice form's score of a recitation chunk.
  void VoiceScoreDone8(TForm3* Sender);
  // The hub's steps of a recitation over the music: where its take began, and at its
  // end each sentence's part of the take mixed with its part of the music.
  void NoteReciteTakeStart();
  void EndRecitationOverMusic();
  // The next sentence of a run (modes 7 and 8): its model played, or the learner's
  // recording of it; in recitation's reading form its sentence record's audio, silent
  // for the learner to say. Past the last one the run ends.
  void NextReadingSentence(bool playRecording, bool recitationReading = false);
  void EndRun(bool recitationReading);
  // Starts the take of sentence DrillSentenceNo in mode 7 or 8, into its slot of the mode.
  void RecordWholeTextSentence(int mode);
  // The whole-text pick's shared part: the sentence from the click, DrillSentenceNo
  // moved to the first with text and audio. False when there is none.
  bool PickWholeTextSentence(int X, int Y, int mode);
  // The same from sentence From on, without a click; WithAudio false takes a sentence
  // with text alone.
  bool SetUpWholeTextSentence(int32_t From, int mode, bool WithAudio);
  void LayoutWholeTextPanels(int width, int height);
  // A lesson with music sings and records over it: its chart goes, and the text takes its room.
  void ShowRecitationChart(bool shown);

  // ---- the three alike ----
  // The reading variant of mode 6, 7 or 8 switched, what ran stopped.
  void Vek_Reading_ModeClick(int mode);
  // The operation bar as each run shows it.
  void UpdateOpButtons6();
  void UpdateOpButtons7();
  void UpdateOpButtons8();
  // What ran of the mode stopped and the pane as it was entered.
  void ResetPane(int mode);

 private:
  void InitRolePlay();
  void InitWholeText();
  void ShowRoleLabel();
  void RefreshModeButtons(int mode);
  void EnterWholeText(int mode);
  // The learner's stop sends what was said since the last chunk; complete scores need not.
  void StopRecitation(bool scoreTheRest);
  // The first sentence from 1 whose study entry has English and audio (by its text
  // item, or by its sentence record); 0 none. Its slot and positions are loaded.
  int32_t LoadWholeTextSentence(int mode, bool bySentenceRecord);
  void SwitchWholeTextLanguage(int mode, bool english);
  void PaintWholeText(int mode);
  void MixRecitationWithMusic();
  struct TRoleViews;
  std::shared_ptr<TRoleViews> roleViews_;  // shared: made where it is known
  TRoleViews& RoleViews();
  struct TWholeTextViews;
  std::shared_ptr<TWholeTextViews> wholeTextViews_;
  TWholeTextViews& WholeTextViews();
  std::shared_ptr<void> readAlongScores_;  // the voice form's scores as the page view reads them

  IStudyPage& page_;
  IWholeTextWindow& window_;
  std::array<TModePage, 3> pages_;
};

}  // namespace vizu

#pragma once
// The role and noise selection window: in role play the learner ticks the roles of
// the lesson's dialogue he will speak; in listening practice he picks the background
// noise the player mixes into the book audio, tries it, and fetches more noises from
// the product's noise list service into the program's Noise folder.
#include <QDialog>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Streams.h"
#include "rtl/StringList.h"

class QLabel;
class QListWidget;

namespace vizu {

class THttpThread;
class TVekButton;

class TFormActor : public QDialog {
 public:
  explicit TFormActor(QWidget* parent = nullptr);
  ~TFormActor() override;

  QWidget* Panel_Act;
  QLabel* Label1;
  QListWidget* CheckListBox_Act;
  TVekButton* Vek_Act_Ok;
  QWidget* Panel_Noise;
  QLabel* Label2;
  QListWidget* ListBox_Noise;
  TVekButton* VekButton_Noise;
  TVekButton* VekButton_more;
  TVekButton* VekButton_Test;
  QWidget* Panel_NoiseDown;
  QLabel* Label3;
  QListWidget* ListBox_NoiseDown;
  TVekButton* VekDownload;
  TVekButton* VekCancel;

  uint8_t ActorMode = 1;  // 1 roles, 2 noise
  int32_t SelectedRoles = 0;
  std::vector<uint8_t> RoleTable;  // the role number of each line of CheckListBox_Act
  rtl::TStringList NoiseList;      // "[name]file" of each installed noise
  rtl::TStringList NoiseDownList;  // "[name]url" of each noise the service offers
  std::string NoiseFolder;         // the learner's files' "Noise/": the noises installed, and their list
  std::string ProgramNoiseFolder;  // AppRootPath + "Noise/": the noise the program came with
  std::string TitleText;

  void FormActivate();
  void Vek_Act_OkClick();
  void VekButton_NoiseClick();
  void VekButton_TestClick();
  void VekButton_moreClick();
  void NoiseListDone(THttpThread* Thread);
  void VekDownloadClick();
  void NoiseFileDone(THttpThread* Thread);
  void VekCancelClick();

  std::string NoiseListFile() const { return NoiseFolder + "NoiseList.mivo"; }

  void SetTitle(const std::string& gbk);

 private:
  // The file of the selected installed noise, when it is there; else empty.
  std::string SelectedNoiseFile() const;
  // The files of the downloads under way, by their noise list line.
  std::map<std::string, std::unique_ptr<rtl::TFileStream>> downloads_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The one window, made on first use.
TFormActor& FormActor();

// 0 when the open lesson has no roles; else the roles ticked, bit r - 1 for role r.
int32_t ShowRoleWindow();
void ShowNoiseWindow();

// An 11025 Hz 8-bit noise becomes 22050 Hz 16-bit, which the player mixes. True
// when the file (converted or not) is 22050 Hz or 16 bits.
bool ConvertNoiseWav(const std::string& FileName);

// The last path component of a URL as a plain file name; empty when it is none.
std::string NoiseFileNameOf(const std::string& url);

}  // namespace vizu

// Draws the e-book pane with a lesson open on one of its first two drill panels and
// saves the picture:
//
//   PaneDrillShot <book file> <output .png> panel1|followread|wholetext|upload|roleplay
//
// panel1: continuous play with both text columns, the second sentence clicked (in the
// highlight). followread: follow-reading of the second sentence, its first half heard
// (in blue). wholetext: whole-text reading opened from its mode button, the first
// sentence read along (in the highlight). upload: the upload table over whole-text
// reading, the whole text read along and one role line recorded. roleplay: role play
// with its row of buttons, the first word of its second sentence right-clicked into the
// dictionary pop-up. The pane works in a throw-away host
// folder without a sound card: the tool stands in for the player's position and the
// recorder's takes.
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "Book.h"
#include "Drill.h"
#include "DrillControls.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "PaneLogin.h"
#include "PaneShot.h"
#include "PaneUploadPanel.h"
#include "PracticeSettings.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/MachineIdentity.h"
#include "foundation/VekButton.h"
#include "study/StudyState.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: PaneDrillShot <book file> <output .png> panel1|followread|wholetext|upload|roleplay\n");
    return 2;
  }
  const std::string what = argv[3];
  return bookpane_tools::ShootPane(
      argc, argv, "PaneDrillShot",
      [&what](bookpane::TBook& book, const std::string& bookFile) {
        vizu::InitLessonDirectory();
        vizu::CreateStudyRecord(book.State().UserBase + ".EHR");
        if (!vizu::RegisterBookFile(bookFile)) return false;
        vizu::StudyState().CurLessonIndex = 1;
        if (!book.EnterCurBok(0)) return false;
        // The text laid out on panel 1, and every sentence studied once: each entry
        // names its first English and Chinese items.
        bookpane::TDrillPanels& panels = book.Panels();
        panels.Image_1HClick();
        const int32_t count = vizu::LessonState().BokInfos->GetLesson(1).SentenceCount;
        for (int32_t n = 1; n <= count && n <= vizu::kSentenceEntrySlots; ++n) {
          auto& e = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
          for (int layer : {1, 2})
            for (int32_t k = vizu::LayerItemCount(layer); k >= 1; --k)
              if (vizu::TextItem(layer, k)->Start == vizu::LessonSentence(n)->Start)
                (layer == 1 ? e.FirstItem1 : e.FirstItem2) = static_cast<int16_t>(k);
        }
        bookpane::TDrill& drill = book.Drill();
        const vizu::TSentenceRecord* second = vizu::LessonSentence(2);
        if (!second) return false;
        if (what == "upload") {
          bookpane::TPaneUser& u = book.Login().User;
          u.LoginUserName = "learner";
          u.LoginUserId = 1;
          u.LoginUserCode = vizu::GetCpuId();
          // Every reading slot holds a take, and the second sentence's role-play slot.
          const auto& entries = vizu::StudyRecordState().SentenceEntries;
          std::set<int32_t> takes{int32_t{entries[1].RoleSlot}};
          for (int32_t n = 1; n <= count && n <= vizu::kSentenceEntrySlots; ++n)
            takes.insert(int32_t{entries[static_cast<size_t>(n - 1)].ReadSlot});
          drill.Voice.RecordingExists = [takes](int32_t segment) { return takes.count(segment) > 0; };
          // Role play would wait for the learner's roles in its chooser first.
          book.Controls().Image_7HClick();
          book.ShowUploadPanel();
          return !book.UploadPanel().Panel_Upload()->isHidden();
        }
        if (what == "roleplay") {
          // The learner takes the lesson's first role on the chooser the mode button shows.
          QTimer::singleShot(0, [&book] {
            if (QListWidget* roles = book.Practice().List("FACT_CheckListBox_Act"); roles && roles->count() > 0)
              roles->item(0)->setCheckState(Qt::Checked);
            if (vizu::TVekButton* ok = book.Practice().Button("FACT_Vek_Act_Ok")) ok->Click();
          });
          book.Controls().Image_6HClick();
          // The program folder's dictionary, where the pane looks words up.
          const std::filesystem::path program = std::filesystem::path(bookFile).parent_path().parent_path();
          std::error_code ec;
          for (const char* name : {"Dict.idx", "Dict.lib"})
            std::filesystem::copy_file(program / name, vizu::ProgramState().AppRootPath + name,
                                       std::filesystem::copy_options::overwrite_existing, ec);
          // The layout the host's size gives, before the click is placed in it.
          book.Chrome().SetOperationPosition();
          // The first word of the second sentence's text.
          bool clicked = false;
          for (int32_t k = 1; k <= vizu::LayerItemCount(1) && !clicked; ++k)
            if (const vizu::TTextItem* it = vizu::TextItem(1, k);
                it->Start == second->Start && it->Tag < 128 && it->Text.size() > 3) {
              book.Controls().PbEnglish_6MouseDown(true, it->Left + 2, it->Top + 2 - vizu::StudyState().LayerScrollY[0]);
              clicked = true;
            }
          return vizu::StudyState().StudyMode == 6 && !book.Chrome().Find<QWidget>("PanelDict")->isHidden();
        }
        if (what == "followread") {
          panels.Image_2HClick();
          drill.FollowCursor = 1;
          drill.ImgStart_2Click(true);
          drill.Voice.GetPlayPosition = [second] { return second->Length / 2; };
          panels.Timer2Timer();
          panels.RefreshPanel2();
          return vizu::StudyState().StudyMode == 2 && drill.CurrentSentence == 2;
        }
        if (what == "wholetext") {
          book.Controls().Image_7HClick();
          drill.Switches.ShowEnglish = 1;
          drill.Switches.ShowChinese = 0;
          drill.Voice.PlayBookRange = nullptr;
          drill.ImgStart_7Click();
          drill.RefreshPanel(7);
          return vizu::StudyState().StudyMode == 7 && drill.Running == 1;
        }
        for (int32_t k = 1; k <= vizu::LayerItemCount(1); ++k)
          if (const vizu::TTextItem* it = vizu::TextItem(1, k); it->Start == second->Start) {
            panels.PbEnglish_1MouseDown(1, Qt::LeftButton, {}, it->Left + 2,
                                        it->Top + 2 - vizu::StudyState().LayerScrollY[0]);
            break;
          }
        return drill.ItemStart == second->Start;
      },
      [](bookpane::TBook& book) {
        book.Drill().SetTimer1(false);
        book.Drill().SetTimer2(false);
        book.Drill().SetTimer7(false);
        vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
      });
}

#pragma once
// The courseware maker on the window: the maker's frame fills the maker's panel, and
// what the maker asks of its host (a produced book opened, a tutorial hint, a staff
// line, a publication shown) reaches the window through IMakerWindow.
//
// Owns: the maker's frame and the authoring host it installs while it lives.
// Needs: the panel it fills and the window's answers below. The panel's place, its
// scroll bar's length and the navigation to it are the window's.
#include <memory>
#include <string>

class QWidget;

namespace vizu {

class TFrame_MivoMaker;

// What the maker needs of the window.
class IMakerWindow {
 public:
  virtual ~IMakerWindow() = default;
  // The maker's event: kind 1 opens the produced book file as a lesson, kinds 13 to 20
  // show tutorial hint `kind`.
  virtual void OpenMakerPackage(int Kind, const std::string& FileName) = 0;
  // A staff line in the debug memo.
  virtual void AddDebugLine(const std::string& line) = 0;
  // The account's courseware list, where a courseware just published shows.
  virtual void ShowPublishedCourseware() = 0;
};

class TMakerPanel {
 public:
  TMakerPanel(QWidget& Panel_Maker, IMakerWindow& window);
  ~TMakerPanel();
  TMakerPanel(const TMakerPanel&) = delete;
  TMakerPanel& operator=(const TMakerPanel&) = delete;

  TFrame_MivoMaker* Frame_MivoMaker1 = nullptr;  // fills Panel_Maker
  void NewCourseware();
  // The maker's publish button: after a publication the account's courseware page shows.
  void Frame_MivoMaker1UpHandButtonClick();

 private:
  IMakerWindow& window_;
  std::shared_ptr<void> makerHost_;  // the authoring host this part installed
};

}  // namespace vizu

#pragma once
// Hears the changes in one folder, so that what a look at the folder found can be
// kept without a look again: a look costs a walk of the path each time, where asking
// the watch costs one read that finds nothing.
#include <string>

namespace rtl {

// True when path names a file that has no other name: not a symbolic link, and no
// link to it in this folder or another. A watch on its folder hears every change to it
// made through a name.
bool FileHasOneName(const std::string& path);

class TFolderWatch {
 public:
  TFolderWatch() = default;
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;
  ~TFolderWatch();

  // Starts hearing folder (ending the watch before): an entry made, removed or renamed,
  // a file in it written or given new times or rights, the folder itself moved,
  // removed or unmounted. What is found in the folder after this returns true holds
  // while Quiet says so. False where changes could come unheard: a folder on a file
  // system shared over a network or served by a user program, or no watch to be had.
  bool Watch(const std::string& folder);
  // True while the folder watched has changed in none of those ways since Watch. The
  // first change heard ends the watch: this stays false until Watch again.
  bool Quiet();
  void Stop();
  // The folder as given to Watch, while the watch lasts.
  const std::string& Folder() const { return folder_; }

 private:
  int fd_ = -1;
  std::string folder_;
};

}  // namespace rtl

#pragma once
// The table of book files the program knows (a lesson names its book file by its
// position here), the content-disc lookup, and the title file's header.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

class TWavFileNamesList {
 public:
  int Count = 0;
  std::string RootFolder;  // the program folder, trailing "/"
  // The root of the learner's files, where a book is looked for under Download/,
  // trailing "/"; empty: RootFolder.
  std::string DataFolder;

  // Reads the list stored after the user settings record, then tidies it.
  bool LoadFromFile(const std::string& fileName, const std::string& rootFolder);
  // Writes the list after the settings record and cuts the file there.
  bool SaveToFile(const std::string& fileName) const;
  void SetRootFolder(const std::string& rootFolder);
  void Add(const std::string& path);
  bool GetName(int index, std::string& path) const;  // false outside 0..Count-1
  int LastIndex() const { return Count - 1; }
  void DeleteLast();
  void ReplaceLast(const std::string& path);
  void RemoveDuplicates();
  void ResolveMissingFiles();
  void Clear();
  const rtl::TStringList& Names() const { return names_; }
  // The list as this writer last read or wrote it is what its changes are counted
  // against: MergedInto gives the file's list less the books this writer dropped
  // since, with the ones it added at the end.
  void MarkSaved() { saved_ = names_; }
  rtl::TStringList MergedInto(const rtl::TStringList& fileNames) const;

  static constexpr int64_t kListOffset = 2151;

 private:
  rtl::TStringList names_;
  rtl::TStringList saved_;
};

// Finds a course's content on a mounted medium (or its installed copy under the
// program folder) and asks for the medium when it is missing. A "drive" here is a
// mounted volume: its name is the mount folder's name.
class TCDDirClass {
 public:
  std::string Title;
  std::string Prompt;
  std::string Label;  // ": [" + volume name + "]"
  char Drive = 0;     // 0 nothing located, 'D'..'Z' a mounted volume, 1 the installed copy
  std::string ContentRoot;
  std::string DataFolder;

  // Folders under which mounted media appear; tests point them elsewhere.
  std::vector<std::string> MediaRoots{"/media", "/run/media", "/mnt"};

  void SetBookDisc(const std::string& title, const std::string& label);
  bool LocateContent(const std::string& appFolder);
  bool IsContentPresent(const std::string& appFolder);
  bool PromptForDisc();  // true when the learner cancelled
  bool IsContentPath(const std::string& path) const;

 private:
  struct Volume {
    std::string name, root;  // name: GBK text, as the label spells it; root: a path
  };
  std::vector<Volume> MountedVolumes() const;
};

// A path in the Windows form naming the data folder of a content medium
// (characters 2 to 8 are ":\\DATA\\", in any letter case).
bool IsDataFolderPath(const std::string& path);

// The book list of the user settings file, the content disc it may point at and
// the default title file. The program has one (BookWavState()); Reset gives the
// values at start.
struct TBookWavState {
  static TBookWavState& Default();
  void Reset() { *this = TBookWavState{}; }

  TWavFileNamesList WavFileNames{};
  TCDDirClass CDDir{};
  // The title file's first 888 bytes (lib/defaulttitle.mivo).
  std::array<uint8_t, 888> TitleHeader{};
  std::string TitleFileName{};
};

inline TBookWavState& BookWavState() { return rtl::TInstalled<TBookWavState>::Get(); }

bool ReadTitleHeader(const std::string& fileName);
int32_t TitleHeaderField(int offset);  // picture offset 72, size 76, sound offset 80, size 84

}  // namespace vizu

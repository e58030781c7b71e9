/*
 * Keeps a list of audio file paths in step with its file and the disk, finds the disc or folder
 * that holds a book's content, and reads a title's header bytes. Loading a list also tidies it,
 * while the copy in saved_ lets MergedInto tell this object's changes from those in another list.
 * In TCDDirClass, SetBookDisc must supply the label before LocateContent picks a root and drive,
 * which IsContentPresent then checks again. TitleHeaderField reads whatever ReadTitleHeader last
 * left in the shared state.
 */
#include "foundation/BookWavList.h"

#include <algorithm>

#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

TBookWavState& TBookWavState::Default() {
  static TBookWavState state;
  return state;
}

bool TWavFileNamesList::LoadFromFile(const std::string& fileName, const std::string& rootFolder) {
  auto f = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead);
  if (!f) return false;
  f->SetPosition(kListOffset);
  char count[4];
  f->Read(count, 4);  // the text decides, not the count
  names_.LoadFromStream(*f);
  // What this writer tidies away counts as its change.
  saved_ = names_;
  // Set before ResolveMissingFiles, which builds paths from it. SetRootFolder runs last so that a
  // list left empty by the tidying still gets the default entry.
  RootFolder = rootFolder;
  ResolveMissingFiles();
  RemoveDuplicates();
  SetRootFolder(rootFolder);
  Count = names_.Count();
  return true;
}

bool TWavFileNamesList::SaveToFile(const std::string& fileName) const {
  // Opened for update and not created anew, which keeps the bytes in front of kListOffset.
  auto f = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenReadWrite);
  if (!f) return false;
  f->SetPosition(kListOffset);
  rtl::TByteWriter w;
  w.I32(Count).Bytes(names_.Text());
  f->Write(w.Data());
  // A shorter list than the last one must not leave the old tail behind it.
  f->SetSize(f->Position());
  return true;
}

// A three-way merge in the order of fileNames: an entry is left out only if it was loaded here and
// has since been removed, and names added here follow at the end. With saved_ A B, names_ A C and
// fileNames A B D, the result is A D C.
rtl::TStringList TWavFileNamesList::MergedInto(const rtl::TStringList& fileNames) const {
  // Paths compare exactly, as the tidying's duplicate test does.
  auto in = [](const rtl::TStringList& list, const std::string& name) {
    for (int i = 0; i < list.Count(); ++i)
      if (list[i] == name) return true;
    return false;
  };
  rtl::TStringList out;
  for (int i = 0; i < fileNames.Count(); ++i)
    if (!(in(saved_, fileNames[i]) && !in(names_, fileNames[i]))) out.Add(fileNames[i]);
  for (int i = 0; i < names_.Count(); ++i)
    if (!in(saved_, names_[i]) && !in(out, names_[i])) out.Add(names_[i]);
  return out;
}

void TWavFileNamesList::SetRootFolder(const std::string& rootFolder) {
  RootFolder = rootFolder;
  // The folder is joined as it stands, so it must end with its separator. The default goes in only
  // when the list is empty and the file exists.
  if (names_.Empty() && rtl::FileExists(rootFolder + "lib/Default.mivo")) Add(rootFolder + "lib/Default.mivo");
}

void TWavFileNamesList::Add(const std::string& path) {
  names_.Add(path);
  Count = names_.Count();
}

bool TWavFileNamesList::GetName(int index, std::string& path) const {
  if (index < 0 || index >= names_.Count()) return false;
  path = names_[index];
  return true;
}

void TWavFileNamesList::DeleteLast() {
  if (names_.Empty()) return;
  names_.Delete(names_.Count() - 1);
  Count = names_.Count();
}

void TWavFileNamesList::ReplaceLast(const std::string& path) {
  if (names_.Empty()) return;
  names_[names_.Count() - 1] = path;
}

void TWavFileNamesList::Clear() {
  names_.Clear();
  Count = 0;
}

// Keeps the last of equal paths: A B A becomes B A. After a deletion i stays put, because the next
// entry has moved into its place.
void TWavFileNamesList::RemoveDuplicates() {
  int i = 0;
  while (i < names_.Count() - 1) {
    bool later = false;
    for (int j = i + 1; j < names_.Count(); ++j)
      if (names_[j] == names_[i]) {
        later = true;
        break;
      }
    if (later)
      names_.Delete(i);
    else
      ++i;
  }
  Count = names_.Count();
}

void TWavFileNamesList::ResolveMissingFiles() {
  int i = 0;
  while (i < names_.Count()) {
    const std::string p = names_[i];
    // Paths in a drive's Data folder and those starting with lib/Mivo under the root stay without
    // a look at the disk.
    if (IsDataFolderPath(p) || p.rfind(RootFolder + "lib/Mivo", 0) == 0 || rtl::FileExists(p)) {
      ++i;
      continue;
    }
    // A missing file is looked for by its bare name in Download, under DataFolder or, when that is
    // empty, RootFolder. If it is not there either, the entry goes.
    std::string local = (DataFolder.empty() ? RootFolder : DataFolder) + "Download/" + rtl::ExtractFileName(p);
    if (rtl::FileExists(local)) {
      names_[i] = local;
      ++i;
    } else {
      names_.Delete(i);
    }
  }
  Count = names_.Count();
}

void TCDDirClass::SetBookDisc(const std::string& title, const std::string& label) {
  Title = title;
  Label = label;
  Prompt = rtl::Gbk("在所有光驱中都未找到《") + title + rtl::Gbk("》的光盘 !") + "\r\r" + rtl::Gbk("请将《") + title +
           rtl::Gbk("》的光盘放入光驱。然后按“确定”，或者“取消”。");
}

std::vector<TCDDirClass::Volume> TCDDirClass::MountedVolumes() const {
  // A volume is a folder directly under a media root, or one level further down
  // (desktops mount removable media under a folder named after the user).
  std::vector<Volume> volumes;
  for (const auto& root : MediaRoots) {
    auto first = rtl::ListFolder(root);
    // LocateContent turns a volume's position into a drive letter, so the order must not depend on
    // how the folder happens to be listed.
    std::sort(first.begin(), first.end());
    for (const auto& a : first) {
      std::string pa = root + "/" + a;
      if (!rtl::DirectoryExists(pa)) continue;
      // A folder with Data directly inside is itself a volume, and its subfolders are not looked
      // at.
      if (rtl::DirectoryExists(pa + "/Data")) {
        volumes.push_back({rtl::Utf8ToGbk(a), pa});
        continue;
      }
      auto second = rtl::ListFolder(pa);
      std::sort(second.begin(), second.end());
      for (const auto& b : second)
        if (rtl::DirectoryExists(pa + "/" + b)) volumes.push_back({rtl::Utf8ToGbk(b), pa + "/" + b});
    }
  }
  return volumes;
}

bool TCDDirClass::LocateContent(const std::string& appFolder) {
  auto volumes = MountedVolumes();
  // Position 0 stands for D and position 22 for Z, hence at most 23 volumes.
  for (size_t i = 0; i < volumes.size() && i < 23; ++i) {
    if (": [" + volumes[i].name + "]" == Label) {
      Drive = static_cast<char>('D' + i);
      ContentRoot = volumes[i].root;
      DataFolder = ContentRoot + "/Data/";
      return true;
    }
  }
  // Cuts the name out of its frame: ": [Unit1]" has 9 characters, so 5 are taken from position 3,
  // giving Unit1. A label of 4 characters or fewer gives an empty name.
  std::string v = Label.size() > 4 ? Label.substr(3, Label.size() - 4) : std::string();
  // The label comes from a link: only a bare folder name may join the path. It is GBK
  // text: in the system's bytes first, so no second byte 0x5C reads as a separator.
  v = rtl::ExtractFileName(rtl::GbkToUtf8(v));
  if (v == "." || v == "..") v.clear();
  ContentRoot = appFolder + "lib/" + v;
  DataFolder = ContentRoot + "/Data/";
  // Marks the library folder instead of a disc, for which IsContentPresent answers true without
  // looking. This path returns true whether or not the folder exists.
  Drive = 1;
  return true;
}

bool TCDDirClass::IsContentPresent(const std::string&) {
  if (Drive == 1) return true;
  if (Drive < 'D' || Drive > 'Z') return false;
  // Listed afresh, since a disc may have been taken out or changed since LocateContent: position,
  // root and label must all still agree.
  auto volumes = MountedVolumes();
  size_t i = static_cast<size_t>(Drive - 'D');
  return i < volumes.size() && volumes[i].root == ContentRoot && ": [" + volumes[i].name + "]" == Label;
}

bool TCDDirClass::PromptForDisc() {
  // True means that the user cancelled, not that a disc was found.
  return rtl::Services().MessageBox(Prompt, rtl::Gbk("找光盘失败"), rtl::mbOK | rtl::mbCancel) == rtl::mrCancel;
}

bool TCDDirClass::IsContentPath(const std::string& path) const {
  if (IsDataFolderPath(path)) return true;
  // The root may match anywhere in the path. The length test also rules out an empty root, which
  // would be found in every path.
  return ContentRoot.size() > 10 && path.find(ContentRoot) != std::string::npos;
}

bool IsDataFolderPath(const std::string& path) {
  // In D:\Data\a.wav the characters 1 to 7 are ":\Data\". The drive letter itself is not tested,
  // and case does not matter.
  return path.size() >= 8 && rtl::UpperCase(path.substr(1, 7)) == ":\\DATA\\";
}

bool ReadTitleHeader(const std::string& fileName) {
  // Cleared first, so that after a failed open or a short file the fields not read are zero and
  // not the previous title's.
  BookWavState().TitleHeader.fill(0);
  BookWavState().TitleFileName = fileName;
  auto f = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::OpenRead);
  if (!f) return false;
  f->Read(BookWavState().TitleHeader.data(), static_cast<int64_t>(BookWavState().TitleHeader.size()));
  return true;
}

int32_t TitleHeaderField(int offset) {
  // All four bytes must lie inside the header; otherwise the result is 0, the same as for a
  // cleared field.
  if (offset < 0 || offset + 4 > static_cast<int>(BookWavState().TitleHeader.size())) return 0;
  return rtl::GetI32(reinterpret_cast<const char*>(BookWavState().TitleHeader.data()) + offset);
}

}  // namespace vizu

#include "foundation/SkinPictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "foundation/AppGlobals.h"
#include "foundation/StretchedPicture.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Paths.h"
#include "rtl/ThreadCheck.h"

namespace vizu {

namespace {

// Calls set with the picture skin/<name><suffix>.png when it loads.
template <typename Set>
void LoadPart(const std::string& name, const char* suffix, Set set) {
  vcl::TPicture picture;
  if (LoadSkinPicture(picture, "skin/" + name + suffix + ".png")) set(picture);
}

// Each face of that name that loads, as shape makes it.
template <typename Shape>
void LoadButtonFaces(TVekButton& b, const std::string& name, Shape shape) {
  LoadPart(name, "_up", [&](const vcl::TPicture& p) { b.SetPictureUp(shape(p)); });
  LoadPart(name, "_dn", [&](const vcl::TPicture& p) { b.SetPictureDn(shape(p)); });
  LoadPart(name, "_on", [&](const vcl::TPicture& p) { b.SetPictureOn(shape(p)); });
  LoadPart(name, "_off", [&](const vcl::TPicture& p) { b.SetPictureOff(shape(p)); });
  LoadPart(name, "_off2", [&](const vcl::TPicture& p) { b.SetPictureOff2(shape(p)); });
}

}  // namespace

std::string ImagesFolder() {
  // A pane's work folder holds the learner's files, not the program's pictures.
  std::string root = !ProgramState().LibraryFolder.empty() ? ProgramState().LibraryFolder
                     : ProgramState().AppRootPath.empty()  ? rtl::ExecutableFolder()
                                                           : ProgramState().AppRootPath;
  return root + "lib/Images/";
}

namespace {

// The file of a skin path not found as spelled, in any letter case. Most buttons have
// faces the skin does not draw ("_off2"), and each was a search through a listing of
// the skin's 500 files: the start made it some 200 times. Each folder is listed once
// and its listing kept while the folder keeps its stamp, if the folder was stamped
// before the clock tick of the listing (a change within that tick would not show).
std::string FindSkinFile(const std::string& path) {
  struct TListing {
    rtl::TFileStamp stamp;
    std::unique_ptr<rtl::TFolderIndex> index;
  };
  static std::unordered_map<std::string, TListing> listings;
  const size_t slash = path.rfind('/');
  rtl::TFileStamp stamp;
  if (slash == std::string::npos || !rtl::GetFileStamp(path.substr(0, slash + 1), stamp))
    return rtl::OsPath(path);  // the folder itself is spelled otherwise: the whole walk
  TListing& kept = listings[path.substr(0, slash + 1)];
  if (!kept.index || !(kept.stamp == stamp)) {
    const int64_t now = rtl::FileClockNs();
    kept.index = std::make_unique<rtl::TFolderIndex>(path.substr(0, slash + 1));
    kept.stamp = stamp.ModifiedNs < now ? stamp : rtl::TFileStamp{};
  }
  return kept.index->FilePath(path.substr(slash + 1));
}

}  // namespace

bool LoadSkinPicture(vcl::TPicture& picture, const std::string& name) {
  ONLY_MAIN_THREAD();
  // Many controls wear the same face: each skin file is decoded once while it stays the
  // same file, and every control shares that one picture.
  struct TDecoded {
    struct stat file;
    vcl::TPicture picture;
  };
  static std::unordered_map<std::string, TDecoded> decoded;
  std::string path = rtl::NormalizeSlashes(ImagesFolder() + name);
  struct stat file {};
  bool found = ::stat(path.c_str(), &file) == 0;
  if (!found) {
    path = FindSkinFile(path);
    found = !path.empty() && ::stat(path.c_str(), &file) == 0;
  }
  if (found) {
    const auto known = decoded.find(path);
    if (known != decoded.end() && known->second.file.st_ino == file.st_ino &&
        known->second.file.st_size == file.st_size && known->second.file.st_mtim.tv_sec == file.st_mtim.tv_sec &&
        known->second.file.st_mtim.tv_nsec == file.st_mtim.tv_nsec) {
      picture = known->second.picture;
      return true;
    }
    if (picture.LoadFromFile(path)) {
      decoded[path] = {file, picture};
      return true;
    }
  }
  picture = vcl::TPicture();
  return false;
}

void LoadVekButtonFaces(TVekButton& b, const std::string& name) {
  LoadButtonFaces(b, name, [](const vcl::TPicture& p) { return p; });
}

void FitCaptionFaces(TVekButton& b, const std::string& name, int width) {
  // Stretched when first drawn: most captioned buttons wait behind hidden panels.
  LoadButtonFaces(b, name, [width](const vcl::TPicture& p) {
    return vcl::TPicture::Deferred(QSize(std::max(width, 1), p.Height()), [p, width] {
      vcl::TPicture out;
      StretchSkinPicture(out, p, false, width);
      return out.Image();
    });
  });
}

void GiveCaptionFaces(TVekButton& b, const std::string& name, const std::string& caption) {
  FitCaptionFaces(b, name, b.width());
  b.SetCaption(caption);
  b.SetShowCaption(true);
  KeepCaptionCentred(&b);
}

void LoadVekImageButtonFaces(TVekImageButton& b, const std::string& name) {
  LoadPart(name, "_default", [&](const vcl::TPicture& p) { b.SetPictureDefault(p); });
  LoadPart(name, "_over", [&](const vcl::TPicture& p) { b.SetPictureOver(p); });
  LoadPart(name, "_off", [&](const vcl::TPicture& p) { b.SetPictureOff(p); });
  LoadPart(name, "_default1", [&](const vcl::TPicture& p) { b.SetPictureDefault1(p); });
  LoadPart(name, "_over1", [&](const vcl::TPicture& p) { b.SetPictureOver1(p); });
  LoadPart(name, "_off1", [&](const vcl::TPicture& p) { b.SetPictureOff1(p); });
}

void FitVekImageButtonFaces(TVekImageButton& b, const std::string& name, int width, int height) {
  LoadVekImageButtonFaces(b, name);
  auto fit = [&](const vcl::TPicture& face) {
    vcl::TPicture fitted;
    if (!face.Empty()) fitted.Assign(face.Image().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return fitted;
  };
  b.SetPictureDefault(fit(b.PictureDefault()));
  b.SetPictureOver(fit(b.PictureOver()));
  b.SetPictureOff(fit(b.PictureOff()));
  b.SetPictureDefault1(fit(b.PictureDefault1()));
  b.SetPictureOver1(fit(b.PictureOver1()));
  b.SetPictureOff1(fit(b.PictureOff1()));
  b.SetAutoSize(true);
  b.resize(width, height);
}

void LoadVekScrollbarParts(TVekScrollbar& b, const std::string& name) {
  LoadPart(name, "_arrowup", [&](const vcl::TPicture& p) { b.SetPictureArrowUp(p); });
  LoadPart(name, "_arrowdn", [&](const vcl::TPicture& p) { b.SetPictureArrowDn(p); });
  LoadPart(name, "_arrowupn", [&](const vcl::TPicture& p) { b.SetPictureArrowUpN(p); });
  LoadPart(name, "_arrowdnn", [&](const vcl::TPicture& p) { b.SetPictureArrowDnN(p); });
  LoadPart(name, "_scroll", [&](const vcl::TPicture& p) { b.SetPictureScroll(p); });
  LoadPart(name, "_scrollc", [&](const vcl::TPicture& p) { b.SetPictureScrollC(p); });
  LoadPart(name, "_bar", [&](const vcl::TPicture& p) { b.SetPictureBar(p); });
}

void LoadVekScrollbarParts(TVekScrollbar& b, const std::string& name, int length) {
  LoadVekScrollbarParts(b, name);
  vcl::TPicture shape;
  if (!LoadSkinPicture(shape, "skin/" + name + "_scroll.png")) return;
  vcl::TImage track;
  track.SetPicture(shape);
  SetScrollTrackLength(b, track, length, b.Kind() == sbVertical);
}

void LoadVekImageScrollbarParts(TVekImageScrollbar& b, const std::string& name) {
  LoadPart(name, "_track", [&](const vcl::TPicture& p) { b.SetPicture(p); });
  LoadPart(name, "_fill", [&](const vcl::TPicture& p) { b.SetPictureScrollC(p); });
  LoadPart(name, "_thumb", [&](const vcl::TPicture& p) { b.SetPictureBar(p); });
}

}  // namespace vizu

#include "authoring/MakerPublish.h"

#include "authoring/AuthoringHost.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Strings.h"

namespace vizu {

std::string FreeRandomName(const std::string& folder, const std::string& ext, int tries) {
  for (int k = 0; k < tries; ++k) {
    std::string name = folder + std::to_string(rtl::Random(100000)) + ext;
    if (!rtl::FileExists(name)) return name;
  }
  return std::string();
}

namespace {

// The first line of the upload's reply, from "http:" on when it says more; empty
// when the upload failed.
std::string Upload(const std::string& path) {
  rtl::TStringList reply;
  const std::string url = BookListState().FileServiceRootUrl + "/Tool/Client/Upload/";
  if (!HttpUploadFile(url, path, reply, "List", rtl::ExtractFileName(path)) || reply.Empty()) return std::string();
  std::string address = reply[0].substr(0, reply[0].find_first_of("\r\n"));
  if (size_t at = address.find("http:"); at != std::string::npos) address.erase(0, at);
  return rtl::Trim(address);
}

bool Refuse(const std::string& why) {
  AuthoringHost().AddMemoLine("Publish: " + why + " Err");
  ChiShowMessage(rtl::Gbk("发布失败"));
  return false;
}

}  // namespace

bool PublishCourseware(const std::string& savedBook, const std::string& title, const std::string& coverJpeg) {
  const std::string temp = ProgramState().AppRootPath + "temp/";
  rtl::ForceDirectories(temp);
  // The saved book is in its MP3 form already: the copy is the upload.
  const std::string copy = FreeRandomName(temp, ".mivo");
  if (copy.empty() || !rtl::CopyFile(savedBook, copy, false)) return Refuse("no copy of " + savedBook);
  std::string cover = rtl::ChangeFileExt(copy, ".jpg");
  if (rtl::FileExists(cover)) cover = FreeRandomName(temp, ".jpg");
  if (cover.empty() || !rtl::WriteFileBytes(cover, coverJpeg)) {
    rtl::DeleteFile(copy);
    return Refuse("no cover picture");
  }
  const std::string image = Upload(cover);
  rtl::DeleteFile(cover);
  const std::string file = image.empty() ? std::string() : Upload(copy);
  rtl::DeleteFile(copy);
  if (image.empty() || file.empty()) return Refuse(image.empty() ? "cover upload failed" : "book upload failed");

  rtl::TStringList reply;
  HttpGetToList(BookListState().FileServiceRootUrl + "/Tool/Client/Courseware/publish/?name=" +
                    rtl::PercentEncode(title) + "&imgUrl=" + rtl::PercentEncode(image) +
                    "&fileUrl=" + rtl::PercentEncode(file),
                reply);
  return true;
}

}  // namespace vizu

/*
 * Publishes a saved courseware book with its cover. Both are put under free names in the temp
 * folder and uploaded, the cover first, so the book is sent only once the cover is up. The two
 * addresses returned then go with the title into one last request. The temporary files are deleted
 * whether or not the uploads succeed, and a failed step leaves a memo line and shows a notice.
 */
#include "authoring_tools/MakerPublish.h"

#include "authoring/AuthoringHost.h"
#include "authoring_tools/Publishing.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"

namespace vizu {

// Empty when every try met an existing file. Nothing is created, so the name is not reserved.
std::string FreeRandomName(const std::string& folder, const std::string& ext, int tries) {
  for (int k = 0; k < tries; ++k) {
    std::string name = folder + std::to_string(rtl::Random(100000)) + ext;
    if (!rtl::FileExists(name)) return name;
  }
  return std::string();
}

namespace {

// The address the file service gives the uploaded file; false when the upload failed.
bool Upload(const std::string& path, std::string& address) {
  rtl::TStringList reply;
  const std::string url = BookListState().FileServiceRootUrl + "/Tool/Client/Upload/";
  const bool uploaded = HttpUploadFile(url, path, reply, "List", rtl::ExtractFileName(path)) && !reply.Empty();
  address = UploadedAddress(uploaded, reply);
  return uploaded;
}

bool Refuse(const std::string& why) {
  AuthoringHost().AddMemoLine("Publish: " + why + " Err");
  ChiShowMessage(rtl::Gbk("发布失败"));
  return false;
}

}  // namespace

bool PublishCourseware(const std::string& savedBook, const std::string& title, const std::string& coverJpeg) {
  const std::string temp = ProgramState().DataRoot() + "temp/";
  rtl::ForceDirectories(temp);
  // The saved book is in its MP3 form already: the copy is the upload.
  const std::string copy = FreeRandomName(temp, ".mivo");
  if (copy.empty() || !rtl::CopyFile(savedBook, copy, false)) return Refuse("no copy of " + savedBook);
  // The cover takes the copy's number, as in 123.mivo and 123.jpg, unless such a picture exists
  // already.
  std::string cover = rtl::ChangeFileExt(copy, ".jpg");
  if (rtl::FileExists(cover)) cover = FreeRandomName(temp, ".jpg");
  if (cover.empty() || !rtl::WriteFileBytes(cover, coverJpeg)) {
    rtl::DeleteFile(copy);
    return Refuse("no cover picture");
  }
  std::string image, file;
  const bool coverUp = Upload(cover, image);
  rtl::DeleteFile(cover);
  const bool bookUp = coverUp && Upload(copy, file);
  rtl::DeleteFile(copy);
  if (!bookUp) return Refuse(coverUp ? "book upload failed" : "cover upload failed");

  rtl::TStringList reply;
  // The reply is not looked at: true means both uploads succeeded and the request was made.
  HttpGetToList(CoursewarePublishUrl(BookListState().FileServiceRootUrl, title, image, file), reply);
  return true;
}

}  // namespace vizu

/*
 * Sends MP3 files to the upload service and tells the learner how it went. Rows, recording fields
 * and exercise answers differ in tag and in how an unreadable file is reported, but all go through
 * Send, which starts a thread whose end comes back to UploadDone. UploadBusy holds from a started
 * Send until UploadDone. A row must pass ClaimRow before SendRow, because Send itself checks
 * neither UploadBusy nor UploadedFlags.
 */
#include "PaneUploads.h"

#include <memory>
#include <utility>

#include "Book.h"
#include "PaneLogin.h"
#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "foundation/HttpThreads.h"
#include "foundation/UiText.h"
#include "foundation/UrlOpener.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace bookpane {

namespace {

// An index past the end of the list gives an empty string, not an error.
std::string ServiceUrl(int index) {
  const rtl::TStringList& urls = vizu::BookListState().OpenBookList.ServiceUrls;
  return index < urls.Count() ? urls[index] : std::string();
}

}  // namespace

std::string UploadedRecordingLink(const std::string& fileName) {
  const std::string url = ServiceUrl(0);
  const size_t scheme = url.find("://");
  // Finds the slash that ends the host. With "://" at index 4 the search starts at 7, past both
  // slashes; if no slash follows, substr keeps the whole address.
  const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return "<a href=\"" + url.substr(0, path) + "/Web/UserUpload/" + fileName + "\" target=\"_blank\">" +
         rtl::Gbk("录音") + "</a>";
}

TPaneUploads::TPaneUploads(TBook& book, TPaneLogin& login) : book_(book), login_(login) {
  // A take is not large, but a service that takes it slowly is given its time.
  transfer_.Limits.StallMs = 60000;
}

void TPaneUploads::UploadAnswers(const std::string& kindDigit, const std::string& Mp3File) {
  std::string fileName;
  if (!Send(kindDigit, Mp3File, fileName)) UploadDone(false, "");
}

bool TPaneUploads::ClaimRow(int32_t Row) {
  if (Row < 1 || Row > 3) return false;
  if (UploadBusy) {
    vizu::ChiShowMessage(rtl::Gbk("上传通道占用中。"));
    return false;
  }
  // Row 1 is kept at index 0.
  if (UploadedFlags[static_cast<size_t>(Row - 1)]) {
    vizu::ChiShowMessage(rtl::Gbk("本声音已经上传过了。\r\n如果您想重新上传，请把本内容再完整录制一遍。"));
    return false;
  }
  UploadedFlags[static_cast<size_t>(Row - 1)] = 1;
  return true;
}

void TPaneUploads::SendRow(int32_t Row, const std::string& Mp3File, const std::string& PartType) {
  std::string fileName;
  // Row 2 is sent with tag "3". On failure Send has not set UploadBusy, so only the row's mark has
  // to be undone.
  if (Send(std::to_string(Row + 1), Mp3File, fileName, PartType)) return;
  // Nothing went: the learner is asked to try again, which the mark would refuse.
  UploadedFlags[static_cast<size_t>(Row - 1)] = 0;
  if (OnUploadEnds) OnUploadEnds();
  vizu::ChiShowMessage(rtl::Gbk("无法打开临时文件，上传失败，请重试。"));
}

void TPaneUploads::UploadRecordingField(int32_t field, const std::string& Mp3File, std::function<void()> Ended) {
  LastFieldFileName.clear();
  // Ended is passed as a copy, so it can still be called below when Send fails.
  if (Send(std::to_string(field + 10000), Mp3File, LastFieldFileName, "audio/mpeg", Ended)) return;
  LabelRecord = rtl::Gbk("无法打开临时文件，上传失败，请重试。");
  if (Ended) Ended();
}

bool TPaneUploads::Send(const std::string& tag, const std::string& Mp3File, std::string& fileName,
                        const std::string& partType, std::function<void()> Ended) {
  auto file = rtl::TFileStream::TryOpen(Mp3File, rtl::TFileMode::OpenRead);
  if (!file) return false;
  const TPaneUser& u = login_.User;
  const std::string lesson = std::to_string(vizu::LessonState().LessonRecordCopy.LessonId);
  const std::string contentType = u.LoginUserName + "." + std::to_string(u.LoginUserId) + "." + u.LoginUserPass + "." +
                                  u.LoginUserCode + "." + lesson + "." + tag;
  // Every part of the type is the learner's or the machine's: encoded, it stays one value.
  const std::string url = ServiceUrl(0) + "?ContentType=" + rtl::PercentEncode(contentType);
  // Name, lesson and tag: lesson 12 with tag 2 ends in ".12_2.mp3". The caller's string is left
  // alone when the file could not be opened.
  fileName = u.LoginUserName + "." + lesson + "_" + tag + ".mp3";
  // Set before the thread starts, so that UploadDone cannot clear it too early.
  UploadBusy = true;
  auto* upload = new vizu::TUpLoadHttpThread(
      url, std::move(file),
      [this, Ended = std::move(Ended)](vizu::THttpThread* sender) {
        const bool ok = sender->Status == vizu::hsOK;
        // Copied out first, so nothing reads sender once UploadDone is waiting on its message box.
        const std::string reply = static_cast<vizu::TUpLoadHttpThread*>(sender)->ReplyText;
        book_.Enter([&] {
          UploadDone(ok, reply);
          if (Ended) Ended();
        });
      },
      partType, fileName);
  transfer_.Adopt(*upload);
  transfer_.Start();
  return true;
}

void TPaneUploads::UploadDone(bool Success, const std::string& ReplyText) {
  UploadBusy = false;
  // A completed request is not enough: the reply must be exactly "OK".
  const bool sent = Success && ReplyText == "OK";
  // One failure frees all three rows, even when a field or an answer sheet was being sent.
  if (!sent) UploadedFlags = {};
  // Set before OnUploadEnds, which copies this text into the record label.
  LabelRecord = rtl::Gbk(sent ? "上传完成" : "上传失败。请检查您的网络连接。");
  // Told before the box, which waits for the learner: what shows is the outcome.
  if (OnUploadEnds) OnUploadEnds();
  vizu::ChiShowMessage(sent ? rtl::Gbk("上传成功。") : LabelRecord);
}

void TPaneUploads::Label_ViewUploadClick() {
  const auto& rows = vizu::BookListState().LessonRows;
  // With no lesson rows loaded, the page is asked for product 0.
  const int32_t book = rows.empty() ? 0 : rows[0].ListId;
  vizu::OpenWebUrl(ServiceUrl(2) + "?MainProductID=" + std::to_string(book) +
                   "&ProductID=" + std::to_string(login_.DefaultProductId));
}

}  // namespace bookpane

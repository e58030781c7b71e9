#pragma once
// The learner's whole-lesson takes sent to the product's upload service, tagged
// with the user and the lesson: one upload at a time, each kind once per lesson
// entry unless it failed.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "PaneDownload.h"

namespace bookpane {

class TBook;
class TPaneLogin;

// The page where the file service shows an uploaded recording, as the study log
// links it: an anchor "录音" opening in a new window (GBK).
std::string UploadedRecordingLink(const std::string& fileName);

class TPaneUploads {
 public:
  TPaneUploads(TBook& book, TPaneLogin& login);

  // Per row (1 role play, 2 read-along, 3 recitation): an upload of it has started.
  std::array<uint8_t, 3> UploadedFlags{};
  bool UploadBusy = false;
  // What Label_Record shows (GBK).
  std::string LabelRecord;

  // Whether row (1..3) may be sent now: not while an upload runs, nor a second time
  // in a lesson entry unless an upload failed (each says so). A row it allows is
  // marked as sent.
  bool ClaimRow(int32_t Row);
  // Sends Mp3File as row's recording, its part typed PartType (the composed lesson
  // text). A file that cannot be read sends nothing and frees the row again.
  void SendRow(int32_t Row, const std::string& Mp3File, const std::string& PartType);
  // Told when an upload has ended, whatever its outcome.
  std::function<void()> OnUploadEnds;
  // The service's page of the learner's uploads, in the learner's browser.
  void Label_ViewUploadClick();
  // Sends the MP3 of the open lesson's recording field `field`: tagged with the
  // field (+ 10000) in place of a row, and any number of times. Ended tells when it
  // is over, whatever came of it (LabelRecord says what), inside the pane's scope.
  void UploadRecordingField(int32_t field, const std::string& Mp3File, std::function<void()> Ended);
  // An upload is on its way (on its own thread).
  bool Sending() const { return transfer_.Running(); }
  // Sends the MP3 of an exercise sheet's spoken answers, tagged with the sheet's kind
  // digit; a file that cannot be read fails as the upload would.
  void UploadAnswers(const std::string& kindDigit, const std::string& Mp3File);
  // The file name the last upload of a recording field went under (GBK).
  std::string LastFieldFileName;
  // Cleared when a lesson is entered.
  void ClearUploadedFlags() { UploadedFlags = {}; }

 private:
  void UploadDone(bool Success, const std::string& ReplyText);
  // The learner, the lesson and tag in the service's content type, sent on its own
  // thread: the window answers while a slow service takes the file. Its end comes to
  // UploadDone, then to Ended. False when the file cannot be read (nothing is sent).
  bool Send(const std::string& tag, const std::string& Mp3File, std::string& fileName,
            const std::string& partType = "audio/mpeg", std::function<void()> Ended = nullptr);

  TBook& book_;
  TPaneLogin& login_;
  TPaneDownload transfer_;
};

}  // namespace bookpane

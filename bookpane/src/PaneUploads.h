#pragma once
// The learner's whole-lesson takes sent to the product's upload service, tagged
// with the user and the lesson: one upload at a time, each kind once per lesson
// entry unless it failed.
#include <array>
#include <cstdint>
#include <string>

namespace bookpane {

class TPaneLogin;

// The page where the file service shows an uploaded recording, as the study log
// links it: an anchor "录音" opening in a new window (GBK).
std::string UploadedRecordingLink(const std::string& fileName);

class TPaneUploads {
 public:
  explicit TPaneUploads(TPaneLogin& login) : login_(login) {}

  // Per row (1 role play, 2 read-along, 3 recitation): an upload of it has started.
  std::array<uint8_t, 3> UploadedFlags{};
  bool UploadBusy = false;
  // What Label_Record shows (GBK).
  std::string LabelRecord;

  // Sends the MP3 the voice engine made of row's takes. Without a log-in the log-in
  // panel comes up instead.
  void VekButton_UploadOKClick(int32_t Row, const std::string& Mp3File);
  // The service's page of the learner's uploads, in the learner's browser.
  void Label_ViewUploadClick();
  // Sends the MP3 of the open lesson's recording field `field`: tagged with the
  // field (+ 10000) in place of a row, and any number of times. False when nothing
  // was sent (no file, or the service did not answer "OK").
  bool UploadRecordingField(int32_t field, const std::string& Mp3File);
  // Sends the MP3 of an exercise sheet's spoken answers, tagged with the sheet's kind
  // digit; a file that cannot be read fails as the upload would.
  void UploadAnswers(const std::string& kindDigit, const std::string& Mp3File);
  // The file name the last upload of a recording field went under (GBK).
  std::string LastFieldFileName;
  // Cleared when a lesson is entered.
  void ClearUploadedFlags() { UploadedFlags = {}; }

 private:
  void UploadDone(bool Success, const std::string& ReplyText);
  // The learner, the lesson and tag in the service's content type; false when the
  // file cannot be read.
  bool Send(const std::string& tag, const std::string& Mp3File, std::string& fileName);

  TPaneLogin& login_;
};

}  // namespace bookpane

#pragma once
// The learner's whole-lesson takes sent to the product's upload service, tagged
// with the user and the lesson: one upload at a time, each kind once per lesson
// entry unless it failed.
#include <array>
#include <cstdint>
#include <functional>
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
  bool Send(const std::string& tag, const std::string& Mp3File, std::string& fileName,
            const std::string& partType = "audio/mpeg");

  TPaneLogin& login_;
};

}  // namespace bookpane

// The open book's word list: found on this computer or fetched beside the lesson.
#include <memory>
#include <string>

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "mainwindow/LessonPanels.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

constexpr const char* kWordFileHostPath = "/Mivo_ForProduct/MivoWordFile/";

// The word list of book bookId on this computer: Mybook/Word<id as 4 digits>.mivo.
std::string WordListPath(int32_t bookId) { return ProgramState().DataRoot() + "Mybook/" + WordBookFileName(bookId); }

}  // namespace

void TLessonPanels::TakeWordList() {
  // The program's own copy lies in its folder when the learner's files are elsewhere.
  const TBookListHeader& list = BookListState().OpenBookList.Header;
  if (list.HasWordBook != 1) return;
  const std::string wordList = WordListPath(list.ListId);
  if (rtl::FileExists(wordList) && list.WordBookSize != 0 && rtl::FileSize(wordList) != list.WordBookSize)
    rtl::DeleteFile(wordList);
  if (rtl::FileExists(wordList)) return;
  for (const std::string& copy : {ProgramState().DataRoot() + "Temp/" + WordBookFileName(list.ListId),
                                  ProgramState().AppRootPath + "Mybook/" + WordBookFileName(list.ListId)})
    if (copy != wordList && rtl::FileExists(copy)) {
      rtl::CopyFile(copy, wordList, false);
      return;
    }
  if (!wordDownloadFile_.empty()) return;  // one download at a time
  std::unique_ptr<rtl::TStream> stream = rtl::TFileStream::TryOpen(wordList + "$", rtl::TFileMode::Create);
  if (!stream) {
    rtl::LogError("word list " + wordList + "$ cannot be created Err");
    return;
  }
  wordDownloadFile_ = wordList + "$";
  wordDownloadSize_ = list.WordBookSize;
  wordDownloadBookId_ = list.ListId;
  auto* thread = new TDownloadHttpThread(
      BookListState().FileServiceRootUrl + kWordFileHostPath + WordBookFileName(list.ListId), std::move(stream),
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        if (auto a = alive.lock(); a && *a) WordDataDowned(t);
      },
      true, false, wordDownloadFile_, "", false);
  thread->HexMode = ClientSettings().ClientHexDownload;
  thread->Start();
}

void TLessonPanels::WordDataDowned(THttpThread* Thread) {
  const std::string partial = wordDownloadFile_;
  const int32_t expected = wordDownloadSize_;
  // The learner may have opened another book meanwhile: the list belongs to the one
  // it was fetched for, whose id its file name carries.
  const int32_t bookId = wordDownloadBookId_;
  wordDownloadFile_.clear();
  wordDownloadSize_ = 0;
  wordDownloadBookId_ = 0;
  if (partial.empty()) return;
  // The thread frees its stream after this; the open file follows the rename.
  const int64_t got = Thread->Stream ? Thread->Stream->Size() : -1;
  // A transfer cut short leaves a file that is not the word list: it never takes the list's name.
  const bool whole = Thread->Status == hsOK && got > 0 && (expected == 0 || got == expected);
  const std::string wordList = partial.substr(0, partial.size() - 1);
  if (!whole) {
    rtl::Log("word list download ended with status " + std::to_string(Thread->Status) + " and " +
             std::to_string(got) + " bytes: dropped");
    rtl::DeleteFile(partial);
    return;
  }
  rtl::DeleteFile(wordList);
  if (!rtl::RenameFile(partial, wordList)) {
    rtl::LogError("word list " + partial + " cannot be renamed Err");
    rtl::DeleteFile(partial);
    return;
  }
  StudyState().BookHasWords = ImportWordBook(wordList, bookId).Ok();
  if (!StudyState().EnglishUi) ShowWordTabs();
}

}  // namespace vizu

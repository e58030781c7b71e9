// A word item: a downloaded word list opened as a word drill, its statistics the answer.
#include "Item.h"
#include "ItemAnswerRules.h"
#include "WordPanel.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/SystemMsg.h"
#include "study/StudyState.h"

namespace itempane {

bool TItem::CheckWordFile(const std::string& path) { return IsWordList(path, values_.ContentID); }

// Opens the word drill once the list is imported; a failed import leaves the pane as it was. The
// panel and its callbacks are made for the first word item and reused for later ones, which just
// reload the list.
void TItem::OpenWordItem(const std::string& path) {
  if (!ImportItemWordBook(path, values_.ContentID, values_.ItemType)) return;
  if (!wordPanel_) {
    wordPanel_ = std::make_unique<TItemWordPanel>(form_.Panel_Work());
    wordPanel_->EnterPane = [this](const std::function<void()>& fn) { Enter(fn); };
    wordPanel_->OnAnswerLogged = [this](int32_t score) { LogUsage(score); };
  }
  // The cover would otherwise lie over the drill.
  if (QWidget* cover = form_.Panel1()) {
    cover->lower();
    cover->hide();
  }
  wordPanel_->WordListLoaded();
}

std::string TItem::GetWordItemAnswer() { return WordItemStatistics(values_.ContentID); }

// A word item may have no lesson open, so the lesson id stays 0 then and BokInfos is not touched.
// Callers without a score pass -1.
void TItem::LogUsage(int32_t score) {
  int32_t lessonId = 0;
  if (vizu::LessonIsOpen())
    lessonId = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).LessonId;
  vizu::LogUsageAction(vizu::ProgramState().LoginAccount.UserID, vizu::BookListState().OpenBookList.Header.ListId,
                       lessonId, vizu::StudyState().StudyMode, score);
}

}  // namespace itempane

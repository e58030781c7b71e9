#pragma once
// The viewer of one conversation's history: the log file turned into a page by the
// style sheet that sits beside it.
#include <QDialog>
#include <QTextBrowser>
#include <cstdint>
#include <string>

#include "classlogic/ChatHistory.h"

namespace vizu {

// The page of a history file made with the style sheet its second line names (the
// file's own folder). Without a usable sheet the log's text is shown as it is. The
// sheet may read nothing from the network and write nothing.
QString TransformHistory(const std::string& File);

class TForm_User_Chat_History : public QDialog {
 public:
  explicit TForm_User_Chat_History(QWidget* Owner = nullptr);

  // Fills the viewer with the history of (own user, partner); false, after telling
  // the user, when there is none.
  bool Load(const TChatHistory& History, int32_t OwnId, const std::string& OwnName, int32_t PeerId,
            const std::string& PeerName);

  QTextBrowser* WebBrowser1;
  std::string CaptionText;  // GBK
};

// Shows that history modally.
void ShowChatHistory(TForm_User_Chat_History& Viewer, const TChatHistory& History, int32_t OwnId,
                     const std::string& OwnName, int32_t PeerId, const std::string& PeerName);

}  // namespace vizu

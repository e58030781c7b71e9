#pragma once
// The forms the homework panel posts to the set's action address, what the address
// answers, and the texts the panel shows per kind of question. The sheet's own text
// forms come from the homework sheet; here they are packed for the wire.
#include <cstdint>
#include <string>

#include "rtl/StringList.h"

namespace vizu {

// The action address's reply: the last page it names to open next, and the last
// error text it gives (decoded).
struct THomeworkActReply {
  std::string NextPage;
  std::string Error;
};
THomeworkActReply ReadHomeworkActReply(const rtl::TStringList& lines);

// The sum of every question's points (the set can be confirmed at 100 only).
int32_t HomeworkPointsTotal();

// "Content=<questions>&Items=<points>" of the composed set, each value
// percent-encoded.
std::string HomeworkComposeBody();
// "Content=<remarks>&Items=<item scores>" of a marked set, the remarks percent-encoded.
std::string HomeworkMarkingBody();
// "Content=<answers>&Items=<scores>" with the answers percent-encoded; the recorded
// answers are uploaded on the way (CollectHomeworkAnswers).
std::string HomeworkAnswerBody();

// The web player's page for a learner's recorded answer; "about:Tabs" when there is none.
std::string HomeworkPlayerPage(const std::string& PlayerUrl, const std::string& AnswerUrl);

// What the panel tells the learner to do; "" for a kind that is none of the six.
std::string HomeworkInstruction(int32_t Kind);
// The kind's name in the composer's bar; "" for a kind that is none of the six.
std::string HomeworkKindName(int32_t Kind);

}  // namespace vizu

#pragma once
// Marking the answers of an exercise page: one group when its submit operation is
// pressed, or the whole page when the lesson's timed test runs out. Each answer is
// compared with its key and the comparison logged; the result string the main window
// posts, and the message shown at the end of a test, are left in the operation
// panel's state (ResultString, TestEndMessage).
#include <cstdint>
#include <string>

namespace vizu {

// Marks or unmarks the group of submit operation n (a sentence number); returns the
// click code the main window acts on (post ResultString when it is not empty).
int32_t SubmitPageOperation(int32_t n);
// Marks every answer of the page, totals the objective points and builds the message.
void FinishPageTest();
// "测试结束" and the objective totals, lines ended by CR LF.
std::string PageTestEndMessage(int32_t total, int32_t gained);

}  // namespace vizu

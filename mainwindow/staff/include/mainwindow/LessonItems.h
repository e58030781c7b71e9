#pragma once
// The item writer: each homework item of the open lesson as the publishing sends it
// and the item pane reads it, a one-lesson package of the item's part of the page
// with its entry type in bytes 0-3.
#include <cstdint>
#include <string>
#include <vector>

#include "authoring_tools/ItemPublishing.h"
#include "book/HomeworkSheet.h"

namespace vizu {

// A homework item the writer publishes (kinds 1, 2 and 4), with its entry type and,
// for a question group, its questions.
struct TLessonItem {
  THomeworkItem Item;
  int32_t TypeId = 1;
  std::vector<TItemQuestion> Group;  // a question group's questions; empty otherwise
  int32_t Target = 0;                // the page section of a type-4 item
};
std::vector<TLessonItem> LessonItems();

// The open lesson as it is shown, written as a one-lesson package at path.
bool WriteShownLessonPackage(const std::string& path, std::string* error = nullptr);

// Each item but the page sections (published as five entries of their own) written
// into folder as item1.mivo, item2.mivo, ... with its type stamped; the names in order.
std::vector<std::string> WriteLessonItems(const std::string& folder);

}  // namespace vizu

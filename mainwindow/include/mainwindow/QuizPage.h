#pragma once
// A local course folder keeps quiz pages with every question of a course. Before one
// is shown it becomes a short test: one kind of question, drawn in proportion to the
// kinds' weights summed over the blocks, a few of that kind kept at random, and the
// remaining questions numbered.
#include <string>

#include "rtl/StringList.h"

namespace vizu {

// Draws the questions in place (rtl::Random). A page whose block markers are nested
// or unpaired is only split and numbered: its blocks cannot be told apart.
void SelectQuizQuestions(rtl::TStringList& Lines);

// True for the names of saved quiz pages.
bool IsQuizPageName(const std::string& Page);

// Loads Folder + Page, draws its questions and saves it as AppRoot + "lib/quesquiz_aspx"
// + Page's extension; the first time, the course's pictures, styles and script go to
// AppRoot + "lib/" as well. Returns the saved page, "" when Folder + Page is missing or
// the page could not be saved.
std::string PrepareQuizPage(const std::string& Folder, const std::string& Page, const std::string& AppRoot);

}  // namespace vizu

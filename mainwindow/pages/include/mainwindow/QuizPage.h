#pragma once
// A local course folder keeps quiz pages with every question of a course. Before one
// is shown it becomes a short test: one kind of question, drawn in proportion to the
// kinds' weights summed over the blocks, a few of that kind kept at random, and the
// remaining questions numbered.
#include "rtl/StringList.h"

namespace vizu {

// Draws the questions in place (rtl::Random). A page whose block markers are nested
// or unpaired is only split and numbered: its blocks cannot be told apart.
void SelectQuizQuestions(rtl::TStringList& Lines);

}  // namespace vizu

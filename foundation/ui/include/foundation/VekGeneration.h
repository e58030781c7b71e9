#pragma once
// The skinned controls come in two generations: the program's, and the older one the
// e-book pane was drawn with. They share their code; where they behave apart, the
// control asks which generation it was made as.
namespace vizu {

enum class TVekGeneration {
  Program,
  // No reaction to the pointer leaving a button, auto-sized captions capped at 200
  // pixels; a scroll bar without a thumb picture still has a 20-pixel thumb, and its
  // filled track is drawn last, up to the thumb's start.
  Pane,
};

}  // namespace vizu

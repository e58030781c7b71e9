/*
 * Keeps the default study state; the play-step accessors act on whichever state is installed.
 */
#include "study/StudyState.h"

namespace vizu {

TStudyState& TStudyState::Default() {
  static TStudyState state;
  return state;
}

uint8_t GetPlayState() { return StudyState().PlayState; }
void SetPlayState(uint8_t state) { StudyState().PlayState = state; }

}  // namespace vizu

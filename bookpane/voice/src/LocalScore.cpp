/*
 * Lifts low scores without changing their order: 59 / 4 + 45 is still 59.
 */
#include "panevoice/LocalScore.h"

namespace panevoice {

int ShownLocalScore(int Score)
{
  if (Score < 1)
    return 0;
  if (Score < 60)
    return Score / 4 + 45;
  return Score > 100 ? 100 : Score;
}

}  // namespace panevoice

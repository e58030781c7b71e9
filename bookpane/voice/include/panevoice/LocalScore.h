#pragma once
// What the pane shows of a local score: low scores are lifted into 45..59.
namespace panevoice {

// 1..59 -> score div 4 + 45; 60..100 unchanged; above 100 -> 100; below 1 -> 0.
int ShownLocalScore(int Score);

}  // namespace panevoice

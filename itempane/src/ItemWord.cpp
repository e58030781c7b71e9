// A word item: a downloaded word list opened as a word drill, its statistics the answer.
#include "Item.h"

namespace itempane {

bool TItem::CheckWordFile(const std::string&) { return false; }

void TItem::OpenWordItem(const std::string&) {}

std::string TItem::GetWordItemAnswer() { return {}; }

}  // namespace itempane

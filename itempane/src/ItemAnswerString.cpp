// A written item's answer: one entry of answer, "_" and flag per answer field.
#include "Item.h"
#include "ItemAnswerRules.h"

namespace itempane {

std::string TItem::BuildAnswerString() { return FieldAnswerString(); }

}  // namespace itempane

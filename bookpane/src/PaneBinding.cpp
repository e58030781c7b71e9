/*
 * Keeps the activated panes in order, the latest at the back; Bind removes a pane before adding
 * it, so it is listed once and moves to the back.
 */
#include "PaneBinding.h"

#include <algorithm>

#include "Book.h"

namespace bookpane {

void TPaneBinding::Bind(TBook& pane) {
  Unbind(pane);
  panes_.push_back(&pane);
}

void TPaneBinding::Unbind(TBook& pane) { panes_.erase(std::remove(panes_.begin(), panes_.end(), &pane), panes_.end()); }

bool TPaneBinding::RunInBound(const std::function<void()>& step) {
  TBook* pane = Bound();
  if (!pane) return false;
  pane->Enter(step);
  return true;
}

TPaneBinding& PaneBinding() {
  static TPaneBinding binding;
  return binding;
}

}  // namespace bookpane

#pragma once
// What the panes of one process share reports to one pane at a time: the pane
// activated last among those still open. The conversion form's results go there
// (and, once the pane has them, the voice engine's notifications and the message
// hook). A pane that closes hands the binding back to the open pane activated
// before it, so nothing is ever reported to a closed pane.
#include <functional>
#include <vector>

namespace bookpane {

class TBook;

class TPaneBinding {
 public:
  // At activation: this pane receives from now on.
  void Bind(TBook& pane);
  // At close (and when the pane goes): it receives nothing more.
  void Unbind(TBook& pane);
  TBook* Bound() const { return panes_.empty() ? nullptr : panes_.back(); }
  // Runs step as an entry into the bound pane; false when no pane is open.
  bool RunInBound(const std::function<void()>& step);

 private:
  std::vector<TBook*> panes_;  // the open panes that were activated, the last activated last
};

// The one binding of the panes of this library.
TPaneBinding& PaneBinding();

}  // namespace bookpane

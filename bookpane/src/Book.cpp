#include "Book.h"

#include <cstdio>

namespace bookpane {
namespace {

void Raise(const std::function<void()>& event) {
  if (event) event();
}

}  // namespace

void TBook::Create() {
  if (created_) return;
  created_ = true;
  Raise(Events.OnCreate);
}

void TBook::Activate() {
  active_ = true;
  Raise(Events.OnActivate);
}

void TBook::Deactivate() {
  active_ = false;
  Raise(Events.OnDeactivate);
}

void TBook::Close() {
  if (!created_) return;
  created_ = false;
  active_ = false;
  Raise(Events.OnDestroy);
}

void TBook::Click() { Raise(Events.OnClick); }
void TBook::DblClick() { Raise(Events.OnDblClick); }
void TBook::Paint() { Raise(Events.OnPaint); }

void TBook::KeyPress(char& key) {
  if (Events.OnKeyPress) Events.OnKeyPress(key);
}

void TBook::FormCreate() { timer11Enabled_ = true; }

void TBook::FormActivate() {}

void TBook::FormClose() { timer11Enabled_ = false; }

void TBook::PaintBox3Paint() {
  paintBox3Visible_ = false;
  FormActivate();
}

void TBook::Timer11Timer() {
  if (pending_.empty()) return;
  const std::string command = std::move(pending_);
  pending_.clear();
  DispatchLink(command);
  panel1Visible_ = false;
}

void TBook::DispatchLink(const std::string& link) {
  if (OnDispatchLink) {
    OnDispatchLink(link);
    return;
  }
  std::fprintf(stderr, "KelMivoBook: command %s\n", link.c_str());
}

}  // namespace bookpane

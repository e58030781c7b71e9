// The e-book pane's object: the shared pane surface over a TBook, which runs its
// own routines around the form's events.
#include "BookControl.h"

#include <atomic>
#include <memory>
#include <string>

#include "Book.h"
#include "PaneControl.h"

using namespace com;
using namespace kelmivobook;

namespace bookpane {
namespace {

std::atomic<int> gLive{0};

const TPaneIdentity kBookIdentity{IID_IActiveForm_Mivo, DIID_IActiveForm_MivoEvents, kProgId};

// The form first: the surface binds to it.
struct TBookForm : IPaneRoutines {
  TBookForm(const std::string& hostFolder, const std::string& libraryFolder) : form(hostFolder, libraryFolder) {}
  void FormCreate() override { form.FormCreate(); }
  void FormActivate() override { form.FormActivate(); }
  void FormClose() override { form.FormClose(); }
  void HandOverLink(int32_t kind, const std::string& link) override { form.HandOverLink(kind, link); }
  TBook form;
};

class TBookControl final : private TBookForm, public TPaneControl<IActiveForm_Mivo> {
 public:
  TBookControl(IComHost& host, const std::string& hostFolder, const std::string& libraryFolder)
      : TBookForm(hostFolder, libraryFolder), TPaneControl(host, form, *this, kBookIdentity, gLive) {}

  TBook& Form() { return form; }

  // The page's command waits for the form's timer: nothing runs inside the call.
  HRESULT put_msg(BSTR v) override {
    return Guard([&] { form.SetPendingCommand(ToCodePage(v)); });
  }
};

}  // namespace

HRESULT CreateBookControl(IComHost& host, const std::string& hostFolder, const std::string& libraryFolder,
                          IUnknown* outer, const IID& iid, void** object) {
  return CreatePaneControl<TBookControl>(outer, iid, object, host, hostFolder, libraryFolder);
}

int LiveBookControls() { return gLive; }

TBook& FormOf(IActiveForm_Mivo& pane) { return static_cast<TBookControl&>(pane).Form(); }

}  // namespace bookpane

/*
 * Puts an item form behind the COM surface a page scripts. Text the page reads is turned from the
 * form's GBK into UTF-16. Writes of msg and Answer are only left pending on the form, while a
 * write of ShowAnswer and the reads act during the call. Dispatch calls for the item's own members
 * end in the same get and put methods as direct interface calls, so both routes share one
 * behaviour.
 */
#include "ItemControl.h"

#include <atomic>
#include <memory>

#include "Item.h"
#include "PaneControl.h"
#include "book/PageViewState.h"
#include "rtl/Gbk.h"

using namespace com;
using namespace kelmivoitem;

namespace itempane {
namespace {

std::atomic<int> gLive{0};

const bookpane::TPaneIdentity kItemIdentity{IID_IActiveForm_Mivo_S, DIID_IActiveForm_Mivo_SEvents, kProgId};

// The form first: the surface binds to it.
struct TItemForm {
  TItemForm(const std::string& hostFolder, const std::string& libraryFolder) : item(hostFolder, libraryFolder) {}
  TItem item;
};

class TItemControl final : private TItemForm, public bookpane::TPaneControl<IActiveForm_Mivo_S> {
 public:
  // Bases are built in declaration order, so item is complete when its form is handed to
  // TPaneControl, and it is destroyed after that base.
  TItemControl(IComHost& host, const std::string& hostFolder, const std::string& libraryFolder)
      : TItemForm(hostFolder, libraryFolder), TPaneControl(host, item.Form(), item, kItemIdentity, gLive) {}

  TItem& Item() { return item; }

  // The page's writes wait for the pump: nothing runs inside the call.
  HRESULT put_msg(BSTR v) override {
    return Guard([&] { item.SetPendingMsg(ToCodePage(v)); });
  }
  HRESULT get_Answer(std::u16string* p) override {
    if (!p) return E_POINTER;
    // Reading has effects: GetAnswer stops a recording and, for a written item, commits the open
    // edit first.
    return Guard([&] { *p = rtl::GbkToUtf16(item.GetAnswer()); });
  }
  HRESULT put_Answer(BSTR v) override {
    return Guard([&] { item.SetPendingAnswer(ToCodePage(v)); });
  }
  HRESULT get_ShowAnswer(int32_t* p) override {
    if (!p) return E_POINTER;
    return Guard([&] { *p = item.GetShowAnswer(); });
  }
  HRESULT put_ShowAnswer(int32_t v) override {
    // Not queued: with a lesson loaded the page repaints before this returns. Only 1 shows the
    // answers; 2 or -1 counts as 0.
    return Guard([&] { item.SetShowAnswer(v); });
  }
  // What the item page showed at its last repaint.
  HRESULT get_SubText(std::u16string* p) override {
    if (!p) return E_POINTER;
    return Guard([&] { *p = rtl::GbkToUtf16(vizu::PageViewState().SubText); });
  }
  HRESULT put_SubText(BSTR) override { return S_OK; }
  HRESULT get_SubBmp(int32_t* p) override {
    if (!p) return E_POINTER;
    // The picture itself goes to the clipboard; the number is 1 once painted, 0 without a page box
    // or scroll bar.
    return Guard([&] { *p = item.GetSubBmp(); });
  }
  HRESULT put_SubBmp(int32_t) override { return S_OK; }

 protected:
  std::vector<bookpane::TPaneMember> MoreMembers() const override {
    return {{u"Answer", DISPID_Answer}, {u"ShowAnswer", DISPID_ShowAnswer}, {u"SubText", DISPID_SubText},
            {u"SubBmp", DISPID_SubBmp}};
  }
  HRESULT InvokeMore(DISPID id, uint16_t flags, std::vector<TVariant>& args, TVariant* result) override {
    if (flags & DISPATCH_PROPERTYPUT) {
      const std::u16string text = VariantToText(args[0]);
      switch (id) {
        case DISPID_Answer: return put_Answer(text.c_str());
        case DISPID_ShowAnswer: return put_ShowAnswer(VariantToInt(args[0]));
        case DISPID_SubText: return put_SubText(text.c_str());
        case DISPID_SubBmp: return put_SubBmp(VariantToInt(args[0]));
      }
      return DISP_E_MEMBERNOTFOUND;
    }
    // Whatever lacks the put flag is treated as a read.
    std::u16string text;
    int32_t number = 0;
    switch (id) {
      case DISPID_Answer: return Answer(get_Answer(&text), text, result);
      case DISPID_ShowAnswer: return Answer(get_ShowAnswer(&number), number, result);
      case DISPID_SubText: return Answer(get_SubText(&text), text, result);
      case DISPID_SubBmp: return Answer(get_SubBmp(&number), number, result);
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

}  // namespace

HRESULT CreateItemControl(IComHost& host, const std::string& hostFolder, const std::string& libraryFolder,
                          IUnknown* outer, const IID& iid, void** object) {
  return bookpane::CreatePaneControl<TItemControl>(outer, iid, object, host, hostFolder, libraryFolder);
}

int LiveItemControls() { return gLive; }

// The cast is unchecked, so a pane of another class would give undefined behaviour.
TItem& ItemOf(IActiveForm_Mivo_S& pane) { return static_cast<TItemControl&>(pane).Item(); }

}  // namespace itempane

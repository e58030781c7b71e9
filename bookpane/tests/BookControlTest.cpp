// The pane's surface: what a page's property calls do, when the command runs,
// which events reach the page's sink and in what order, and the library made by
// ProgID and by class id from its own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Book.h"
#include "BookControl.h"
#include "bookpane/KelMivoBookLib.h"
#include "bookpane/NamedEventSink.h"
#include "com/Com.h"
#include "com/ControlView.h"
#include "com/Dispatch.h"
#include "rtl/Gbk.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "testing/BuildPaths.h"

using namespace com;
using namespace kelmivobook;

namespace {

// A page's event sink: records each event by name but the repaints; a key press
// answers with keyAnswer when set.
class TRecordingSink final : public TNamedEventSink {
 public:
  std::vector<std::string> events;
  int16_t keySeen = 0;
  int16_t keyAnswer = 0;

  void Event(const std::string& name, int16_t* key) override {
    if (name == "OnPaint") return;
    if (key) {
      keySeen = *key;
      if (keyAnswer) *key = keyAnswer;
    }
    events.push_back(name);
  }
};

// One pane made in this process, with the commands its timer hands on.
class BookControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    ASSERT_EQ(bookpane::CreateBookControl(Host(), host_.Path() + "/", host_.Path() + "/", nullptr, IID_IActiveForm_Mivo,
                                          reinterpret_cast<void**>(&pane_)),
              S_OK);
    Form().OnDispatchLink = [this](const std::string& link) { dispatched_.push_back(link); };
  }
  void TearDown() override {
    if (cookie_) Point()->Unadvise(cookie_);
    pane_->Release();
    EXPECT_EQ(bookpane::LiveBookControls(), 0);
  }

  bookpane::TBook& Form() { return bookpane::FormOf(*pane_); }
  IConnectionPoint* Point() {
    IConnectionPointContainer* container = nullptr;
    EXPECT_EQ(pane_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    EXPECT_EQ(container->FindConnectionPoint(DIID_IActiveForm_MivoEvents, &point), S_OK);
    container->Release();
    point->Release();  // the pane keeps it
    return point;
  }
  void Connect() { ASSERT_EQ(Point()->Advise(&sink_, &cookie_), S_OK); }
  IControlView* View() {
    IControlView* view = nullptr;
    EXPECT_EQ(pane_->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&view)), S_OK);
    view->Release();
    return view;
  }

  standin::TTempFolder host_;
  standin::TTempFolder tmp_;
  standin::TUserFoldersScope tmpDir_{tmp_.Path()};
  rtl::TManualServices services_;
  IActiveForm_Mivo* pane_ = nullptr;
  TRecordingSink sink_;
  uint32_t cookie_ = 0;
  std::vector<std::string> dispatched_;
};

TEST_F(BookControlTest, TheTimerRunsOnlyTheLastCommandWrittenSinceItsLastTick) {
  struct Case {
    std::vector<std::u16string> puts;
    std::vector<std::string> dispatched;
  };
  const Case cases[] = {
      {{u"kmb://open?id=1", u"kmb://open?id=2"}, {"kmb://open?id=2"}},
      {{u""}, {}},
      {{u"kmb://a", u""}, {}},
      {{u"kmb://\u4E2D\u6587\U0001F600x"}, {rtl::Gbk("kmb://中文?x")}},
  };
  ASSERT_EQ(View()->AttachTo(nullptr), S_OK);
  for (const Case& c : cases) {
    dispatched_.clear();
    for (const std::u16string& text : c.puts) ASSERT_EQ(pane_->put_msg(text.c_str()), S_OK);
    EXPECT_TRUE(dispatched_.empty()) << "a command ran inside the property call";
    services_.Advance(1000);
    EXPECT_EQ(dispatched_, c.dispatched);
  }
}

TEST_F(BookControlTest, MsgReadsEmptyAndVersionIgnoresWhatIsWritten) {
  std::u16string read = u"x";
  ASSERT_EQ(pane_->put_msg(u"kmb://pending"), S_OK);
  ASSERT_EQ(pane_->get_msg(&read), S_OK);
  EXPECT_EQ(read, u"");
  int32_t version = 0;
  ASSERT_EQ(pane_->put_Version(1), S_OK);
  ASSERT_EQ(pane_->get_Version(&version), S_OK);
  EXPECT_EQ(version, 71005);
  // A form property round-trips, booleans as VARIANT_TRUE whatever non-zero was put.
  VARIANT_BOOL b = 0;
  ASSERT_EQ(pane_->put_KeyPreview(5), S_OK);
  ASSERT_EQ(pane_->get_KeyPreview(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  std::u16string caption;
  ASSERT_EQ(pane_->put_Caption(u"\u8BFE\u672C"), S_OK);
  ASSERT_EQ(pane_->get_Caption(&caption), S_OK);
  EXPECT_EQ(caption, u"\u8BFE\u672C");
}

// What a page's script reads by name is what the pane holds, as written last.
TEST_F(BookControlTest, APageReadsVisibleAndEnabledByNameAsTheyAre) {
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(pane_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  for (const char16_t* name : {u"Visible", u"Enabled"}) {
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(name, &id), S_OK);
    for (const bool value : {true, false, true}) {
      std::vector<TVariant> args{value};
      TVariant none;
      ASSERT_EQ(dispatch->Invoke(id, DISPATCH_PROPERTYPUT, args, &none), S_OK);
      std::vector<TVariant> noArgs;
      TVariant read;
      ASSERT_EQ(dispatch->Invoke(id, DISPATCH_PROPERTYGET, noArgs, &read), S_OK);
      EXPECT_EQ(read, TVariant(value)) << std::string(name, name + 7) << " written " << value;
    }
  }
  dispatch->Release();
}

TEST_F(BookControlTest, TheFormsEventsReachTheSinkAroundThePanesOwnWork) {
  Connect();
  IControlView* view = View();
  ASSERT_EQ(view->AttachTo(nullptr), S_OK);
  EXPECT_TRUE(Form().Timer11Enabled()) << "the form's creation work did not run";
  ASSERT_EQ(view->Activate(), S_OK);
  char key = 'a';
  sink_.keyAnswer = 0x142;  // only the low 8 bits come back
  Form().KeyPress(key);
  EXPECT_EQ(sink_.keySeen, 'a');
  EXPECT_EQ(key, 'B');
  ASSERT_EQ(view->Close(), S_OK);
  EXPECT_FALSE(Form().Timer11Enabled()) << "the form's close work did not run";
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"OnCreate", "OnActivate", "OnKeyPress", "OnDestroy"}));
}

TEST_F(BookControlTest, WithoutASinkTheFormStillDoesItsOwnWork) {
  IControlView* view = View();
  ASSERT_EQ(view->AttachTo(nullptr), S_OK);
  EXPECT_TRUE(Form().Timer11Enabled());
  Form().PaintBox3Paint();
  EXPECT_FALSE(Form().PaintBox3Visible());
  ASSERT_EQ(pane_->put_msg(u"kmb://x"), S_OK);
  EXPECT_TRUE(Form().Panel1Visible());
  services_.Advance(500);
  EXPECT_FALSE(Form().Panel1Visible());
  ASSERT_EQ(view->Close(), S_OK);
  EXPECT_FALSE(Form().Timer11Enabled());
  EXPECT_TRUE(sink_.events.empty());
}

// The library as a page's host meets it: a copy in a folder of its own,
// registered there, made by its ProgID and by its class id.
TEST(KelMivoBookLibraryTest, IsMadeByProgIdAndByClassId) {
  rtl::TManualServices services;
  standin::TTempFolder dir;
  const std::string lib = dir.Path() + "/libKelMivoBook.so";
  std::filesystem::copy_file(standin::BuildPath("KELMIVOBOOK_LIBRARY"), lib);
  SetRegistrationFile(dir.Path() + "/classes");
  ASSERT_EQ(RegisterServer(lib), S_OK);

  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(kProgId, clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_Book);
  for (const CLSID& id : {clsid, CLSID_Book}) {
    IActiveForm_Mivo* pane = nullptr;
    ASSERT_EQ(CoCreateInstance(id, IID_IActiveForm_Mivo, &pane), S_OK);
    int32_t version = 0;
    EXPECT_EQ(pane->get_Version(&version), S_OK);
    EXPECT_EQ(version, 71005);
    IControlView* view = nullptr;
    ASSERT_EQ(pane->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&view)), S_OK);
    view->Release();
    pane->Release();
  }
  ASSERT_EQ(UnregisterServer(lib), S_OK);
  EXPECT_NE(CLSIDFromProgID(kProgId, clsid), S_OK);
  SetRegistrationFile("");
}

}  // namespace

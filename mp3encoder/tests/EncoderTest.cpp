// The control against a stand-in engine: what it hands the engine, what it writes,
// and every text it fails with.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "EncoderFixture.h"
#include "com/ClassInfo.h"
#include "com/Persist.h"
#include "mp3encoder/QorMP3Encoder.h"
#include "rtl/RegistryStore.h"
#include "testing/BuildPaths.h"

using namespace qormp3;
using namespace lameenc;

namespace {

// One 32-bit value to put at byte offset `at` of an engine record. Record() applies a list of
// these in order, so a later entry for the same offset wins.
struct Field {
  size_t at;
  uint32_t value;
};

// Takes every free file descriptor of the process until it goes.
class TNoFreeDescriptors {
 public:
  // Fills the descriptor table by lowering the soft limit to just above the highest descriptor in
  // use and then duplicating one descriptor into each gap below it. If the highest were 9, the
  // limit would become 10 and only the unused numbers under 10 would need filling, however large
  // the process's real limit is.
  TNoFreeDescriptors() {
    getrlimit(RLIMIT_NOFILE, &old_);
    const int spare = ::open("/dev/null", O_RDONLY);
    int top = spare;
    // The entries of /proc/self/fd are named by descriptor number. The directory's own descriptor
    // is among them while the loop runs, and the number it frees afterwards is filled by the dup
    // loop like any other gap.
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) top = std::max(top, std::stoi(e.path().filename()));
    rlimit low = old_;
    // The limit is one more than the highest number that may be handed out, hence the + 1. Only
    // the soft limit changes, so the destructor can raise it again without privileges.
    low.rlim_cur = static_cast<rlim_t>(top) + 1;
    setrlimit(RLIMIT_NOFILE, &low);
    held_.push_back(spare);
    // Runs until dup fails, which is the state the test needs. Each copy is kept so that the
    // destructor can give it back.
    for (int fd; (fd = ::dup(spare)) >= 0;) held_.push_back(fd);
  }
  ~TNoFreeDescriptors() {
    for (int fd : held_) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old_);
  }

 private:
  rlimit old_{};
  std::vector<int> held_;
};

// Builds an expected record from the values that all the cases share, with the listed fields set
// on top. A field that a case leaves out is still compared, against what a new BE_CONFIG holds
// there, so an unexpected value from the control shows up as a difference.
BE_CONFIG Record(std::initializer_list<Field> fields) {
  BE_CONFIG c;
  c.Set(cfg::Config, 256);
  c.Set(cfg::StructVersion, 1);
  c.Set(cfg::StructSize, 331);
  c.Set(cfg::MpegVersion, 1);
  c.Set(cfg::Original, 1);
  for (auto f : fields) c.Set(f.at, f.value);
  return c;
}

// Compares two records in steps of four bytes and returns the offsets that differ with both
// values; an empty string means they are equal. If the size is not a multiple of four, the last
// step compares just the bytes that remain, and its message shows the first of them.
std::string RecordDiff(const BE_CONFIG& want, const BE_CONFIG& got) {
  std::string d;
  for (size_t i = 0; i < kConfigSize; i += 4) {
    size_t n = std::min<size_t>(4, kConfigSize - i);
    if (std::memcmp(want.Bytes + i, got.Bytes + i, n) != 0)
      d += " @" + std::to_string(i) + " want " + std::to_string(n == 4 ? want.Get(i) : want.Bytes[i]) + " got " +
           std::to_string(n == 4 ? got.Get(i) : got.Bytes[i]);
  }
  return d;
}

class Encoder : public EncoderFixture {
 protected:
  // With the fake engine installed, fake_ points at the state inside that library. The control has
  // to load the same file for the tests to see what it handed over, which is why the engine is
  // copied beside the control and opened from there.
  void SetUp() override { Install(standin::BuildPath("FAKE_ENGINE").c_str()); }

  // The callers' sequence around one write of `data`.
  bool EncodeFile(TQorMP3Encoder& e, const std::string& name, const std::string& data) {
    // The prompt is off because tests write the same name more than once. The chain stops at the
    // first step that fails, so LastError() afterwards belongs to that step.
    e.SetOverwritePrompt(false);
    return e.Open(Path(name)) && e.Write(data.data(), static_cast<int32_t>(data.size())) && e.Close();
  }
};

// Each case sets up a new encoder, encodes eight zero bytes and compares the record the engine
// received. Where several modes are set, the last accepted one decides. Bit rates asked for at
// 22050 Hz arrive halved and in kbit/s: 80000 gives 40, 144000 gives 72 and 160000 gives 80, while
// 128000 at 44100 Hz stays 128.
TEST_F(Encoder, ConfigurationRecordFollowsFormatAndMode) {
  using Setup = std::function<void(TQorMP3Encoder&)>;
  struct Case {
    const char* name;
    Setup setup;
    BE_CONFIG want;
  } cases[] = {
      {"the callers' sequence, mono 22050 Hz",
       [](TQorMP3Encoder& e) {
         e.SetInputFormat(1, 22050, 16);
         e.SetOutputFormatVBR(0.25f);
         e.SetOutputFormatABR(80000);
         e.SetOutputFormatCBR(80000);
       },
       Record({{cfg::SampleRate, 22050}, {cfg::Mode, 3}, {cfg::Bitrate, 40}, {cfg::Preset, 0}, {cfg::WriteVbrHeader, 1}})},
      {"stereo 44100 Hz CBR 128000",
       [](TQorMP3Encoder& e) {
         e.SetInputFormat(2, 44100, 16);
         e.SetOutputFormatCBR(128000);
       },
       Record({{cfg::SampleRate, 44100}, {cfg::Mode, 0}, {cfg::Bitrate, 128}, {cfg::Preset, 12}})},
      {"a new object", [](TQorMP3Encoder&) {},
       Record({{cfg::SampleRate, 44100}, {cfg::Mode, 0}, {cfg::Preset, 6}, {cfg::WriteVbrHeader, 1}})},
      {"VBR 0.3", [](TQorMP3Encoder& e) { e.SetInputFormat(1, 22050, 16), e.SetOutputFormatVBR(0.3f); },
       Record({{cfg::SampleRate, 22050}, {cfg::Mode, 3}, {cfg::Preset, 13}, {cfg::WriteVbrHeader, 1}})},
      {"VBR 0.6", [](TQorMP3Encoder& e) { e.SetInputFormat(1, 22050, 16), e.SetOutputFormatVBR(0.6f); },
       Record({{cfg::SampleRate, 22050}, {cfg::Mode, 3}, {cfg::Preset, 6}, {cfg::WriteVbrHeader, 1}})},
      {"VBR 0.375, half-way", [](TQorMP3Encoder& e) { e.SetInputFormat(1, 22050, 16), e.SetOutputFormatVBR(0.375f); },
       Record({{cfg::SampleRate, 22050}, {cfg::Mode, 3}, {cfg::Preset, 13}, {cfg::WriteVbrHeader, 1}})},
      {"VBR 1.0", [](TQorMP3Encoder& e) { e.SetInputFormat(1, 22050, 16), e.SetOutputFormatVBR(1.0f); },
       Record({{cfg::SampleRate, 22050}, {cfg::Mode, 3}, {cfg::Preset, 10}, {cfg::WriteVbrHeader, 1}})},
      {"stereo 44100 Hz ABR 192000",
       [](TQorMP3Encoder& e) { e.SetInputFormat(2, 44100, 16), e.SetOutputFormatABR(192000); },
       Record({{cfg::SampleRate, 44100}, {cfg::Mode, 0}, {cfg::Preset, 11}, {cfg::VbrAbrBps, 192000},
               {cfg::WriteVbrHeader, 1}})},
      {"mono 22050 Hz CBR 144000",
       [](TQorMP3Encoder& e) { e.SetInputFormat(1, 22050, 16), e.SetOutputFormatCBR(144000); },
       Record({{cfg::SampleRate, 22050}, {cfg::Mode, 3}, {cfg::Bitrate, 72}, {cfg::Preset, 2}, {cfg::WriteVbrHeader, 1}})},
      {"stereo 22050 Hz CBR 160000",
       [](TQorMP3Encoder& e) { e.SetInputFormat(2, 22050, 16), e.SetOutputFormatCBR(160000); },
       Record({{cfg::SampleRate, 22050}, {cfg::Mode, 1}, {cfg::Bitrate, 80}, {cfg::Preset, 2}, {cfg::WriteVbrHeader, 1}})},
      {"VBR 1.5 refused: the CBR before it stays",
       [](TQorMP3Encoder& e) {
         e.SetInputFormat(1, 22050, 16);
         e.SetOutputFormatCBR(80000);
         // A refused mode must leave the earlier one whole, so the record still carries the 40 of
         // the CBR call. NaN is tried as well because it compares false with both bounds: a check
         // written as "below 0 or above 1" would let it through.
         EXPECT_FALSE(e.SetOutputFormatVBR(1.5f));
         EXPECT_FALSE(e.SetOutputFormatVBR(std::nanf("")));
       },
       Record({{cfg::SampleRate, 22050}, {cfg::Mode, 3}, {cfg::Bitrate, 40}, {cfg::Preset, 0}, {cfg::WriteVbrHeader, 1}})},
  };
  for (auto& c : cases) {
    TQorMP3Encoder e;
    ASSERT_TRUE(e.Created()) << e.LastError();
    c.setup(e);
    // A Write is needed here, since the engine is started by the first Write and not by Open; a
    // file opened and closed without one stays empty. fake_->Config then holds the record of the
    // latest stream, so it must be read before the next case runs.
    ASSERT_TRUE(EncodeFile(e, "a.mp3", std::string(8, '\0'))) << c.name << ": " << e.LastError();
    EXPECT_EQ(RecordDiff(c.want, fake_->Config), "") << c.name;
  }
}

// The bit rate is checked against the input rate set at the time of the call, so a caller must set
// the input format first. 144000 is refused at 44100 Hz and accepted at 22050 Hz, and 320000 the
// other way round.
TEST_F(Encoder, CbrListDependsOnTheInputRateOfTheMoment) {
  TQorMP3Encoder e;
  e.SetInputFormat(1, 44100, 16);
  EXPECT_FALSE(e.SetOutputFormatCBR(144000));
  EXPECT_TRUE(e.SetOutputFormatCBR(320000));
  e.SetInputFormat(1, 22050, 16);
  EXPECT_TRUE(e.SetOutputFormatCBR(144000));
  EXPECT_FALSE(e.SetOutputFormatCBR(320000));
}

TEST_F(Encoder, PcmReachesTheEngineInChunksWithEightBitSamplesWidened) {
  TQorMP3Encoder e;
  e.SetInputFormat(1, 22050, 16);
  std::vector<int16_t> ramp(2048);
  // The ramp runs from -7000 to 7329 in steps of 7, so no two samples are equal and a lost,
  // repeated or shifted byte shows in the comparison.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 7 - 7000);
  e.SetOverwritePrompt(false);
  ASSERT_TRUE(e.Open(Path("ramp.mp3")));
  // The pipe joins writes of any size, even ones that end inside a sample.
  const char* bytes16 = reinterpret_cast<const char*>(ramp.data());
  // The three writes add up to 1001 + 2046 + 1049 = 4096 bytes, the whole ramp. The first two end
  // at the odd offsets 1001 and 3047, each in the middle of a 16-bit sample, so the reading side
  // has to carry a half sample over.
  ASSERT_TRUE(e.Write(bytes16, 1001));
  ASSERT_TRUE(e.Write(bytes16 + 1001, 2046));
  ASSERT_TRUE(e.Write(bytes16 + 3047, 1049));
  ASSERT_TRUE(e.Close());
  EXPECT_EQ(fake_->Samples, ramp);
  for (uint32_t c : fake_->Chunks) EXPECT_LE(c, 1152u);
  // The fake engine gives "EEEE" for each chunk and "DONE" when the stream is ended, so the file's
  // content shows both that no chunk's output was lost and that the flush came last.
  EXPECT_EQ(Bytes(Path("ramp.mp3")), std::string(4 * fake_->Chunks.size(), 'E') + "DONE");

  // The fake keeps adding samples across streams; without this the second comparison would still
  // see the ramp.
  fake_->Samples.clear();
  e.SetInputFormat(1, 22050, 8);
  const uint8_t bytes[] = {128, 0, 255};
  ASSERT_TRUE(e.Open(Path("eight.mp3")));
  ASSERT_TRUE(e.Write(bytes, 3));
  ASSERT_TRUE(e.Close());
  // Unsigned 8-bit samples centre on 128 and become (b - 128) * 256: 128 gives 0, 0 gives -32768
  // and 255 gives 32512, so full scale at the top is not quite 32767.
  EXPECT_EQ(fake_->Samples, (std::vector<int16_t>{0, -32768, 32512}));
}

TEST_F(Encoder, EachStreamOfOneObjectEndsBeforeItsCloseReturns) {
  TQorMP3Encoder e;
  e.SetInputFormat(1, 22050, 16);
  e.SetOverwritePrompt(false);
  // Each write is 92160 bytes, more than a default Linux pipe holds (65536), so Write has to wait
  // while the thread reads. Ten of them make 460800 samples per stream, and a Close that did not
  // wait for the thread would leave some out of the file.
  const std::string pcm(2304 * 40, '\1');
  for (const char* name : {"first.mp3", "second.mp3"}) {
    // The chunk list covers both streams, so the count before Open marks where this stream's
    // chunks begin.
    size_t before = fake_->Chunks.size();
    ASSERT_TRUE(e.Open(Path(name)));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(e.Write(pcm.data(), static_cast<int32_t>(pcm.size())));
    ASSERT_TRUE(e.Close());
    // Reads of at most one chunk each: every sample of this stream is in its file.
    const size_t chunks = fake_->Chunks.size() - before;
    size_t samples = 0;
    for (size_t i = before; i < fake_->Chunks.size(); ++i) samples += fake_->Chunks[i];
    EXPECT_EQ(samples, pcm.size() * 10 / 2) << name;
    EXPECT_EQ(Bytes(Path(name)), std::string(4 * chunks, 'E') + "DONE") << name;
  }
  // One engine close per stream, and one VBR header call for each named file, in the order in
  // which the files were closed.
  EXPECT_EQ(fake_->Closes, 2);
  EXPECT_EQ(fake_->VbrHeaderFiles, (std::vector<std::string>{Path("first.mp3"), Path("second.mp3")}));
}

TEST_F(Encoder, NamesPropertiesAndTheTagObject) {
  TQorMP3Encoder e;
  EXPECT_EQ(e.Filename(), u"");
  EXPECT_TRUE(e.AddExtension());
  EXPECT_TRUE(e.OverwritePrompt());
  // Any nonzero value counts as true and is read back as -1, the COM form of true, not as the 5
  // that was put.
  e.ControlInterface()->put_AddExtension(5);
  int16_t v = 0;
  e.ControlInterface()->get_AddExtension(&v);
  EXPECT_EQ(v, -1);
  e.ControlInterface()->put_OverwritePrompt(0);
  e.ControlInterface()->get_OverwritePrompt(&v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(e.ControlInterface()->get_Filename(nullptr), com::E_POINTER);

  // The extension is added only when the flag is set and the name does not already end in it,
  // whatever the case: "Second.MP3" stays as given. Filename() then returns the name actually
  // created, not the one passed in.
  struct {
    const char* given;
    bool addExtension;
    const char* made;
  } names[] = {{"lesson", true, "lesson.mp3"}, {"Second.MP3", true, "Second.MP3"}, {"plain", false, "plain"}, {"a", true, "a.mp3"}};
  for (auto& n : names) {
    e.SetAddExtension(n.addExtension);
    ASSERT_TRUE(e.Open(Path(n.given)));
    EXPECT_EQ(e.Filename(), com::Utf8ToUtf16(Path(n.made)));
    EXPECT_TRUE(std::filesystem::exists(Path(n.made))) << n.made;
    ASSERT_TRUE(e.Close());
  }

  // get_TagData hands out a reference that the caller must release. It leads to the same tag
  // object as TagData(), which is why a title set through one is read through the other.
  IAudioTag* tags = nullptr;
  ASSERT_EQ(e.ControlInterface()->get_TagData(&tags), com::S_OK);
  tags->put_Title(u"Lesson 1");
  tags->put_Comment(nullptr);
  std::u16string title;
  e.TagData()->get_Title(&title);
  EXPECT_EQ(title, u"Lesson 1");
  tags->Release();
}

// A late-bound caller (a page's script) reaches every member its class info names,
// by the number the info gives, with values as it holds them; what late binding
// cannot carry (a handle, a record, an object, bytes it was not given) is refused,
// and a failure leaves the control's words for the caller.
TEST_F(Encoder, ALateBoundCallerReachesTheMembersItsClassInfoNames) {
  TQorMP3Encoder e;
  com::IDispatch* d = nullptr;
  ASSERT_EQ(e.ControlInterface()->QueryInterface(com::IID_IDispatch, reinterpret_cast<void**>(&d)), com::S_OK);
  com::IProvideClassInfo2* info = nullptr;
  ASSERT_EQ(d->QueryInterface(com::IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)), com::S_OK);
  com::ITypeInfo* type = nullptr;
  ASSERT_EQ(info->GetClassInfo(&type), com::S_OK);
  com::TTypeAttr attr;
  type->GetTypeAttr(&attr);
  EXPECT_EQ(attr.Guid, CLSID_QorMP3Encoder);
  // The default interface and the default source, as the class's own ids say.
  com::GUID events;
  ASSERT_EQ(info->GetGUID(com::GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), com::S_OK);
  com::ITypeInfo *members = nullptr, *source = nullptr;
  // Sorts the class's interfaces by their source flag: the one it calls out on goes to `source`,
  // the one callers use to `members`. The loop keeps one of each kind, so with two of a kind the
  // later would replace the earlier.
  for (uint32_t i = 0; i < attr.ImplTypes; ++i) {
    int32_t flags = 0;
    com::ITypeInfo* t = nullptr;
    type->GetImplTypeFlags(i, &flags);
    type->GetRefTypeOfImplType(i, &t);
    (flags & com::IMPLTYPEFLAG_FSOURCE ? source : members) = t;
  }
  ASSERT_TRUE(members && source);
  com::TTypeAttr a;
  members->GetTypeAttr(&a);
  EXPECT_EQ(a.Guid, IID_IQorAudioEncoder);
  source->GetTypeAttr(&a);
  EXPECT_EQ(a.Guid, events);
  EXPECT_EQ(events, DIID__IQorAudioEncoderEvents);
  com::TFuncDesc f;
  int named = 0;
  // Walks the functions until the index runs past the end. Each name must lead through
  // GetIDsOfNames to the same number the type information gives, since a script relies on the
  // first and a compiled caller may rely on the second.
  for (uint32_t i = 0; members->GetFuncDesc(i, &f) == com::S_OK; ++i, ++named) {
    com::DISPID id = 0;
    EXPECT_EQ(d->GetIDsOfNames(f.Name, &id), com::S_OK) << com::Utf16ToUtf8(f.Name);
    EXPECT_EQ(id, f.MemberId) << com::Utf16ToUtf8(f.Name);
  }
  // Guards against a loop that ended early or never ran. Adding a member to the interface's type
  // information means changing this number.
  EXPECT_EQ(named, 15);
  info->Release();

  using com::TVariant;
  // Arguments are listed in the order of the method's parameters, not reversed as in the
  // DISPPARAMS array of Windows.
  auto invoke = [&](com::DISPID id, uint16_t flags, std::vector<TVariant> args, TVariant* result = nullptr) {
    return d->Invoke(id, flags, args, result);
  };
  const uint16_t call = com::DISPATCH_METHOD, put = com::DISPATCH_PROPERTYPUT, get = com::DISPATCH_PROPERTYGET;
  TVariant v;
  // 0.5 must come out as true: a conversion to a flag asks whether the value is nonzero. Going
  // through an integer first would cut it to 0 and give false.
  EXPECT_EQ(invoke(DISPID_OverwritePrompt, put, {0.5}), com::S_OK);
  EXPECT_EQ(invoke(DISPID_OverwritePrompt, get, {}, &v), com::S_OK);
  EXPECT_EQ(v, TVariant(true));
  EXPECT_EQ(invoke(DISPID_OverwritePrompt, put, {u"False"}), com::S_OK);
  EXPECT_EQ(invoke(DISPID_AddExtension, put, {0}), com::S_OK);
  EXPECT_FALSE(e.OverwritePrompt());
  EXPECT_FALSE(e.AddExtension());
  EXPECT_EQ(invoke(DISPID_SetInputFormat, call, {1, u"22050", 16}), com::S_OK);
  EXPECT_EQ(invoke(DISPID_SetOutputFormatVBR, call, {0.25}), com::S_OK);
  EXPECT_EQ(invoke(DISPID_SetOutputFormatCBR, call, {80000}), com::S_OK);
  EXPECT_EQ(invoke(DISPID_Open, call, {com::Utf8ToUtf16(Path("late.mp3"))}), com::S_OK);
  const com::TBytes pcm = {1, 0, 2, 0, 3, 0, 4, 0};
  // These calls are made while late.mp3 is open, and none of them may disturb the stream: the
  // samples checked further down are just those of the one Write that is accepted.
  struct Refused {
    const char* what;
    com::DISPID id;
    std::vector<TVariant> args;
    com::HRESULT hr;
  } refused[] = {
      {"more bytes than given", DISPID_Write, {pcm, 10}, com::E_INVALIDARG},
      {"a text for bytes", DISPID_Write, {u"abc", 3}, com::DISP_E_TYPEMISMATCH},
      {"no count", DISPID_Write, {pcm}, com::DISP_E_BADPARAMCOUNT},
      {"a handle", DISPID_OpenHandle, {1}, com::DISP_E_TYPEMISMATCH},
      {"a record", DISPID_SetInputFormatWFX, {0}, com::DISP_E_TYPEMISMATCH},
      {"no member", 99, {}, com::DISP_E_MEMBERNOTFOUND},
  };
  for (Refused& r : refused) EXPECT_EQ(d->Invoke(r.id, call, r.args, nullptr), r.hr) << r.what;
  // A count smaller than the bytes given is allowed. Six of the eight bytes are taken, so the
  // engine gets 1, 2 and 3 and not the fourth sample.
  EXPECT_EQ(invoke(DISPID_Write, call, {pcm, 6}), com::S_OK);
  EXPECT_EQ(invoke(DISPID_Close, call, {}), com::S_OK);
  EXPECT_EQ(fake_->Samples, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(fake_->Config.Get(cfg::Bitrate), 40u);
  EXPECT_EQ(invoke(DISPID_Filename, get, {}, &v), com::S_OK);
  EXPECT_EQ(v, TVariant(com::Utf8ToUtf16(Path("late.mp3"))));

  com::TErrorInfo error;
  // Reading the error information also clears it, so what the next check finds can come only from
  // the SetInputFormat call after it.
  com::GetErrorInfo(error);
  EXPECT_EQ(invoke(DISPID_SetInputFormat, call, {3, 22050, 16}), com::DISP_E_EXCEPTION);
  ASSERT_TRUE(com::GetErrorInfo(error));
  EXPECT_EQ(error.Description, u"Input must have 1 or 2 channels.");
  d->Release();
}

// A container saves the two flags and loads them into another control, through a
// stream or a storage; a stream that is short or not the control's changes nothing.
TEST_F(Encoder, TheTwoFlagsAreSavedAndLoadedWholeOrNotAtAll) {
  TQorMP3Encoder a, b;
  // QueryInterface adds a reference, so each pointer returned here is released at the end of the
  // test.
  auto persist = [](TQorMP3Encoder& e) {
    com::IPersistStreamInit* p = nullptr;
    e.ControlInterface()->QueryInterface(com::IID_IPersistStreamInit, reinterpret_cast<void**>(&p));
    return p;
  };
  com::IPersistStreamInit *pa = persist(a), *pb = persist(b);
  ASSERT_TRUE(pa && pb);
  com::CLSID clsid;
  pa->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_QorMP3Encoder);
  EXPECT_EQ(pa->IsDirty(), com::S_FALSE);
  a.SetAddExtension(false);
  EXPECT_EQ(pa->IsDirty(), com::S_OK);
  auto* saved = new com::TMemoryStream;
  saved->AddRef();
  // The second argument asks Save to clear the dirty mark, which the next line checks. Saving with
  // false would leave the control dirty.
  ASSERT_EQ(pa->Save(saved, true), com::S_OK);
  EXPECT_EQ(pa->IsDirty(), com::S_FALSE);
  uint64_t most = 0;
  pa->GetSizeMax(&most);
  EXPECT_EQ(saved->Bytes().size(), most);
  // Save leaves the stream's position behind the data, so it must go back to the start before Load
  // can read it.
  saved->Rewind();
  ASSERT_EQ(pb->Load(saved), com::S_OK);
  EXPECT_FALSE(b.AddExtension());
  EXPECT_TRUE(b.OverwritePrompt());

  // Through a storage, the other flag; then streams that are not whole.
  a.SetAddExtension(true);
  a.SetOverwritePrompt(false);
  // Now both flags of `a` are the opposite of what the stream saved. After this load, `b` has seen
  // each flag both on and off, so a flag that was dropped or swapped with the other would show.
  com::IPersistStorage *sa = nullptr, *sb = nullptr;
  a.ControlInterface()->QueryInterface(com::IID_IPersistStorage, reinterpret_cast<void**>(&sa));
  b.ControlInterface()->QueryInterface(com::IID_IPersistStorage, reinterpret_cast<void**>(&sb));
  ASSERT_TRUE(sa && sb);
  auto* storage = new com::TMemoryStorage;
  storage->AddRef();
  ASSERT_EQ(sa->Save(storage, false), com::S_OK);
  ASSERT_EQ(sb->Load(storage), com::S_OK);
  EXPECT_TRUE(b.AddExtension());
  EXPECT_FALSE(b.OverwritePrompt());

  std::string flagNotBool = saved->Bytes();
  flagNotBool[12] = 3;
  // One stream is a byte short, the other has a byte that is neither form of a flag. Both come
  // from the first save, whose flags are the opposite of what `b` holds now, so a Load that stored
  // one flag before finding the fault would be noticed.
  for (const std::string& bytes : {saved->Bytes().substr(0, saved->Bytes().size() - 1), flagNotBool}) {
    auto* bad = new com::TMemoryStream(bytes);
    bad->AddRef();
    EXPECT_TRUE(com::FAILED(pb->Load(bad)));
    bad->Release();
    EXPECT_TRUE(b.AddExtension());
    EXPECT_FALSE(b.OverwritePrompt());
  }
  saved->Release();
  storage->Release();
  for (com::IUnknown* p : std::initializer_list<com::IUnknown*>{pa, pb, sa, sb}) p->Release();
}

TEST_F(Encoder, ExistingFileAsksBeforeItIsReplaced) {
  rtl::WriteFileBytes(Path("old.mp3"), "old");
  TQorMP3Encoder e;
  // The answers to the message box are queued before the call that asks. A No makes Open fail
  // before it touches the file, so the old content must still be there.
  services_.BoxAnswers.push_back(rtl::mrNo);
  EXPECT_FALSE(e.Open(Path("old.mp3")));
  EXPECT_EQ(e.LastError(), "Cancelled by user.");
  ASSERT_EQ(services_.Boxes.size(), 1u);
  EXPECT_EQ(services_.Boxes[0].Text, "File already exists. Do you wish to overwrite it?");
  EXPECT_EQ(services_.Boxes[0].Caption, "MP3 Encoder Control");
  EXPECT_EQ(Bytes(Path("old.mp3")), "old");

  services_.BoxAnswers.push_back(rtl::mrYes);
  ASSERT_TRUE(e.Open(Path("old.mp3")));
  // Closed without a Write, the engine was not started, so the replaced file is empty: no frames
  // and no flush output.
  ASSERT_TRUE(e.Close());
  EXPECT_EQ(Bytes(Path("old.mp3")), "");
  e.SetOverwritePrompt(false);
  ASSERT_TRUE(e.Open(Path("old.mp3")));
  // Still two boxes: with the prompt off, the third Open replaced the file without asking.
  EXPECT_EQ(services_.Boxes.size(), 2u);
}

TEST_F(Encoder, EveryCallerFailureHasItsExactText) {
  using Step = std::function<bool(TQorMP3Encoder&)>;
  // Each case is a call that must be refused, with its exact text. Where two arguments are wrong,
  // the text shows which check comes first: 0 channels with 24 bits reports the channels. In the
  // wave format records the first value is the format tag, where 1 is PCM and 3 is floating point.
  struct Case {
    Step fails;
    const char* text;
  } cases[] = {
      {[](TQorMP3Encoder& e) { return e.SetInputFormat(3, 22050, 16); }, "Input must have 1 or 2 channels."},
      {[](TQorMP3Encoder& e) { return e.SetInputFormat(0, 22050, 24); }, "Input must have 1 or 2 channels."},
      {[](TQorMP3Encoder& e) { return e.SetInputFormat(1, 22050, 24); }, "Input must have 8 or 16 bits per sample."},
      {[](TQorMP3Encoder& e) { return e.SetInputFormat(1, 22000, 16); },
       "Wrong input sample rate. Possible values are: 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000."},
      {[](TQorMP3Encoder& e) { return e.SetInputFormatWFX({3, 1, 22050, 88200, 4, 32, 0}); },
       "Only uncompressed PCM wave format is supported."},
      {[](TQorMP3Encoder& e) { return e.SetInputFormatWFX({1, 1, 22050, 44100, 2, 12, 0}); },
       "Input must have 8 or 16 bits per sample."},
      {[](TQorMP3Encoder& e) { return e.SetOutputFormatVBR(-0.01f); }, "fQuality must be between 0 and 1."},
      {[](TQorMP3Encoder& e) { return e.SetOutputFormatABR(79999); }, "Bitrate must be between 80000 and 320000 in ABR mode."},
      {[](TQorMP3Encoder& e) { return e.SetOutputFormatABR(320001); }, "Bitrate must be between 80000 and 320000 in ABR mode."},
      {[](TQorMP3Encoder& e) { return e.SetOutputFormatCBR(81000); }, "Wrong bitrate specified for this input format."},
      {[](TQorMP3Encoder& e) { return e.OpenHandle(-1); }, "Internal error #4. Null handle passed to OpenHandle method."},
  };
  // A new encoder for each case, so that a text left by the case before cannot pass for this one.
  for (auto& c : cases) {
    TQorMP3Encoder e;
    EXPECT_FALSE(c.fails(e)) << c.text;
    EXPECT_EQ(e.LastError(), c.text);
    EXPECT_EQ(e.LastResult(), com::DISP_E_EXCEPTION);
  }

  TQorMP3Encoder e;
  // The folder "missing" does not exist, so creating the file fails with the system's ENOENT text,
  // which is added to the control's own.
  EXPECT_FALSE(e.Open(Path("missing/a.mp3")));
  EXPECT_EQ(e.LastError(), "Internal error #3. Cannot create file. System error message: No such file or directory.");

  // Through the interface: the error information names the control's ProgID.
  EXPECT_EQ(e.ControlInterface()->SetInputFormat(1, 1, 16), com::DISP_E_EXCEPTION);
  com::TErrorInfo info;
  ASSERT_TRUE(com::GetErrorInfo(info));
  EXPECT_EQ(info.Source, u"Zakit.MP3Encoder.1");
  EXPECT_EQ(info.Iid, com::GUID_NULL);
  // A null pointer is answered with the plain code and no error information. The information of
  // the call before was already taken above, so the check after this one would find something only
  // if this call had set it.
  EXPECT_EQ(e.ControlInterface()->SetInputFormatWFX(nullptr), com::E_POINTER);
  EXPECT_FALSE(com::GetErrorInfo(info));
}

TEST_F(Encoder, EngineAndSystemFailuresHaveTheirExactTexts) {
  fake_->FailInit = true;
  const std::string pcm(8, '\0');
  {
    // The same engine failure has two numbers, depending on how the stream was set up: 5 after a
    // constant bit rate was chosen, 6 for a new object with its default preset.
    TQorMP3Encoder e;
    e.SetInputFormat(1, 22050, 16);
    e.SetOutputFormatCBR(80000);
    EXPECT_FALSE(EncodeFile(e, "direct.mp3", pcm));
    EXPECT_EQ(e.LastError(), "Internal error #5. beInitStream failed.");
  }
  {
    TQorMP3Encoder e;
    EXPECT_FALSE(EncodeFile(e, "preset.mp3", pcm));
    EXPECT_EQ(e.LastError(), "Internal error #6. beInitStream failed.");
  }
  fake_->FailInit = false;
  fake_->FailDeinit = true;
  {
    TQorMP3Encoder e;
    EXPECT_FALSE(EncodeFile(e, "flush.mp3", pcm));
    EXPECT_EQ(e.LastError(), "Internal error #10.");
  }
  fake_->FailDeinit = false;
  {
    TQorMP3Encoder e;
    e.SetOverwritePrompt(false);
    // The file is opened before the descriptors run out, so that the failure falls on the pipe
    // that Write creates and not on the file.
    ASSERT_TRUE(e.Open(Path("nopipe.mp3")));
    const int closes = fake_->Closes;
    {
      // The inner block ends the shortage before the second Write, which must succeed on the same
      // object without a new Open.
      TNoFreeDescriptors none;
      EXPECT_FALSE(e.Write(pcm.data(), 8));
    }
    EXPECT_EQ(e.LastError(), "Internal error #7. Cannot create pipe. System error message: Too many open files.");
    // The engine's stream of the failed start is released, and the next Write starts again.
    EXPECT_EQ(fake_->Closes, closes + 1);
    EXPECT_TRUE(e.Write(pcm.data(), 8));
    EXPECT_TRUE(e.Close());
  }
}

// The thread has no caller to return an error to, so it reports through OnError, which runs when
// the test's services handle their queue. The 16-bit and 8-bit paths have their own numbers, so
// both are run.
TEST_F(Encoder, ThreadFailuresArriveThroughOnErrorAndNeverKillTheProcess) {
  struct Case {
    int bits;
    const char* text;
  } cases[] = {{16, "Internal error #19. Encoding failed."}, {8, "Internal error #17. Encoding failed."}};
  fake_->FailEncode = true;
  for (auto& c : cases) {
    TQorMP3Encoder e;
    std::vector<std::string> errors;
    e.OnError = [&](const std::string& t) { errors.push_back(t); };
    e.SetInputFormat(1, 22050, c.bits);
    e.SetOverwritePrompt(false);
    ASSERT_TRUE(e.Open(Path("fail.mp3")));
    const std::string pcm(4096, '\0');
    // This Write succeeds although the engine will fail: it only puts the bytes into the pipe, and
    // the thread meets the failure later.
    ASSERT_TRUE(e.Write(pcm.data(), 4096));
    ASSERT_TRUE(services_.RunUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{c.text});
    // The thread has gone: writing on fails with the pipe's error, no signal.
    bool failed = false;
    // The error can arrive a moment before the thread's end of the pipe is closed, so the first
    // writes may still succeed. The count bounds the loop, so that a pipe that never breaks fails
    // the test.
    for (int i = 0; i < 100000 && !failed; ++i) failed = !e.Write(pcm.data(), 4096);
    ASSERT_TRUE(failed);
    EXPECT_EQ(e.LastError(), "Internal error #9. Pipe broken. System error message: Broken pipe.");
    // No flush after the thread gave the engine up, and Close says the file is not whole.
    int closes = fake_->Closes;
    EXPECT_FALSE(e.Close());
    EXPECT_EQ(e.LastError(), c.text);
    EXPECT_EQ(fake_->Closes, closes);
  }
  fake_->FailEncode = false;

  // Write after Close without Open: a stream with no output.
  cases[0].text = "Internal error #20. Cannot write. System error message: Bad file descriptor";
  cases[1].text = "Internal error #18. Cannot write. System error message: Bad file descriptor";
  for (auto& c : cases) {
    TQorMP3Encoder e;
    std::vector<std::string> errors;
    e.OnError = [&](const std::string& t) { errors.push_back(t); };
    e.SetInputFormat(1, 22050, c.bits);
    // A complete file is made first, and its bytes are compared at the end: the stray Write that
    // follows must not reach it.
    ASSERT_TRUE(EncodeFile(e, "done.mp3", std::string(8, '\0')));
    const std::string before = Bytes(Path("done.mp3"));
    // Starts a new stream although no file is open. Write itself succeeds, and the thread then
    // fails with EBADF when it has output to write; Close reports that failure once more under its
    // own number.
    ASSERT_TRUE(e.Write(std::string(4096, '\0').data(), 4096));
    ASSERT_TRUE(services_.RunUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{c.text});
    EXPECT_FALSE(e.Close());
    EXPECT_EQ(e.LastError(), "Internal error #11. Write error. System error message: Bad file descriptor.");
    EXPECT_EQ(Bytes(Path("done.mp3")), before);
  }

  // With no sink connected the error is dropped.
  fake_->FailEncode = true;
  // The bare interface is used because TQorMP3Encoder offers OnError, while here nothing listens
  // for the event.
  IQorAudioEncoder* raw = nullptr;
  ASSERT_EQ(com::CoCreateInstance(CLSID_QorMP3Encoder, IID_IQorAudioEncoder, &raw), com::S_OK);
  raw->put_OverwritePrompt(0);
  const std::u16string name = com::Utf8ToUtf16(Path("nosink.mp3"));
  ASSERT_EQ(raw->Open(name.c_str()), com::S_OK);
  ASSERT_EQ(raw->Write(reinterpret_cast<const uint8_t*>("\0\0\0\0"), 4), com::S_OK);
  raw->Close();
  // Runs the queued error while the object still exists; the second Drain runs whatever is left
  // once it has been released.
  services_.Drain();
  raw->Release();
  services_.Drain();
}

TEST_F(Encoder, SuppliedHandleStaysTheCallersWithoutTagsOrHeader) {
  int fd = ::open(Path("handle.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  TQorMP3Encoder e;
  e.TagData()->put_Title(u"Lesson 1");
  ASSERT_TRUE(e.OpenHandle(fd));
  EXPECT_EQ(e.Filename(), u"<Custom Application Handle>");
  ASSERT_TRUE(e.Write(std::string(8, '\0').data(), 8));
  ASSERT_TRUE(e.Close());
  // A new object asks for the VBR header when it opens a file by name. With a supplied handle the
  // field is 0, no header call is made, and the title set above adds no tag bytes to the output.
  EXPECT_EQ(fake_->Config.Get(cfg::WriteVbrHeader), 0u);
  EXPECT_TRUE(fake_->VbrHeaderFiles.empty());
  // This write succeeds only if Close left the descriptor open, and the "+" lands right behind the
  // control's last bytes.
  EXPECT_EQ(::write(fd, "+", 1), 1);
  ::close(fd);
  EXPECT_EQ(Bytes(Path("handle.bin")), "EEEEDONE+");
  EXPECT_FALSE(e.Write(std::string(8, '\0').data(), 8));
  EXPECT_EQ(e.LastError(), "Internal error #9. Pipe broken. System error message: Bad file descriptor.");

  // An object released without Close leaves the handle open too.
  fd = ::open(Path("handle.bin").c_str(), O_WRONLY | O_APPEND);
  {
    // The destructor runs at the end of this block with the handle still in use. The "!" written
    // afterwards shows that it did not close it.
    TQorMP3Encoder dropped;
    ASSERT_TRUE(dropped.OpenHandle(fd));
  }
  EXPECT_EQ(::write(fd, "!", 1), 1);
  ::close(fd);
  EXPECT_EQ(Bytes(Path("handle.bin")), "EEEEDONE+!");
}

// A caller's pipe as the output: each Write's output reaches it without waiting
// for Close, and a reader that has gone costs an error, never the process.
TEST_F(Encoder, SuppliedPipeGetsEachWritesOutputAndMayLoseItsReader) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  TQorMP3Encoder e;
  std::vector<std::string> errors;
  e.OnError = [&](const std::string& t) { errors.push_back(t); };
  e.SetInputFormat(1, 22050, 16);
  ASSERT_TRUE(e.OpenHandle(ends[1]));
  // One full chunk: 1152 mono samples of two bytes. That is enough for the engine to be called
  // once, without the end of the stream.
  const std::string chunk(2 * 1152, '\0');
  ASSERT_TRUE(e.Write(chunk.data(), static_cast<int32_t>(chunk.size())));
  pollfd p{ends[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, standin::kHangBoundMs), 1);
  char got[8] = {};
  // Exactly the four bytes of one chunk: "DONE" would follow only at Close. The poll before it
  // puts a bound on the wait, so output held back until Close fails the test instead of hanging
  // it.
  EXPECT_EQ(::read(ends[0], got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "EEEE");

  ::close(ends[0]);
  // Succeeds because it fills the control's own pipe. The thread is the one that writes to the
  // pipe without a reader, and it has to turn that into EPIPE rather than let SIGPIPE end the
  // process.
  ASSERT_TRUE(e.Write(chunk.data(), static_cast<int32_t>(chunk.size())));
  ASSERT_TRUE(services_.RunUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{"Internal error #20. Cannot write. System error message: Broken pipe"});
  EXPECT_FALSE(e.Close());
  EXPECT_EQ(e.LastError(), "Internal error #11. Write error. System error message: Broken pipe.");
  ::close(ends[1]);
}

// Has no SetUp of its own, so that each test decides which engine, if any, lies beside the
// control.
class EncoderInstall : public EncoderFixture {};

TEST_F(EncoderInstall, CreationFailsWithoutTheEngineOrOneOfItsEntries) {
  Install(nullptr);
  com::IUnknown* o = nullptr;
  EXPECT_EQ(com::CoCreateInstance(CLSID_QorMP3Encoder, IID_IQorAudioEncoder, &o), com::DISP_E_EXCEPTION);
  EXPECT_EQ(o, nullptr);
  com::TErrorInfo info;
  ASSERT_TRUE(com::GetErrorInfo(info));
  EXPECT_EQ(info.Description, u"Internal error #1. Lame_enc.dll couls not be loaded.");
  EXPECT_EQ(info.Source, u"Zakit.MP3Encoder.1");

  // Puts a library that lacks an entry where there was none. The text changes from number 1 to
  // number 2, which shows that a failed load is not remembered and that the next creation looks
  // again.
  std::filesystem::copy_file(standin::BuildPath("FAKE_ENGINE_PARTIAL"), Path("lib/liblame_enc.so"));
  TQorMP3Encoder e;
  EXPECT_FALSE(e.Created());
  EXPECT_EQ(e.LastError(), "Internal error #2. Cannot initialize encoding engine.");
  // An encoder that was not created must answer its calls with false, not fail on a missing
  // object.
  EXPECT_FALSE(e.Open(Path("x.mp3")));
}

TEST_F(EncoderInstall, TheEngineIsBoundOnceAndAnObjectCanBePartOfAnother) {
  Install(standin::BuildPath("FAKE_ENGINE").c_str());
  { TQorMP3Encoder first; }
  // Bound for the process: the next object no longer needs the library's file.
  std::filesystem::remove(Path("lib/liblame_enc.so"));
  TQorMP3Encoder second;
  EXPECT_TRUE(second.Created()) << second.LastError();

  // A minimal outer object for COM aggregation. It answers IUnknown itself and passes the other
  // interfaces to the inner object. It lives on the stack, so Release only counts down and does
  // not delete.
  struct TOuter final : com::IUnknown {
    com::IUnknown* inner = nullptr;
    uint32_t refs = 1;
    com::HRESULT QueryInterface(const com::IID& iid, void** object) override {
      if (iid != com::IID_IUnknown) return inner->QueryInterface(iid, object);
      *object = this;
      ++refs;
      return com::S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
  } outer;
  void* p = nullptr;
  // An aggregated object may be asked only for IUnknown at creation, because the outer object must
  // get the one interface that controls the inner one's own lifetime.
  EXPECT_EQ(com::CoCreateInstance(CLSID_QorMP3Encoder, &outer, IID_IQorAudioEncoder, &p), com::CLASS_E_NOAGGREGATION);
  ASSERT_EQ(com::CoCreateInstance(CLSID_QorMP3Encoder, &outer, com::IID_IUnknown, &p), com::S_OK);
  outer.inner = static_cast<com::IUnknown*>(p);
  IQorAudioEncoder* encoder = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IQorAudioEncoder, reinterpret_cast<void**>(&encoder)), com::S_OK);
  // Its interfaces count on the outer object and lead back to it.
  EXPECT_EQ(outer.refs, 2u);
  com::IUnknown* identity = nullptr;
  // Asking an inner interface for IUnknown must give the outer object, or a caller comparing
  // identities would see two objects instead of one.
  ASSERT_EQ(encoder->QueryInterface(com::IID_IUnknown, reinterpret_cast<void**>(&identity)), com::S_OK);
  EXPECT_EQ(identity, &outer);
  EXPECT_EQ(encoder->SetInputFormat(1, 22050, 16), com::S_OK);
  identity->Release();
  encoder->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The pointer from creation counts on the inner object itself, not on the outer one, so this is
  // the release that lets it go.
  outer.inner->Release();
}

TEST_F(EncoderInstall, RegistrationWritesTheClassAndBothProgIdsAndRemovesThem) {
  Install(standin::BuildPath("FAKE_ENGINE").c_str());
  com::CLSID id;
  ASSERT_EQ(com::CLSIDFromProgID("Zakit.MP3Encoder", id), com::S_OK);
  EXPECT_EQ(id, CLSID_QorMP3Encoder);
  ASSERT_EQ(com::CLSIDFromProgID("Zakit.MP3Encoder.1", id), com::S_OK);
  std::string text;
  // Reads the same file the registration wrote to, so the keys are checked directly and not
  // through the functions that look classes up.
  rtl::TRegistryStore store(com::RegistrationFile());
  const std::string cls = "HKCR\\CLSID\\{E60F17EE-1FE2-4C07-9307-7D04EAA68C76}";
  ASSERT_TRUE(store.ReadString(cls + "\\InprocServer32", "ThreadingModel", text));
  EXPECT_EQ(text, "Apartment");
  ASSERT_TRUE(store.ReadString(cls + "\\MiscStatus\\1", "", text));
  EXPECT_EQ(text, "132497");
  ASSERT_TRUE(store.ReadString("HKCR\\Zakit.MP3Encoder\\CurVer", "", text));
  EXPECT_EQ(text, "Zakit.MP3Encoder.1");

  // Names the copy that Install registered. The store opened above must then see the keys gone,
  // both ProgIDs stop resolving to the class, and creation fails with the code for an unregistered
  // class.
  ASSERT_EQ(com::UnregisterServer(Path("lib/libqormp3.so")), com::S_OK);
  EXPECT_FALSE(store.KeyExists(cls));
  EXPECT_EQ(com::CLSIDFromProgID("Zakit.MP3Encoder", id), com::CO_E_CLASSSTRING);
  TQorMP3Encoder e;
  EXPECT_FALSE(e.Created());
  EXPECT_EQ(e.LastResult(), com::REGDB_E_CLASSNOTREG);
}

}  // namespace

// The encoder control object: formats and modes, the stream's start and Close with
// the tags and the VBR header, the tag texts, the OnError event. The engine binding
// and the encoding thread live in Engine and EncodeStream.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "AudioTags.h"
#include "EncodeStream.h"
#include "EncoderView.h"
#include "Engine.h"
#include "Module.h"
#include "com/ClassInfo.h"
#include "com/ConnectionPoint.h"
#include "com/ControlView.h"
#include "com/Persist.h"
#include "mp3encoder/LameEnc.h"
#include "mp3encoder/QorMP3Lib.h"

using namespace com;

namespace qormp3 {
namespace {

// Implements the encoder control as one COM object that takes PCM samples and writes MP3 to a file
// it creates or to a descriptor the caller supplies. The setters only record formats and modes;
// the first Write turns them into an engine configuration and starts a TEncodeStream, whose thread
// encodes what later Writes put into its pipe. CloseStream joins that thread, flushes the engine
// and, for a file of its own, adds the tags and the VBR header in a fixed order. Errors met by a
// caller come back as error info, while those posted by the thread reach the helper window and
// fire OnError. The same object also serves tagging, late binding, persistence and the icon view.
constexpr size_t kCopyBlock = 16384;

// The mode decides how outputValue_ is read: a bitrate in bits per second for CBR and ABR, the
// bits of a float quality for VBR.
enum : int32_t { kModeCbr = 0, kModeAbr = 1, kModeVbr = 2 };

const std::array<int32_t, 9> kInputRates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Constant bitrates accepted when the input has 32000 samples per second or more; slower input is
// held to the list after this one.
const std::array<int32_t, 14> kHighRateBitrates = {32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                                   112000, 128000, 160000, 192000, 224000, 256000, 320000};
const std::array<int32_t, 14> kLowRateBitrates = {8000,  16000, 24000, 32000,  40000,  48000,  56000,
                                                  64000, 80000, 96000, 112000, 128000, 144000, 160000};
// A point on the 0 to 1 quality scale and the engine preset that stands there. StartStream takes
// the entry whose threshold lies nearest to the wanted quality, so a threshold is a centre, not a
// lower bound.
struct TVbrPreset {
  float threshold;
  int32_t preset;
};
const std::array<TVbrPreset, 4> kVbrPresets = {{{0.25f, lameenc::LQP_MEDIUM},
                                                {0.5f, lameenc::LQP_STANDARD},
                                                {0.75f, lameenc::LQP_EXTREME},
                                                {0.9f, lameenc::LQP_INSANE}}};

template <class C, class V>
bool Contains(const C& list, V v) {
  for (auto x : list)
    if (x == v) return true;
  return false;
}

// The class as its type library describes it.
TFuncDesc Member(DISPID id, const char16_t* name, uint16_t kind, uint16_t params, const char16_t* help,
                 bool hidden = false) {
  return {id, name, kind, params, hidden, help};
}

// A function-local static is built on first use, so ClassType can take its address without
// depending on the order in which globals are initialised.
TStaticTypeInfo& EventsType() {
  static TStaticTypeInfo type({DIID__IQorAudioEncoderEvents, TTypeKind::Dispatch}, u"_IQorAudioEncoderEvents",
                              u"MP3 Encoder Control Events",
                              {Member(1, u"OnError", INVOKE_FUNC, 1, u"method OnError")});
  return type;
}

// This table also drives late binding: GetIDsOfNames searches it, so a member left out here cannot
// be found by name. A property that can be read and written has two entries under one id, with 0
// parameters for the get and 1 for the put.
TStaticTypeInfo& EncoderType() {
  static TStaticTypeInfo type(
      {IID_IQorAudioEncoder, TTypeKind::Interface}, u"IQorAudioEncoder", u"Audio Encoder's interface",
      {Member(DISPID_Open, u"Open", INVOKE_FUNC, 1,
              u"Create new MP3 file. If file with the same name exists overwrite it."),
       Member(DISPID_OpenHandle, u"OpenHandle", INVOKE_FUNC, 1,
              u"Open handle for writing and redirect encoded stream there.", true),
       Member(DISPID_SetInputFormat, u"SetInputFormat", INVOKE_FUNC, 3, u"Set format of input audio stream."),
       Member(DISPID_SetInputFormatWFX, u"SetInputFormatWFX", INVOKE_FUNC, 1,
              u"Set format of input audio stream using standard WAVEFORMATEX structure."),
       Member(DISPID_SetOutputFormatVBR, u"SetOutputFormatVBR", INVOKE_FUNC, 1,
              u"Set output to be encoded using variable bitrate mode with specified quality."),
       Member(DISPID_SetOutputFormatABR, u"SetOutputFormatABR", INVOKE_FUNC, 1,
              u"Set output to be encoded using average bitrate mode and have desired average bitrate."),
       Member(DISPID_SetOutputFormatCBR, u"SetOutputFormatCBR", INVOKE_FUNC, 1,
              u"Set output to be encoded using constant bitrate mode and have desired exact bitrate."),
       Member(DISPID_Write, u"Write", INVOKE_FUNC, 2, u"Encode and write audio samples."),
       Member(DISPID_Close, u"Close", INVOKE_FUNC, 0, u"Flush buffers and close file."),
       Member(DISPID_Filename, u"Filename", INVOKE_PROPERTYGET, 0, u"Name of file being encoded."),
       Member(DISPID_AddExtension, u"AddExtension", INVOKE_PROPERTYGET, 0,
              u"Automatically add extension to filename if it is not present."),
       Member(DISPID_AddExtension, u"AddExtension", INVOKE_PROPERTYPUT, 1,
              u"Automatically add extension to filename if it is not present."),
       Member(DISPID_TagData, u"TagData", INVOKE_PROPERTYGET, 0, u"TagData object. Use it to do basic tagging of file."),
       Member(DISPID_OverwritePrompt, u"OverwritePrompt", INVOKE_PROPERTYGET, 0, u"Enable/disable overwrite prompt."),
       Member(DISPID_OverwritePrompt, u"OverwritePrompt", INVOKE_PROPERTYPUT, 1, u"Enable/disable overwrite prompt.")});
  return type;
}

TStaticTypeInfo& ClassType() {
  static TStaticTypeInfo type({CLSID_QorMP3Encoder, TTypeKind::CoClass}, u"QorMP3Encoder",
                              u"This control is intented to make your application capable of creating MP3 files.", {},
                              {{&EncoderType(), IMPLTYPEFLAG_FDEFAULT},
                               {&EventsType(), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}});
  return type;
}

// What a container saves of the control: a version, the control's extent, then
// AddExtension and OverwritePrompt, each as a flag value (its type, 2 bytes, then
// the flag, 2 bytes), little-endian.
constexpr uint32_t kSavedVersion = 0x0100;
constexpr uint16_t kVtBool = 11;
// 20 bytes in all: the version at 0, the extent at 4 and 8, the flag types at 12 and 16, the flag
// values at 14 and 18. Load reads by these fixed offsets, so a change of layout has to be made in
// both places.
constexpr uint32_t kSavedSize = 4 + 8 + 2 * 4;

// A string property of the tag object, kept in its slot of the tag texts.
#define TAG_TEXT_ACCESSORS(Name, slot)                                              \
  HRESULT get_##Name(std::u16string* p) override { return Get(tags_[slot], p); } \
  HRESULT put_##Name(BSTR v) override { return Put(tags_[slot], v); }

// The encoder's Close and the view's Close are two members: each side's Close goes
// to its own.
class TEncoderSide : public IQorAudioEncoder {
 public:
  // Both interfaces declare a Close with the same signature, so a single override in the object
  // would answer for both. Sealing it here and forwarding to a distinct name keeps ending the
  // stream apart from dropping the view.
  HRESULT Close() final { return CloseStream(); }
  virtual HRESULT CloseStream() = 0;
};
class TViewSide : public IControlView {
 public:
  HRESULT Close() final { return CloseView(); }
  virtual HRESULT CloseView() = 0;
};

// The control itself. Its reference count starts at zero and lives behind inner_, so the creator
// must take a reference through Inner() before it calls FinalConstruct. Tagging needs no second
// object, since IAudioTag is simply one more base.
class TEncoderObject final : public TEncoderSide,
                             public IAudioTag,
                             public IConnectionPointContainer,
                             public ISupportErrorInfo,
                             public TViewSide,
                             public IPersistStreamInit,
                             public IPersistStorage,
                             public IProvideClassInfo2,
                             public IEventSource {
 public:
  // outer: the object this one becomes part of, which then answers the IUnknown
  // calls of every interface but the inner one.
  explicit TEncoderObject(IUnknown* outer)
      : inner_(*this), outer_(outer ? outer : &inner_), events_(static_cast<IQorAudioEncoder&>(*this),
                                                               DIID__IQorAudioEncoderEvents) {
    ObjectCreated();
  }

  // Dropping the object is not a Close: the engine is not flushed here and neither tags nor a VBR
  // header are written. A caller who wants a complete file has to call Close first.
  ~TEncoderObject() {
    // Released while a stream runs: the thread ends before the state it uses.
    stream_.reset();
    // A caller's handle stays the caller's, Close or not: only ownedOut_ is closed.
    view_.reset();
    // The window goes after the stream, because the encoding thread was given its handle and may
    // still use it until it has been joined.
    if (helper_) Host().DestroyHelperWindow(helper_);
    ObjectDestroyed();
  }

  IUnknown& Inner() { return inner_; }

  // Second step of construction, for the work that can fail and must report an HRESULT. The engine
  // is bound here, so the later calls through Engine() rely on this having succeeded.
  HRESULT FinalConstruct() {
    helper_ = Host().CreateHelperWindow("QorMP3EncoderHelper", [this](uint32_t msg, WPARAM w, LPARAM l) {
      return WindowProc(msg, w, l);
    });
    // errno may be zero although no window came back; ENOMEM then stands in, so that the result is
    // still an error.
    if (!helper_) return HResultFromErrno(errno ? errno : ENOMEM);
    switch (BindEngine()) {
      case TBindResult::Bound:
        return S_OK;
      case TBindResult::NotLoaded:
        return Fail("Internal error #1. Lame_enc.dll couls not be loaded.");
      case TBindResult::EntryMissing:
        break;
    }
    return Fail("Internal error #2. Cannot initialize encoding engine.");
  }

  // IUnknown of every interface but the inner one.
  HRESULT QueryInterface(const IID& iid, void** object) override { return outer_->QueryInterface(iid, object); }
  uint32_t AddRef() override { return outer_->AddRef(); }
  uint32_t Release() override { return outer_->Release(); }

  // The real interface lookup, reached through inner_. Each branch casts to the exact base,
  // because the bases sit at different addresses within the object and a bare this would hand out
  // the wrong one.
  HRESULT InnerQueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    // IUnknown is the one interface answered with inner_ and counted there. An outer object holds
    // on to this pointer to control the lifetime of its part, so it must not be delegated back to
    // the outer.
    if (iid == IID_IUnknown) {
      *object = &inner_;
      inner_.AddRef();
      return S_OK;
    }
    if (iid == IID_IQorAudioEncoder || iid == IID_IDispatch) {
      *object = static_cast<IQorAudioEncoder*>(this);
    } else if (iid == IID_IAudioTag) {
      *object = static_cast<IAudioTag*>(this);
    } else if (iid == IID_IConnectionPointContainer) {
      *object = static_cast<IConnectionPointContainer*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *object = static_cast<ISupportErrorInfo*>(this);
    } else if (iid == IID_IControlView) {
      *object = static_cast<IControlView*>(this);
    } else if (iid == IID_IPersistStreamInit || iid == IID_IPersist) {
      *object = static_cast<IPersistStreamInit*>(this);
    } else if (iid == IID_IPersistStorage) {
      *object = static_cast<IPersistStorage*>(this);
    } else if (iid == IID_IEventSource) {
      *object = static_cast<IEventSource*>(this);
    } else if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2) {
      *object = static_cast<IProvideClassInfo2*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    // This goes through outer_: in an aggregate the reference counts on the outer object,
    // otherwise on this one.
    AddRef();
    return S_OK;
  }

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override { return iid == IID_IQorAudioEncoder ? S_OK : S_FALSE; }

  // IConnectionPointContainer
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    if (iid != DIID__IQorAudioEncoderEvents) {
      *point = nullptr;
      return CONNECT_E_NOCONNECTION;
    }
    *point = &events_;
    events_.AddRef();
    return S_OK;
  }

  // IQorAudioEncoder
  HRESULT Open(BSTR szFilename) override {
    // An output still open is finished first, tags included. If that fails, its error is returned
    // and the new file is not touched.
    if (outFd_ >= 0) {
      HRESULT hr = CloseStream();
      if (FAILED(hr)) return hr;
    }
    std::u16string name = szFilename ? szFilename : u"";
    // The last four characters are compared without regard to ASCII case: "Song.MP3" stays as it
    // is, "song" becomes "song.mp3". A name shorter than four characters cannot match and gets the
    // extension.
    if (addExtension_) {
      std::u16string ext = name.size() >= 4 ? name.substr(name.size() - 4) : u"";
      for (auto& c : ext)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (ext != u".mp3") name += u".mp3";
    }
    const std::string os = Utf16ToUtf8(name);
    struct stat st;
    // A directory of that name raises no prompt; the open below then fails and reports the
    // system's text. After a yes the old file is unlinked, so the new one is a fresh file and
    // other hard links keep the old content. With the prompt off, O_TRUNC empties the existing
    // file in place.
    if (overwritePrompt_ && ::stat(os.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      if (Host().MessageBox(helper_, "File already exists. Do you wish to overwrite it?", "MP3 Encoder Control",
                            MB_YESNO) != IDYES)
        return Fail("Cancelled by user.");
      ::unlink(os.c_str());
    }
    // The umask narrows 0666 to the user's usual permissions, and O_CLOEXEC keeps the descriptor
    // out of programs the host starts.
    int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(WithSystemText("Internal error #3. Cannot create file. System error message: %s.", errno));
    // The stream goes before ownedOut_ is replaced, since it writes to the old descriptor by
    // number and that number could be reused.
    stream_.reset();
    ownedOut_.Reset(fd);
    outFd_ = fd;
    fileName_ = name;
    // The next Write therefore starts a new encoder with the formats set by then; formats set
    // while a stream runs wait for the next output.
    streamStarted_ = false;
    handleSupplied_ = false;
    return S_OK;
  }

  HRESULT OpenHandle(intptr_t hSource) override {
    if (outFd_ >= 0) {
      HRESULT hr = CloseStream();
      if (FAILED(hr)) return hr;
    }
    if (hSource == -1) return Fail("Internal error #4. Null handle passed to OpenHandle method.");
    stream_.reset();
    // Only the number is kept and ownedOut_ stays out of it, so this object does not close the
    // descriptor.
    outFd_ = static_cast<int>(hSource);
    // A display text for get_Filename, not a path. CloseStream returns before its file steps when
    // a handle was supplied, so it is not opened by name.
    fileName_ = u"<Custom Application Handle>";
    streamStarted_ = false;
    handleSupplied_ = true;
    return S_OK;
  }

  HRESULT SetInputFormat(int32_t nChannels, int32_t nSamplesPerSec, int32_t nBitsPerSample) override {
    HRESULT hr = CheckInput(nChannels, nSamplesPerSec, nBitsPerSample);
    if (FAILED(hr)) return hr;
    wfx_.wFormatTag = 1;
    wfx_.nChannels = static_cast<uint16_t>(nChannels);
    wfx_.nSamplesPerSec = static_cast<uint32_t>(nSamplesPerSec);
    wfx_.wBitsPerSample = static_cast<uint16_t>(nBitsPerSample);
    // Derived from the checked values: 2 channels of 16 bits give 2 * 16 / 8 = 4 bytes per block,
    // and at 44100 samples per second 176400 bytes per second.
    wfx_.nBlockAlign = static_cast<uint16_t>(nChannels * nBitsPerSample / 8);
    wfx_.nAvgBytesPerSec = wfx_.nSamplesPerSec * wfx_.nBlockAlign;
    wfx_.cbSize = 0;
    return S_OK;
  }

  HRESULT SetInputFormatWFX(const WAVEFORMATEX* pWfx) override {
    if (!pWfx) return E_POINTER;
    if (pWfx->wFormatTag != 1) return Fail("Only uncompressed PCM wave format is supported.");
    HRESULT hr = CheckInput(pWfx->nChannels, static_cast<int32_t>(pWfx->nSamplesPerSec), pWfx->wBitsPerSample);
    if (FAILED(hr)) return hr;
    // The derived fields are taken as the caller filled them in. StartStream uses only the
    // channels, rate and bits, which were checked, and computes the block size itself.
    wfx_ = *pWfx;
    return S_OK;
  }

  HRESULT SetOutputFormatVBR(float fQuality) override {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(fQuality >= 0.0f && fQuality <= 1.0f)) return Fail("fQuality must be between 0 and 1.");
    outputMode_ = kModeVbr;
    // The bits are stored, not a rounded number, so one integer field can serve all three modes;
    // StartStream casts them back to the same float.
    outputValue_ = std::bit_cast<uint32_t>(fQuality);
    return S_OK;
  }

  HRESULT SetOutputFormatABR(int32_t nAvgBitrate) override {
    // Unlike CBR, an average need not come from a list: 100000 is accepted as it stands.
    if (nAvgBitrate < 80000 || nAvgBitrate > 320000) return Fail("Bitrate must be between 80000 and 320000 in ABR mode.");
    outputMode_ = kModeAbr;
    outputValue_ = static_cast<uint32_t>(nAvgBitrate);
    return S_OK;
  }

  HRESULT SetOutputFormatCBR(int32_t nBitrate) override {
    // The list follows the input rate in force at this call, so the input format has to be set
    // first. 320000 passes only from 32000 samples per second up, 8000 only below that; until a
    // format is set the default of 44100 applies.
    bool ok = wfx_.nSamplesPerSec >= 32000 ? Contains(kHighRateBitrates, nBitrate) : Contains(kLowRateBitrates, nBitrate);
    if (!ok) return Fail("Wrong bitrate specified for this input format.");
    outputMode_ = kModeCbr;
    outputValue_ = static_cast<uint32_t>(nBitrate);
    return S_OK;
  }

  // Success means the bytes are in the pipe, not that they are encoded. A failure in the thread
  // shows up in a later Write, in OnError or in Close.
  HRESULT Write(const uint8_t* data, int32_t count) override {
    // An empty or negative count succeeds before data is looked at and without starting a stream.
    if (count <= 0) return S_OK;
    if (!data) return E_POINTER;
    // The encoder is started by the first samples, so the formats may be set before or after Open.
    if (!streamStarted_) {
      HRESULT hr = StartStream();
      if (FAILED(hr)) return hr;
    }
    // No signal guard here: the thread keeps the pipe's read end until the write
    // end closes, so a write never meets a pipe without a reader.
    int err = EPIPE;
    // A started stream that is no longer there means the output has been closed, as after Close on
    // a supplied handle; EBADF says so and no second encoder is started. When the thread has set
    // broken, WriteAll is skipped and err keeps its EPIPE.
    if (!stream_)
      err = EBADF;
    else if (!stream_->broken && WriteAll(stream_->pipeWrite.Get(), data, static_cast<size_t>(count), err))
      return S_OK;
    return Fail(WithSystemText("Internal error #9. Pipe broken. System error message: %s.", err));
  }

  // The order matters: join the thread, flush the engine, write the last bytes, release the
  // engine's stream, append the tag at the end, close the file, patch the VBR header, and last put
  // the tag at the front. Without a stream or an open output it succeeds and does nothing to a
  // file.
  HRESULT CloseStream() override {
    bool encoded = false;
    if (stream_) {
      TEncodeStream& s = *stream_;
      // The join comes before any other use of the stream: encoderClosed and failure are plain
      // fields written by the thread, and the output buffer is shared with it.
      s.EndThread();
      if (s.encoderClosed) {
        // The thread gave up on the encoder: no flush, and the file is not complete.
        std::string failure = s.failure;
        // The text was copied beforehand because it lives in the stream that is dropped here.
        stream_.reset();
        ownedOut_.Reset();
        outFd_ = -1;
        handleSupplied_ = false;
        streamStarted_ = false;
        return Fail(failure);
      }
      uint32_t produced = 0;
      // The engine still holds samples that did not fill a frame; this call turns them into the
      // final bytes, placed at the start of the output buffer.
      if (Engine().deinit(s.be, s.output.data(), &produced) != 0) return Fail("Internal error #10.");
      // A supplied handle may be a pipe or socket whose reader has gone.
      TPipeSignalGuard guard;
      if (int err = 0; produced && !WriteAll(outFd_, s.output.data(), produced, err)) {
        stream_.reset();
        return Fail(WithSystemText("Internal error #11. Write error. System error message: %s.", err));
      }
      // Releasing the engine's stream leaves its VBR header with this thread, for the
      // closed file.
      stream_.reset();
      encoded = true;
    }
    // A supplied descriptor has no known path, so it gets neither tags nor a VBR header and is
    // left open for its owner. streamStarted_ stays set, which makes a later Write fail until the
    // next Open or OpenHandle.
    if (handleSupplied_) {
      outFd_ = -1;
      return S_OK;
    }
    HRESULT hr = S_OK;
    // The file steps only touch a file this object has open, never the last one.
    if (outFd_ >= 0) {
      const TTagTexts tags = TagTexts();
      // An ID3v1 tag belongs at the very end of the file, so it is appended after the last encoded
      // bytes while the descriptor is still open.
      if (!tags.Empty()) {
        std::string v1 = BuildId3v1(tags);
        int err;
        WriteAll(outFd_, v1.data(), v1.size(), err);
      }
      // The file is closed before the next two steps, which open it again by name.
      ownedOut_.Reset();
      outFd_ = -1;
      const std::string os = Utf16ToUtf8(fileName_);
      // Runs only if this Close ended an encoder, since the header comes from that stream. It must
      // come before PutId3v2, while the audio still begins at the start of the file.
      if (encoded) Engine().writeVbrHeader(os.c_str());
      // A failed tag is reported through hr, but the flags below are reset all the same, because
      // the file is already closed.
      if (!tags.Empty()) hr = PutId3v2(os, BuildId3v2(tags));
    }
    handleSupplied_ = false;
    streamStarted_ = false;
    return hr;
  }

  HRESULT get_Filename(std::u16string* pVal) override { return Get(fileName_, pVal); }
  HRESULT get_AddExtension(int16_t* pVal) override { return GetBool(addExtension_, pVal); }
  HRESULT put_AddExtension(int16_t v) override { return PutBool(addExtension_, v); }
  HRESULT get_OverwritePrompt(int16_t* pVal) override { return GetBool(overwritePrompt_, pVal); }
  HRESULT put_OverwritePrompt(int16_t v) override { return PutBool(overwritePrompt_, v); }

  // IDispatch: the members by name and number, each value read as its parameter's
  // type reads it.
  HRESULT GetIDsOfNames(const std::u16string& name, DISPID* id) override {
    if (!id) return E_POINTER;
    TFuncDesc f;
    // The match is exact, case included. The get and put entries of a property share one id, so
    // the first hit is enough; the walk ends at the first index the table does not describe.
    for (uint32_t i = 0; EncoderType().GetFuncDesc(i, &f) == S_OK; ++i)
      if (f.Name == name) return *id = f.MemberId, S_OK;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, uint16_t flags, std::vector<TVariant>& args, TVariant* result) override {
    auto count = [&](size_t n) { return args.size() == n; };
    const bool put = flags & DISPATCH_PROPERTYPUT, method = flags & DISPATCH_METHOD;
    // A method call without arguments also counts as a read, since some script callers do not
    // distinguish obj.Filename from obj.Filename(). Close arrives the same way, but its id is not
    // among the properties tested below, so it falls through to the switch.
    const bool get = (flags & DISPATCH_PROPERTYGET) || (method && args.empty());
    if (put) {
      if (!count(1)) return DISP_E_BADPARAMCOUNT;
      const int16_t flag = VariantToBool(args[0]) ? VARIANT_TRUE : VARIANT_FALSE;
      if (id == DISPID_AddExtension) return put_AddExtension(flag);
      if (id == DISPID_OverwritePrompt) return put_OverwritePrompt(flag);
      return DISP_E_MEMBERNOTFOUND;
    }
    if (get && (id == DISPID_Filename || id == DISPID_AddExtension || id == DISPID_OverwritePrompt)) {
      if (!result) return E_POINTER;
      if (id == DISPID_Filename) {
        std::u16string name;
        const HRESULT hr = get_Filename(&name);
        if (SUCCEEDED(hr)) *result = name;
        return hr;
      }
      int16_t flag = 0;
      const HRESULT hr = id == DISPID_AddExtension ? get_AddExtension(&flag) : get_OverwritePrompt(&flag);
      if (SUCCEEDED(hr)) *result = flag != 0;
      return hr;
    }
    // What is left must be a method call; a plain property read of an id that is no readable
    // property ends here.
    if (!method) return DISP_E_MEMBERNOTFOUND;
    switch (id) {
      case DISPID_Open:
        if (!count(1)) return DISP_E_BADPARAMCOUNT;
        // The temporary string lives until the whole statement ends, so the pointer stays valid
        // throughout Open.
        return Open(VariantToText(args[0]).c_str());
      case DISPID_SetInputFormat:
        if (!count(3)) return DISP_E_BADPARAMCOUNT;
        return SetInputFormat(VariantToInt(args[0]), VariantToInt(args[1]), VariantToInt(args[2]));
      case DISPID_SetOutputFormatVBR:
        if (!count(1)) return DISP_E_BADPARAMCOUNT;
        return SetOutputFormatVBR(static_cast<float>(VariantToDouble(args[0])));
      case DISPID_SetOutputFormatABR:
        if (!count(1)) return DISP_E_BADPARAMCOUNT;
        return SetOutputFormatABR(VariantToInt(args[0]));
      case DISPID_SetOutputFormatCBR:
        if (!count(1)) return DISP_E_BADPARAMCOUNT;
        return SetOutputFormatCBR(VariantToInt(args[0]));
      case DISPID_Write: {
        if (!count(2)) return DISP_E_BADPARAMCOUNT;
        // Samples must come as a byte array; no text or number is converted.
        const TBytes* data = std::get_if<TBytes>(&args[0]);
        if (!data) return DISP_E_TYPEMISMATCH;
        // Never past the bytes given, whatever count says.
        const int32_t n = VariantToInt(args[1]);
        if (n > 0 && static_cast<size_t>(n) > data->size()) return E_INVALIDARG;
        return Write(data->data(), n);
      }
      case DISPID_Close:
        if (!count(0)) return DISP_E_BADPARAMCOUNT;
        return CloseStream();
      // A handle, a record and an object do not cross late binding.
      case DISPID_OpenHandle:
      case DISPID_SetInputFormatWFX:
      case DISPID_TagData:
        return DISP_E_TYPEMISMATCH;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // IEventSource: OnError for a late-bound sink (a page's element).
  HRESULT GetEventInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = DIID__IQorAudioEncoderEvents;
    return S_OK;
  }
  HRESULT GetEventName(DISPID id, std::u16string* name) override {
    if (!name) return E_POINTER;
    // The same number is used in EventsType and when WindowProc fires the event; the three must
    // agree.
    if (id != 1) return DISP_E_MEMBERNOTFOUND;
    *name = u"OnError";
    return S_OK;
  }

  // IProvideClassInfo2
  HRESULT GetClassInfo(ITypeInfo** type) override {
    if (!type) return E_POINTER;
    *type = &ClassType();
    return S_OK;
  }
  HRESULT GetGUID(uint32_t kind, GUID* guid) override {
    if (!guid) return E_POINTER;
    // The output is cleared before the error is returned, so the caller does not read an old id.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return *guid = GUID_NULL, E_INVALIDARG;
    *guid = DIID__IQorAudioEncoderEvents;
    return S_OK;
  }

  // IControlView: the icon in the container's box. The control draws only; it takes
  // no link.
  HRESULT AttachTo(void* parentQWidget) override {
    // The old view goes before a new one is made, and a null parent just detaches. Without a view
    // the size, clip and show calls succeed and have no effect.
    view_.reset();
    if (parentQWidget) view_ = std::make_unique<TEncoderView>(parentQWidget);
    return S_OK;
  }
  HRESULT SetObjectRect(int32_t left, int32_t top, int32_t width, int32_t height) override {
    if (view_) view_->SetRect(left, top, width, height);
    return S_OK;
  }
  HRESULT SetClipRect(int32_t left, int32_t top, int32_t width, int32_t height) override {
    if (view_) view_->SetClip(left, top, width, height);
    return S_OK;
  }
  HRESULT Activate() override {
    if (view_) view_->Show();
    return S_OK;
  }
  HRESULT HandOverLink(int32_t, const std::string&) override { return E_NOTIMPL; }
  HRESULT CloseView() override {
    view_.reset();
    return S_OK;
  }

  // IPersistStreamInit and IPersistStorage: the two flags, read back on the next Open.
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_QorMP3Encoder;
    return S_OK;
  }
  HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  // The properties are not reset here; their defaults come from the member initialisers, so a
  // fresh object only needs its mark cleared.
  HRESULT InitNew() override {
    dirty_ = false;
    return S_OK;
  }
  HRESULT GetSizeMax(uint64_t* size) override {
    if (!size) return E_POINTER;
    *size = kSavedSize;
    return S_OK;
  }
  HRESULT Save(IStream* stream, bool clearDirty) override {
    if (!stream) return E_POINTER;
    std::string b;
    // Appends the low bytes of v, lowest first, whatever the machine's own order: the version
    // 0x0100 in 4 bytes becomes 00 01 00 00.
    auto put = [&](uint64_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    put(kSavedVersion, 4);
    put(static_cast<uint32_t>(extent_[0]), 4);
    put(static_cast<uint32_t>(extent_[1]), 4);
    for (bool flag : {addExtension_, overwritePrompt_}) {
      put(kVtBool, 2);
      // VARIANT_TRUE is -1, so a set flag is stored as FF FF and a cleared one as 00 00.
      put(static_cast<uint16_t>(flag ? VARIANT_TRUE : VARIANT_FALSE), 2);
    }
    uint32_t written = 0;
    const HRESULT hr = stream->Write(b.data(), static_cast<uint32_t>(b.size()), &written);
    if (FAILED(hr)) return hr;
    // A stream may take fewer bytes and still report success. That counts as a failure here, and
    // the dirty mark stays.
    if (written != b.size()) return STG_E_WRITEFAULT;
    if (clearDirty) dirty_ = false;
    return S_OK;
  }
  // All or nothing: a short or foreign stream changes no property.
  HRESULT Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    uint8_t b[kSavedSize];
    uint32_t read = 0;
    const HRESULT hr = stream->Read(b, kSavedSize, &read);
    if (FAILED(hr)) return hr;
    if (read != kSavedSize) return STG_E_READFAULT;
    auto get = [&](size_t at, int bytes) {
      uint32_t v = 0;
      for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
      return v;
    };
    // Both type marks are checked before the first assignment, which is what keeps a foreign
    // stream from changing part of the state.
    if (get(12, 2) != kVtBool || get(16, 2) != kVtBool) return E_FAIL;
    extent_[0] = static_cast<int32_t>(get(4, 4));
    extent_[1] = static_cast<int32_t>(get(8, 4));
    // Any value but zero counts as set, not only the one Save writes.
    addExtension_ = get(14, 2) != 0;
    overwritePrompt_ = get(18, 2) != 0;
    dirty_ = false;
    return S_OK;
  }
  HRESULT InitNew(IStorage*) override { return InitNew(); }
  // The storage form is the stream form applied to one named stream. The stream is released
  // whether or not the load succeeded, and the load's own result is returned.
  HRESULT Load(IStorage* storage) override {
    if (!storage) return E_POINTER;
    IStream* stream = nullptr;
    HRESULT hr = storage->OpenStream(kContents, &stream);
    if (FAILED(hr)) return hr;
    hr = Load(stream);
    stream->Release();
    return hr;
  }
  HRESULT Save(IStorage* storage, bool) override {
    if (!storage) return E_POINTER;
    IStream* stream = nullptr;
    HRESULT hr = storage->CreateStream(kContents, true, &stream);
    if (FAILED(hr)) return hr;
    // The dirty mark is cleared as soon as the write succeeds, because SaveCompleted does nothing
    // afterwards.
    hr = Save(stream, true);
    stream->Release();
    return hr;
  }
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  HRESULT HandsOffStorage() override { return S_OK; }
  HRESULT get_TagData(IAudioTag** pVal) override {
    if (!pVal) return E_POINTER;
    // The query goes through outer_ and adds a reference, which the caller has to release. The tag
    // texts therefore live as long as the control itself.
    return QueryInterface(IID_IAudioTag, reinterpret_cast<void**>(pVal));
  }

  // IAudioTag
  TAG_TEXT_ACCESSORS(Title, 0)
  TAG_TEXT_ACCESSORS(Artist, 1)
  TAG_TEXT_ACCESSORS(Album, 2)
  TAG_TEXT_ACCESSORS(Year, 3)
  TAG_TEXT_ACCESSORS(Genre, 4)
  TAG_TEXT_ACCESSORS(TrackNo, 5)
  TAG_TEXT_ACCESSORS(Comment, 6)

 private:
  static HRESULT Get(const std::u16string& v, std::u16string* p) {
    if (!p) return E_POINTER;
    *p = v;
    return S_OK;
  }
  static HRESULT Put(std::u16string& v, BSTR s) {
    // A null string clears the text, so null and empty are the same to the later tag steps.
    v = s ? s : u"";
    return S_OK;
  }
  static HRESULT GetBool(bool v, int16_t* p) {
    if (!p) return E_POINTER;
    *p = v ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT PutBool(bool& v, int16_t s) {
    // Setting the value a flag already has does not mark the object dirty. Any nonzero input
    // counts as true, so 1 and -1 are equal here.
    if (v != (s != 0)) dirty_ = true;
    v = s != 0;
    return S_OK;
  }

  // Leaves the text where the caller's error query finds it and returns DISP_E_EXCEPTION, so a
  // method can end with return Fail(...). Without a registered ProgID the source is left unset and
  // the text is still delivered.
  HRESULT Fail(const std::string& text) {
    TErrorInfo e;
    e.Description = Utf8ToUtf16(text);
    std::string progId;
    if (Host().RegGetValue("CLSID\\" + GuidToString(CLSID_QorMP3Encoder) + "\\ProgID", "", progId))
      e.Source = Utf8ToUtf16(progId);
    Host().SetErrorInfo(e);
    return DISP_E_EXCEPTION;
  }

  // Shared by both input setters and run before either stores anything, so a refused format leaves
  // the previous one in force.
  HRESULT CheckInput(int32_t channels, int32_t rate, int32_t bits) {
    if (channels != 1 && channels != 2) return Fail("Input must have 1 or 2 channels.");
    if (bits != 8 && bits != 16) return Fail("Input must have 8 or 16 bits per sample.");
    if (!Contains(kInputRates, rate))
      return Fail(
          "Wrong input sample rate. Possible values are: 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, "
          "48000.");
    return S_OK;
  }

  // The positions are the slots of the tag accessors, from title to comment, and must stay in step
  // with them. Empty texts skip the code page conversion.
  TTagTexts TagTexts() {
    auto cp = [](const std::u16string& s) { return s.empty() ? std::string() : Host().ToSystemCodePage(s); };
    return {cp(tags_[0]), cp(tags_[1]), cp(tags_[2]), cp(tags_[3]), cp(tags_[4]), cp(tags_[5]), cp(tags_[6])};
  }

  // Turns the recorded formats into an engine configuration, opens the engine's stream and hands
  // it to a running TEncodeStream. The members change only at the end, so a failed start leaves
  // streamStarted_ false and the next Write tries again.
  HRESULT StartStream() {
    using namespace lameenc;
    BE_CONFIG c;
    c.Set(cfg::Config, BE_CONFIG_LAME);
    c.Set(cfg::StructVersion, 1);
    c.Set(cfg::StructSize, kConfigSize);
    c.Set(cfg::SampleRate, wfx_.nSamplesPerSec);
    c.Set(cfg::MpegVersion, 1);
    c.Set(cfg::Original, 1);
    const int channels = wfx_.nChannels;
    const uint32_t rate = wfx_.nSamplesPerSec;
    // Meaningful for CBR and ABR only; in VBR mode these are the bits of a float, which is why the
    // mode is tested first below.
    const int32_t bitrate = static_cast<int32_t>(outputValue_);
    const bool presetPath =
        outputMode_ == kModeVbr || (channels == 2 && rate >= 32000 && bitrate >= 80000);
    uint32_t chunk = 0, bufferSize = 0;
    HBE_STREAM be = 0;
    // Mono, input below 32000 samples per second and bitrates below 80000 are configured by hand;
    // VBR and the remaining stereo input use the engine's presets. At 44100 and 128000, stereo
    // takes the preset path and mono this one.
    if (!presetPath) {
      // Joint stereo serves up to 160000. Plain stereo is reached here by, for example, an ABR of
      // 200000 with stereo input at 24000, since that rate keeps it off the preset path.
      c.Set(cfg::Mode, channels == 1 ? BE_MP3_MODE_MONO : bitrate <= 160000 ? BE_MP3_MODE_JSTEREO : BE_MP3_MODE_STEREO);
      c.Set(cfg::WriteVbrHeader, 1);
      uint32_t kbps = static_cast<uint32_t>(bitrate) / 1000;
      if (rate < 32000) kbps /= 2;
      // The test uses the bitrate asked for, not the halved one. An ABR of 200000 at 24000 samples
      // per second gives kbps = 100, takes the high quality preset and sets VbrAbrBps to 100000.
      if (static_cast<uint32_t>(bitrate) / 1000 > 128) {
        c.Set(cfg::Preset, LQP_HIGH_QUALITY);
        c.Set(cfg::VbrAbrBps, kbps * 1000);
      } else {
        c.Set(cfg::Preset, LQP_NORMAL_QUALITY);
      }
      c.Set(cfg::Bitrate, kbps);
      // Must follow the block above, which sets an average for bitrates over 128000 in either
      // mode; a constant stream must not carry one.
      if (outputMode_ == kModeCbr) c.Set(cfg::VbrAbrBps, 0);
      // Overrides the 1 set earlier: the header is filled in by file name after closing, and a
      // supplied handle has no name.
      if (handleSupplied_) c.Set(cfg::WriteVbrHeader, 0);
      if (Engine().init(&c, &chunk, &bufferSize, &be) != 0) return Fail("Internal error #5. beInitStream failed.");
    } else {
      c.Set(cfg::Mode, channels == 1 ? BE_MP3_MODE_MONO : BE_MP3_MODE_STEREO);
      if (outputMode_ == kModeCbr) {
        c.Set(cfg::Preset, LQP_CBR);
        c.Set(cfg::Bitrate, static_cast<uint32_t>(bitrate) / 1000);
      } else if (outputMode_ == kModeAbr) {
        c.Set(cfg::Preset, LQP_ABR);
        // The average is given in bits per second, while the constant bitrate above is in
        // thousands: 128000 here, 128 there.
        c.Set(cfg::VbrAbrBps, static_cast<uint32_t>(bitrate));
        c.Set(cfg::WriteVbrHeader, 1);
      } else {
        const float q = std::bit_cast<float>(outputValue_);
        const TVbrPreset* best = nullptr;
        // Picks the nearest threshold. For 0.6 the distances are 0.35, 0.1, 0.15 and 0.3, so
        // LQP_STANDARD wins; the default quality of 0.5 meets that entry exactly.
        for (const auto& p : kVbrPresets) {
          float d = std::fabs(q - p.threshold);
          if (d < 1.0f && (!best || d < std::fabs(q - best->threshold))) best = &p;
        }
        if (!best) return Fail("VBR preset could not be selected.");
        c.Set(cfg::Preset, static_cast<uint32_t>(best->preset));
        c.Set(cfg::WriteVbrHeader, 1);
      }
      if (handleSupplied_) c.Set(cfg::WriteVbrHeader, 0);
      if (Engine().init(&c, &chunk, &bufferSize, &be) != 0) return Fail("Internal error #6. beInitStream failed.");
    }

    auto s = std::make_unique<TEncodeStream>();  // from here on it releases `be`
    s->be = be;
    s->chunkSamples = chunk;
    s->bits = wfx_.wBitsPerSample;
    s->blockAlign = std::max(1, channels * s->bits / 8);
    s->outFd = outFd_;
    // Running out of memory becomes an HRESULT, so no exception leaves through the COM call;
    // returning drops s and with it the engine's stream.
    try {
      s->engineBytes = bufferSize;
      // Room for a gathered block plus one more engine call, so that call still fits when the
      // block is nearly full. CloseStream flushes the engine into this same buffer.
      s->output.resize(bufferSize + kOutputBlock);
      // 8-bit input has to be widened to 16-bit samples; one chunk's worth of room is enough, and
      // 16-bit input needs none.
      if (s->bits == 8) s->widen.resize(chunk);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    // The thread shares ownership of the error box, so the box exists for as long as either side
    // needs it.
    if (std::string failed = s->Start(errors_, helper_); !failed.empty()) return Fail(failed);
    stream_ = std::move(s);
    streamStarted_ = true;
    return S_OK;
  }

  // A file cannot grow at its front, so the tag and then the whole audio are written to a
  // temporary file that finally takes the original's name. Until that rename the original is only
  // read, so a failure on the way leaves the untagged file intact.
  HRESULT PutId3v2(const std::string& path, const std::string& tag) {
    if (tag.empty()) return S_OK;
    // A name of its own beside the file: never one the output itself could carry.
    std::string temp = path + ".id3-XXXXXX";
    // mkstemp writes the chosen name into temp itself and creates the file in the same step. Being
    // in the same directory keeps the final rename within one file system.
    TFd out(::mkstemp(temp.data()));
    if (!out) return Fail(WithSystemText("Internal error #12. Cannot write id3v2 tag. System error message: %s.", errno));
    // The error number comes in as an argument, taken before the close and the unlink here can
    // change errno.
    auto fail = [&](const char* text, int err) {
      out.Reset();
      ::unlink(temp.c_str());
      return Fail(WithSystemText(text, err));
    };
    int err = 0;
    if (!WriteAll(out.Get(), tag.data(), tag.size(), err))
      return fail("Internal error #13. Cannot write id3v2 tag. System error message: %s.", err);
    TFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return fail("Internal error #14. Cannot write id3v2 tag. System error message: %s.", errno);
    std::vector<char> block(kCopyBlock);
    for (;;) {
      ssize_t n = ::read(in.Get(), block.data(), block.size());
      // A signal interrupted the read before any data arrived; nothing is lost by asking again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("Internal error #15. Cannot write id3v2 tag. System error message: %s.", errno);
      if (n == 0) break;
      if (!WriteAll(out.Get(), block.data(), static_cast<size_t>(n), err))
        return fail("Internal error #16. Cannot write id3v2 tag. System error message: %s.", err);
    }
    struct stat st;
    // mkstemp makes a file only its owner can use, so the original's permissions are copied over.
    // The mask drops the file type bits: 0100644 becomes 0644.
    if (::fstat(in.Get(), &st) == 0) ::fchmod(out.Get(), st.st_mode & 07777);
    in.Reset();
    out.Reset();
    // The rename replaces the name in one step, so others see either the old file or the complete
    // tagged one. If it fails, the copy is removed and the untagged file stays.
    if (::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
    return S_OK;
  }

  LRESULT WindowProc(uint32_t msg, WPARAM, LPARAM) {
    if (msg != WM_ENCODER_ERROR) return 0;
    std::string text;
    // Each message takes one text from the box, oldest or not as the box decides; with an empty
    // box there is nothing to fire.
    if (!errors_->Pop(text)) return 0;
    const std::u16string message = Utf8ToUtf16(text);
    AddRef();  // a sink may release the object from inside its handler
    std::vector<TVariant> args{message};
    events_.Fire(1, args, [&](_IQorAudioEncoderEvents& sink) { sink.OnError(message); });
    // This may be the last reference and delete the object, so no member is touched after it.
    Release();
    return 0;
  }

  // The object's own IUnknown: its reference count and the way to its interfaces.
  class TInner final : public IUnknown {
   public:
    explicit TInner(TEncoderObject& o) : o_(o) {}
    HRESULT QueryInterface(const IID& iid, void** object) override { return o_.InnerQueryInterface(iid, object); }
    uint32_t AddRef() override { return ++o_.refs_; }
    uint32_t Release() override {
      uint32_t n = --o_.refs_;
      // The count was copied to a local because inner_ is part of the object deleted here, and
      // refs_ is gone with it.
      if (n == 0) delete &o_;
      return n;
    }

   private:
    TEncoderObject& o_;
  };

  std::atomic<uint32_t> refs_{0};
  TInner inner_;
  // Borrowed, without a reference of its own: the outer object holds this one through inner_, and
  // a reference back would keep both alive for good.
  IUnknown* outer_;
  int outFd_ = -1;   // the output: the caller's handle or ownedOut_
  TFd ownedOut_;     // the file Open made
  bool handleSupplied_ = false;
  // Set by the first successful start. It can be true without a stream_, which Write takes as a
  // closed output.
  bool streamStarted_ = false;
  std::u16string fileName_;
  // Input assumed until a format is set: uncompressed PCM, stereo, 44100 samples per second, 16
  // bits, hence 4 bytes per block and 176400 per second.
  WAVEFORMATEX wfx_{1, 2, 44100, 176400, 4, 16, 0};
  int32_t outputMode_ = kModeVbr;
  // Read according to outputMode_, so the two are set together. The default is a VBR quality of
  // 0.5.
  uint32_t outputValue_ = std::bit_cast<uint32_t>(0.5f);
  bool addExtension_ = true;
  bool overwritePrompt_ = true;
  std::u16string tags_[7];
  HWND helper_ = 0;
  bool dirty_ = false;
  // The size a container gives the control, in hundredths of a millimetre.
  int32_t extent_[2] = {PixelsToHimetric(kIconPixels), PixelsToHimetric(kIconPixels)};
  std::unique_ptr<TEncoderView> view_;
  static constexpr char16_t kContents[] = u"Contents";
  std::unique_ptr<TEncodeStream> stream_;
  // Belongs to the object, not to a stream, so a text posted by a stream that has since been
  // closed can still be delivered.
  std::shared_ptr<TErrorBox> errors_ = std::make_shared<TErrorBox>();
  TConnectionPoint<_IQorAudioEncoderEvents> events_;
};

}  // namespace

HRESULT CreateEncoderObject(IUnknown* outer, const IID& iid, void** object) {
  // A part of another object is handed out by its inner IUnknown only.
  if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  TEncoderObject* o = nullptr;
  try {
    o = new TEncoderObject(outer);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  IUnknown& inner = o->Inner();
  // A temporary reference lifts the count from zero, so a passing AddRef and Release during setup
  // cannot delete the object. The Release at the end deletes it when setup or the query failed; on
  // success the query's own reference keeps it alive.
  inner.AddRef();
  HRESULT hr = o->FinalConstruct();
  if (SUCCEEDED(hr)) hr = inner.QueryInterface(iid, object);
  inner.Release();
  return hr;
}

}  // namespace qormp3

#pragma once
// Saving and loading a component's properties: a stream of bytes, a storage of named
// streams, and the two ways a container asks a component to save itself into them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "com/ComTypes.h"

namespace com {

constexpr HRESULT STG_E_FILENOTFOUND = MakeHResult(0x80030002);
constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001E);
constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001D);
constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHResult(0x80030050);

class IStream : public IUnknown {
 public:
  // read: what was read, fewer than count at the end (S_FALSE then).
  virtual HRESULT Read(void* data, uint32_t count, uint32_t* read) = 0;
  virtual HRESULT Write(const void* data, uint32_t count, uint32_t* written) = 0;
};
constexpr IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Named streams, as a container's document keeps one per object.
class IStorage : public IUnknown {
 public:
  // A new stream of that name (an old one replaced when replace is set).
  virtual HRESULT CreateStream(const std::u16string& name, bool replace, IStream** stream) = 0;
  // STG_E_FILENOTFOUND when it has none of that name.
  virtual HRESULT OpenStream(const std::u16string& name, IStream** stream) = 0;
};
constexpr IID IID_IStorage{0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IPersist : public IUnknown {
 public:
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};
constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IPersistStreamInit : public IPersist {
 public:
  // S_OK when changed since the last save or load, S_FALSE when not.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
  virtual HRESULT GetSizeMax(uint64_t* size) = 0;
  virtual HRESULT InitNew() = 0;
};
constexpr IID IID_IPersistStreamInit{0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};

class IPersistStorage : public IPersist {
 public:
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, bool sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;
};
constexpr IID IID_IPersistStorage{0x0000010A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// An object of one interface whose last reference ends it.
template <class I>
class TCountedObject : public I {
 public:
  explicit TCountedObject(const IID& iid) : iid_(iid) {}
  virtual ~TCountedObject() = default;
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid != IID_IUnknown && iid != iid_) return *object = nullptr, E_NOINTERFACE;
    *object = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  IID iid_;
  std::atomic<uint32_t> refs_{0};
};

// A stream in memory, for a caller that keeps what a component saved.
class TMemoryStream final : public TCountedObject<IStream> {
 public:
  explicit TMemoryStream(std::string bytes = {}) : TCountedObject(IID_IStream), bytes_(std::move(bytes)) {}
  HRESULT Read(void* data, uint32_t count, uint32_t* read) override {
    if (!data && count) return E_POINTER;
    const size_t n = std::min<size_t>(count, bytes_.size() - at_);
    if (n) std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    if (read) *read = static_cast<uint32_t>(n);
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* data, uint32_t count, uint32_t* written) override {
    if (!data && count) return E_POINTER;
    bytes_.replace(at_, std::min<size_t>(count, bytes_.size() - at_), static_cast<const char*>(data), count);
    at_ += count;
    if (written) *written = count;
    return S_OK;
  }
  const std::string& Bytes() const { return bytes_; }
  void Rewind() { at_ = 0; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// A storage in memory: its streams by name.
class TMemoryStorage final : public TCountedObject<IStorage> {
 public:
  TMemoryStorage() : TCountedObject(IID_IStorage) {}
  ~TMemoryStorage() override {
    for (auto& [name, s] : streams_) s->Release();
  }
  HRESULT CreateStream(const std::u16string& name, bool replace, IStream** stream) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    auto it = streams_.find(name);
    if (it != streams_.end()) {
      if (!replace) return STG_E_FILEALREADYEXISTS;
      it->second->Release();
      streams_.erase(it);
    }
    auto* s = new TMemoryStream;
    s->AddRef();
    streams_[name] = s;
    s->AddRef();
    *stream = s;
    return S_OK;
  }
  HRESULT OpenStream(const std::u16string& name, IStream** stream) override {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    auto it = streams_.find(name);
    if (it == streams_.end()) return STG_E_FILENOTFOUND;
    it->second->Rewind();
    it->second->AddRef();
    *stream = it->second;
    return S_OK;
  }
  // The bytes of a stream, "" when there is none.
  std::string Bytes(const std::u16string& name) const {
    auto it = streams_.find(name);
    return it == streams_.end() ? std::string() : it->second->Bytes();
  }

 private:
  std::map<std::u16string, TMemoryStream*> streams_;
};

}  // namespace com

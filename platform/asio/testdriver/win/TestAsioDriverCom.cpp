// The test driver as a COM in-process server: one class id per configuration slot. Tests
// register the DLL under those class ids and configure the slots through the exports below.
#include <windows.h>

#include <atomic>

#include "asio/testdriver/TestAsioDriverCore.h"

namespace asio {

namespace {
std::atomic<long> liveObjects{0};

// {5156A7D0-2B61-4C1E-9E0A-51D5A0C0DE00} with the slot in the last byte.
CLSID SlotClassId(int32_t slot) {
  CLSID id = {0x5156a7d0, 0x2b61, 0x4c1e, {0x9e, 0x0a, 0x51, 0xd5, 0xa0, 0xc0, 0xde, 0x00}};
  id.Data4[7] = BYTE(slot);
  return id;
}

class CComTestDriver final : public CTestAsioDriverCore {
 public:
  explicit CComTestDriver(int32_t slot) : CTestAsioDriverCore(slot), classId_(SlotClassId(slot)) { ++liveObjects; }
  ~CComTestDriver() override { --liveObjects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // Hosts ask for the driver's own class id as interface id.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, classId_)) {
      AddRef();
      *object = static_cast<IAsio*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return ULONG(left);
  }

 private:
  CLSID classId_;
  std::atomic<long> references_{1};
};

class CFactory final : public IClassFactory {
 public:
  explicit CFactory(int32_t slot) : slot_(slot) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      AddRef();
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete this;
    return ULONG(left);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CComTestDriver* d = new CComTestDriver(slot_);
    HRESULT r = d->QueryInterface(iid, object);
    d->Release();
    return r;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  int32_t slot_;
  std::atomic<long> references_{1};
};
}  // namespace

IAsio* CreateTestAsioDriver(int32_t slot) { return new CComTestDriver(slot); }

}  // namespace asio

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  for (int32_t slot = 0; slot < asio::kTestDriverSlots; ++slot) {
    if (!IsEqualCLSID(clsid, asio::SlotClassId(slot))) continue;
    auto* f = new asio::CFactory(slot);
    HRESULT r = f->QueryInterface(iid, object);
    f->Release();
    return r;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return asio::liveObjects.load() == 0 ? S_OK : S_FALSE;
}

// The tests' side door (the DLL is loaded once per process, so these reach the same slots).
void TestAsioConfigureSlot(int32_t slot, const char* text) {
  asio::TestAsioConfigure(slot, text);
}
int32_t TestAsioPullSlot(int32_t slot, int32_t blocks, int32_t waitMs) {
  return asio::TestAsioPull(slot, blocks, waitMs);
}
int32_t TestAsioBlocksPulledSlot(int32_t slot) { return asio::TestAsioBlocksPulled(slot); }
}

// Windows: the test driver DLL is registered in the test prefix (HKLM\software\asio and its COM
// class id) and configured through its side door; both keys go again with the object.
#include <windows.h>

#include <cstdio>

#include "../TestDrivers.h"

namespace qvtest {

namespace {
using ConfigureFn = void (*)(int32_t, const char*);
using PullFn = int32_t (*)(int32_t, int32_t, int32_t);
using PulledFn = int32_t (*)(int32_t);

// Looks beside the running executable: the path is kept up to its last separator. Without one,
// npos + 1 wraps to 0 and the bare DLL name remains.
std::string DllPath() {
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path = exe;
  return path.substr(0, path.find_last_of("\\/") + 1) + "QvTestAsioDriver.dll";
}

HMODULE Dll() {
  // Loaded on the first call only; a failed load is remembered as null and not tried again.
  static HMODULE module = LoadLibraryA(DllPath().c_str());
  return module;
}

// The cast checks nothing, so F must match the export's real signature. A missing export gives
// null, which callers test.
template <class F>
F Export(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Dll(), name)));
}

// The slot fills the last two hex digits, so slot 10 ends in 0A. Only 0 to 255 keep the id well
// formed.
std::string ClassId(int32_t slot) {
  char text[64];
  std::snprintf(text, sizeof text, "{5156A7D0-2B61-4C1E-9E0A-51D5A0C0DE%02X}", unsigned(slot));
  return text;
}

void SetText(HKEY key, const char* value, const std::string& text) {
  // REG_SZ data includes its terminating null, hence the + 1. A null value name sets the key's
  // default value.
  RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}
}  // namespace

ScopedTestDrivers::ScopedTestDrivers() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\asio"); }

ScopedTestDrivers::~ScopedTestDrivers() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\asio");
  for (int32_t slot : slots_) {
    // The id is rebuilt from the slot, so ClassId must give the same text here as in Add.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + ClassId(slot)).c_str());
    Configure(slot, "");
  }
}

void ScopedTestDrivers::Add(int32_t slot, const std::string& name, const std::string& config) {
  Configure(slot, config);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("software\\asio\\" + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) == ERROR_SUCCESS) {
    SetText(key, "CLSID", ClassId(slot));
    SetText(key, "Description", name);
    RegCloseKey(key);
  }
  // COM follows the CLSID written above to this key, whose default value names the DLL to load.
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + ClassId(slot) + "\\InprocServer32").c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    SetText(key, nullptr, DllPath());
    SetText(key, "ThreadingModel", "Apartment");
    RegCloseKey(key);
  }
  names_.push_back(name);
  slots_.push_back(slot);
}

void ScopedTestDrivers::Configure(int32_t slot, const std::string& config) {
  if (auto f = Export<ConfigureFn>("TestAsioConfigureSlot")) f(slot, config.c_str());
}

int32_t ScopedTestDrivers::Pull(int32_t slot, int32_t blocks, int32_t waitMs) {
  auto f = Export<PullFn>("TestAsioPullSlot");
  // -1 means the export was not found.
  return f ? f(slot, blocks, waitMs) : -1;
}

int32_t ScopedTestDrivers::BlocksPulled(int32_t slot) {
  auto f = Export<PulledFn>("TestAsioBlocksPulledSlot");
  return f ? f(slot) : -1;
}

}  // namespace qvtest

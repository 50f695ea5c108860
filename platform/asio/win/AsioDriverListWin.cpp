// Drivers listed under HKEY_LOCAL_MACHINE\software\asio and created as in-process COM objects.
#include <windows.h>

#include <cstring>

#include "asio/Asio.h"
#include "asio/AsioDriver.h"
#include "text/CopyBounded.h"

namespace asio {

namespace {
// A REG_SZ value, NUL-ended within size; false when absent or of another type.
bool ReadText(HKEY key, const char* value, char* out, DWORD size) {
  DWORD type = 0;
  DWORD bytes = size - 1;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ) return false;
  out[bytes < size ? bytes : size - 1] = 0;
  return true;
}
}  // namespace

int32_t PlatformListAsioDrivers(CAsioDriverList::Entry* entries, int32_t capacity) {
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\asio", 0, KEY_READ, &root) != ERROR_SUCCESS) return 0;
  int32_t count = 0;
  char subkey[256];
  for (DWORD i = 0; count < capacity; ++i) {
    DWORD length = sizeof subkey;
    LONG r = RegEnumKeyExA(root, i, subkey, &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) continue;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    char classId[64] = {};
    char description[256] = {};
    if (ReadText(key, "CLSID", classId, sizeof classId) && std::strlen(classId) < sizeof entries[count].classId) {
      CAsioDriverList::Entry& e = entries[count++];
      qv::CopyBounded(e.classId, sizeof e.classId, classId);
      qv::CopyBounded(e.name, sizeof e.name, ReadText(key, "Description", description, sizeof description) ? description : subkey);
    }
    RegCloseKey(key);
  }
  RegCloseKey(root);
  return count;
}

IAsio* PlatformCreateAsioDriver(const char* classId, bool* comStarted) {
  wchar_t wide[64] = {};
  if (MultiByteToWideChar(CP_ACP, 0, classId, -1, wide, 64) == 0) return nullptr;
  CLSID clsid;
  if (CLSIDFromString(wide, &clsid) != S_OK) return nullptr;
  if (!*comStarted) {
    // Once, on the UI thread that loads drivers.
    CoInitialize(nullptr);
    *comStarted = true;
  }
  void* object = nullptr;
  // The driver's class id serves as its interface id too.
  if (CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &object) != S_OK) return nullptr;
  return static_cast<IAsio*>(object);
}

}  // namespace asio

// Native builds have no registry and no COM: the drivers are in-process objects that a program
// (the tests) registers with RegisterInProcessAsioDriver.
#include <cstring>

#include "asio/Asio.h"
#include "asio/AsioDriver.h"
#include "text/CopyBounded.h"
#include "asio/InProcessDrivers.h"

namespace asio {

namespace {
// Holds a fixed table of drivers that live in the program. Registering stores a name, a class id
// and a factory; a CAsioDriverList copies the entries when constructed, and loadDriver later
// passes a class id back to have the factory make the object. A driver registered after that
// construction is missing from the list.
struct Registration {
  CAsioDriverList::Entry entry;
  InProcessDriverFactory factory;
  void* context;
};
Registration registrations[CAsioDriverList::kMaxDrivers];
int32_t registered = 0;
}  // namespace

bool RegisterInProcessAsioDriver(const char* name, const char* classId, InProcessDriverFactory factory,
                                 void* context) {
  if (registered >= CAsioDriverList::kMaxDrivers || !name || !classId || !factory) return false;
  Registration& r = registrations[registered++];
  std::memset(&r.entry, 0, sizeof r.entry);
  qv::CopyBounded(r.entry.name, sizeof r.entry.name, name);
  qv::CopyBounded(r.entry.classId, sizeof r.entry.classId, classId);
  r.factory = factory;
  r.context = context;
  return true;
}

// Resets only the count. A list built earlier keeps its entries, but creating from them returns
// null until their class ids are registered again.
void ClearInProcessAsioDrivers() { registered = 0; }

int32_t PlatformListAsioDrivers(CAsioDriverList::Entry* entries, int32_t capacity) {
  int32_t n = registered < capacity ? registered : capacity;
  for (int32_t i = 0; i < n; ++i) entries[i] = registrations[i].entry;
  return n;
}

IAsio* PlatformCreateAsioDriver(const char* classId, bool*) {
  // When class ids repeat, the earliest registration wins.
  for (int32_t i = 0; i < registered; ++i)
    if (std::strcmp(registrations[i].entry.classId, classId) == 0)
      return registrations[i].factory(registrations[i].context);
  return nullptr;
}

}  // namespace asio

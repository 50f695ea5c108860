// Native builds only: drivers living in the program itself stand in for the registry and COM.
#pragma once

namespace asio {

class IAsio;

// Makes a new driver object with one reference (released through Release).
using InProcessDriverFactory = IAsio* (*)(void* context);

// Listed by the next CAsioDriverList in registration order. false when the list is full.
bool RegisterInProcessAsioDriver(const char* name, const char* classId, InProcessDriverFactory factory,
                                 void* context);
void ClearInProcessAsioDrivers();

}  // namespace asio

// Our own ASIO host layer: the types and records the standalone exchanges with a driver, the
// process-wide driver list and the free functions that forward to the driver it has loaded.
//
// Written from what the standalone uses. Widths are fixed (int32_t where the published interface
// has a 32-bit long); layouts follow the published records, so a real driver reads them.
//
// Threads: the driver list and every free function except ASIOOutputReady run on the program's
// UI thread while no buffer switch is in progress that they could disturb (the standalone stops
// a driver before it disposes its buffers). ASIOOutputReady runs on the driver's callback thread.
// A driver calls the ASIOCallbacks on a thread of its own.
#pragma once
#include <cstdint>

namespace asio {

using ASIOBool = int32_t;
constexpr ASIOBool ASIOFalse = 0;
constexpr ASIOBool ASIOTrue = 1;

using ASIOError = int32_t;
constexpr ASIOError ASE_OK = 0;
constexpr ASIOError ASE_SUCCESS = 0x3f4847a0;
constexpr ASIOError ASE_NotPresent = -1000;
constexpr ASIOError ASE_HWMalfunction = -999;
constexpr ASIOError ASE_InvalidParameter = -998;
constexpr ASIOError ASE_InvalidMode = -997;
constexpr ASIOError ASE_SPNotAdvancing = -996;
constexpr ASIOError ASE_NoClock = -995;
constexpr ASIOError ASE_NoMemory = -994;

using ASIOSampleRate = double;

using ASIOSampleType = int32_t;
constexpr ASIOSampleType ASIOSTInt16MSB = 0;
constexpr ASIOSampleType ASIOSTInt24MSB = 1;
constexpr ASIOSampleType ASIOSTInt32MSB = 2;
constexpr ASIOSampleType ASIOSTFloat32MSB = 3;
constexpr ASIOSampleType ASIOSTInt16LSB = 16;
constexpr ASIOSampleType ASIOSTInt24LSB = 17;
constexpr ASIOSampleType ASIOSTInt32LSB = 18;
constexpr ASIOSampleType ASIOSTFloat32LSB = 19;

struct ASIODriverInfo {
  int32_t asioVersion;    // set by the host
  int32_t driverVersion;  // set by ASIOInit
  char name[32];
  char errorMessage[124];
  void* sysRef;  // set by the host: a window handle or null
};

struct ASIOChannelInfo {
  int32_t channel;  // set by the host
  ASIOBool isInput;  // set by the host
  ASIOBool isActive;
  int32_t channelGroup;
  ASIOSampleType type;
  char name[32];
};

struct ASIOBufferInfo {
  ASIOBool isInput;   // set by the host
  int32_t channelNum;  // set by the host
  void* buffers[2];    // the two halves, set by the driver
};

// Opaque: this host never asks for time information and answers its callback with null.
struct ASIOTime;

struct ASIOCallbacks {
  void (*bufferSwitch)(int32_t doubleBufferIndex, ASIOBool directProcess);
  void (*sampleRateDidChange)(ASIOSampleRate rate);
  int32_t (*asioMessage)(int32_t selector, int32_t value, void* message, double* opt);
  ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, int32_t doubleBufferIndex, ASIOBool directProcess);
};

class IAsio;

// The drivers installed on the system, in the order the platform lists them, and the one that is
// loaded. One list at a time is the process-wide list the free functions use: it registers
// itself when constructed and unregisters when destroyed (the standalone's I/O setup dialog
// object owns it). UI thread.
class CAsioDriverList {
 public:
  static constexpr int kMaxDrivers = 32;
  static constexpr int kNameSize = 32;  // 31 characters and the NUL

  CAsioDriverList();
  ~CAsioDriverList();
  CAsioDriverList(const CAsioDriverList&) = delete;
  CAsioDriverList& operator=(const CAsioDriverList&) = delete;

  int32_t GetCount() const { return count_; }
  // The driver's name (at most 31 characters, NUL-ended); false outside the list.
  bool GetName(int32_t index, char* name, int32_t size) const;
  // Drops the current driver, then creates the named one; false when no driver has that name or
  // it cannot be created.
  bool loadDriver(const char* name);
  // Releases the current driver; nothing when none is loaded.
  void removeCurrentDriver();
  IAsio* GetCurrentDriver() const { return current_; }

  // The platform's side: enumeration (the registry on Windows) and creation of a driver by its
  // class id text.
  struct Entry {
    char name[kNameSize];
    char classId[40];
  };

 private:
  Entry entries_[kMaxDrivers];
  int32_t count_ = 0;
  IAsio* current_ = nullptr;
  bool comStarted_ = false;
};

// Fills entries with at most capacity drivers; returns the count. (win/, posix/)
int32_t PlatformListAsioDrivers(CAsioDriverList::Entry* entries, int32_t capacity);
// Creates the driver of the class id; null when it cannot. startCom tells whether this thread
// still needs the platform's component library started; set when it was.
IAsio* PlatformCreateAsioDriver(const char* classId, bool* comStarted);

// The process-wide list, or null.
CAsioDriverList* GetAsioDriverList();

// Each returns ASE_NotPresent while no driver is loaded.
ASIOError ASIOInit(ASIODriverInfo* info);
ASIOError ASIOExit();  // releases and unloads the driver
ASIOError ASIOStart();
ASIOError ASIOStop();
ASIOError ASIOGetChannels(int32_t* numInputChannels, int32_t* numOutputChannels);
ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize, int32_t* granularity);
ASIOError ASIOCanSampleRate(ASIOSampleRate rate);
ASIOError ASIOSetSampleRate(ASIOSampleRate rate);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
ASIOError ASIOCreateBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks);
ASIOError ASIODisposeBuffers();
ASIOError ASIOControlPanel();
ASIOError ASIOOutputReady();

}  // namespace asio

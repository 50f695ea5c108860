/* The C interface between an RTAS host and a plug-in module built on our plug-in library.
 *
 * Every module links its C++ runtime statically, so no C++ object or exception crosses this
 * boundary: the host calls four plain exports and one dispatch function, and the library calls
 * back through the host's table of services. Everything here is plain C with fixed-width types.
 *
 * Road: LoadLibrary -> WinPlugInOpen(module, services) -> NewPlugIn() (the group and its
 * process type) -> _PI_GetRoutineDescriptor(kQvSelectorDispatch) -> dispatch calls ->
 * WinPlugInClose() -> FreeLibrary.
 *
 * Threads: kQvOpRenderVariable and kQvOpRenderFixed come on the host's audio thread, every other
 * call on its main thread. The services a render calls (TakeMidiEvents, GetConnectionCount,
 * GetTempo) run inside that render and must return promptly; the others run on the main thread.
 *
 * Results: kQvOk or a negative kQvError...; a call that failed inside the plug-in (an exception
 * of the library or the program) returns kQvErrorException. */
#ifndef QV_PLUGIN_HOST_ABI_H
#define QV_PLUGIN_HOST_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kQvOk = 0,
  kQvErrorBadArgument = -1,    /* a null or malformed argument block */
  kQvErrorUnknownObject = -2,  /* no such process, control or opcode */
  kQvErrorNotReady = -3,       /* no group or type yet, or no services */
  kQvErrorBufferTooSmall = -4, /* a chunk does not fit the caller's buffer */
  kQvErrorFailed = -5,         /* the plug-in refused the call */
  kQvErrorException = -6       /* the call failed inside the plug-in */
};

enum { kQvSelectorDispatch = 1 };

/* A MIDI message as the host queues it: its absolute time in samples. */
typedef struct QvHostMidiEvent {
  uint32_t stamp;
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  uint8_t data3;
} QvHostMidiEvent;

/* What the host offers the library. `process` is the token the host gave kQvOpSetUpProcess. */
typedef struct QvHostServices {
  uint32_t size; /* sizeof(QvHostServices) */
  void* context;
  double (*GetSampleRate)(void* context);
  /* 0 when the MIDI connection opened (or closed); anything else is a failure. */
  int32_t (*OpenMidiConnection)(void* context, intptr_t process);
  int32_t (*CloseMidiConnection)(void* context, intptr_t process);
  /* A MIDI input node of the process was enabled under that name. */
  void (*EnableMidiNode)(void* context, intptr_t process, int32_t node, const char* name);
  /* Audio thread: moves at most capacity queued events with stamp < endStamp, in time order, to
   * out; the others stay queued. Returns the number moved. */
  int32_t (*TakeMidiEvents)(void* context, intptr_t process, int32_t node, uint32_t endStamp,
                            QvHostMidiEvent* out, int32_t capacity);
  /* Audio thread: the entries of the host's connection list and its tempo (beats per minute). */
  int32_t (*GetConnectionCount)(void* context);
  double (*GetTempo)(void* context);
  /* A control's value changed inside the plug-in (the host records it), or was touched (1) or
   * released (0) by the plug-in's window. */
  void (*ControlChanged)(void* context, intptr_t process, int32_t control, int32_t value);
  void (*ControlTouched)(void* context, intptr_t process, int32_t control, int32_t touched);
} QvHostServices;

enum {
  kQvOpGetTypeInfo = 1,  /* process: null; args: QvTypeInfo */
  kQvOpSetUpProcess,     /* process: null; args: QvSetUpArgs */
  kQvOpPrime,            /* QvIntArgs: value = the argument, result = the process's result */
  kQvOpRenderVariable,   /* QvRenderArgs (audio thread) */
  kQvOpRenderFixed,      /* QvRenderArgs, one call per 32 frames (audio thread) */
  kQvOpConnectInput,     /* QvIntArgs: value = the extra input's 1-based channel */
  kQvOpDisconnectInput,  /* no args */
  kQvOpGetControlCount,  /* QvIntArgs: result */
  kQvOpGetControlInfo,   /* QvControlInfo */
  kQvOpGetControlValue,  /* QvControlValue: result = the value */
  kQvOpSetControlValue,  /* QvControlValue: value */
  kQvOpValueToText,      /* QvControlText: value and size in, text out */
  kQvOpTextToValue,      /* QvControlText: text in, value out */
  kQvOpIsNumericKey,     /* QvControlValue: value = the character, result = 1 when accepted */
  kQvOpShortName,        /* QvControlText: size = the length, text out */
  kQvOpGetChunkSize,     /* QvChunkArgs: kind in, byteCount out */
  kQvOpGetChunk,         /* QvChunkArgs: kind, bytes and byteCount (capacity) in; byteCount out */
  kQvOpSetChunk,         /* QvChunkArgs: kind, bytes, byteCount */
  kQvOpCompareChunk,     /* QvChunkArgs: bytes, byteCount in; equal out */
  kQvOpIdle,             /* no args */
  kQvOpKeyEvent,         /* QvEventArgs: handled out */
  kQvOpOpenWindow,       /* QvWindowArgs */
  kQvOpCloseWindow,      /* no args */
  kQvOpMouseDown,        /* QvEventArgs */
  kQvOpReleaseEngine,    /* no args */
  kQvOpDestroyProcess,   /* no args; the handle is dead afterwards */
  kQvOpReleaseType,      /* process: null; no args */
  kQvOpGetRefusedLength  /* QvRefusalArgs: whether the process renders silence for a length it refused */
};

enum { kQvMaxOptions = 16, kQvMaxViewNames = 32, kQvNameSize = 256, kQvViewNameSize = 64 };

typedef struct QvTypeInfo {
  uint32_t manufacturerId;
  uint32_t productId;
  uint32_t typeId;
  int32_t category;
  int32_t optionCount;
  int32_t options[kQvMaxOptions]; /* in the order they were added */
  int32_t inputStemFormat;
  int32_t outputStemFormat;
  int32_t nextSetting;
  int32_t plugInNamesValue;
  char manufacturerNames[kQvNameSize];
  char plugInNames[kQvNameSize];
  char typeNames[kQvNameSize];
  int32_t viewCount;
  char viewNames[kQvMaxViewNames][kQvViewNameSize]; /* in registration order */
} QvTypeInfo;

typedef struct QvSetUpArgs {
  int32_t index;     /* the instance's 16-bit index */
  intptr_t token;    /* the host's name for the process in service calls */
  void* process;     /* out: the handle of the new process */
  int32_t result;    /* out: the process's own result */
} QvSetUpArgs;

typedef struct QvIntArgs {
  int32_t value;
  int32_t result;
} QvIntArgs;

/* refused: 1 while the process renders silence because it refused the host buffer's length (0
   otherwise); line: the words it logs the refusal with (empty when not refused). */
typedef struct QvRefusalArgs {
  int32_t refused;
  char line[128];
} QvRefusalArgs;

typedef struct QvRenderArgs {
  const float* const* inputs; /* inputCount host input blocks (may be null when 0) */
  int32_t inputCount;
  float* const* outputs;      /* left and right: outputCount >= 2 */
  int32_t outputCount;
  int32_t count;              /* frames of this call (32 in fixed mode) */
  uint32_t timeStamp;         /* sample time of the host buffer's first frame */
  int32_t hostBufferLength;   /* fixed mode: frames of the whole host buffer */
  int32_t callIndex;          /* fixed mode: index of this 32-frame call in the host buffer */
} QvRenderArgs;

typedef struct QvControlInfo {
  int32_t index; /* 1-based */
  uint32_t id;
  char name[kQvNameSize];
  int32_t steps;
  int32_t defaultValue;
  int32_t flag;
} QvControlInfo;

typedef struct QvControlValue {
  int32_t index;
  int32_t value;
  int32_t result;
} QvControlValue;

typedef struct QvControlText {
  int32_t index;
  int32_t value;
  int32_t size; /* at most kQvNameSize */
  char text[kQvNameSize];
} QvControlText;

typedef struct QvChunkArgs {
  uint32_t kind;
  void* bytes;
  int32_t byteCount;
  int32_t equal;
} QvChunkArgs;

typedef struct QvEventRecord {
  int16_t what;      /* 1 mouse down, 3 key down */
  int32_t message;   /* key down: the character in the low byte */
  uint32_t when;     /* ticks */
  int16_t whereV;
  int16_t whereH;
  uint16_t modifiers;
} QvEventRecord;

typedef struct QvEventArgs {
  QvEventRecord event;
  int32_t handled; /* out */
} QvEventArgs;

typedef struct QvWindowArgs {
  void* nativeWindow;
} QvWindowArgs;

typedef int32_t (*QvDispatchProc)(int32_t opcode, void* process, void* args);

/* The module's exports, as the host finds them. */
typedef int32_t (*QvPlugInOpenProc)(void* module, const QvHostServices* services);
typedef void* (*QvNewPlugInProc)(void);
typedef QvDispatchProc (*QvGetRoutineDescriptorProc)(int32_t selector);
typedef void (*QvPlugInCloseProc)(void);

#ifdef __cplusplus
}
#endif

#endif

// The entry layer and the dispatch function: the host's calls turned into library and program
// calls. Every call is caught here: no exception leaves the module.
#include "pll/PlugInEntry.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <new>

#include "pll/PlugInGroup.h"
#include "text/CopyBounded.h"

// The records of the host interface cross between separately built binaries (the module and the
// host program): their layouts are fixed for each word size.
#define QV_ABI_OFFSET(type, field, at32, at64) \
  static_assert(offsetof(type, field) == (sizeof(void*) == 4 ? (at32) : (at64)), #type "." #field)
// Both macros pick the expected number by pointer size, so a build for either word size checks its
// own column and a changed field stops compilation.
#define QV_ABI_SIZE(type, size32, size64) \
  static_assert(sizeof(type) == (sizeof(void*) == 4 ? (size32) : (size64)), "size of " #type)
QV_ABI_SIZE(QvHostMidiEvent, 8, 8);
// The numbers here are whole pointer-sized slots: ControlTouched is in slot 10, at 10 * 4 = 40 or
// 10 * 8 = 80.
QV_ABI_OFFSET(QvHostServices, context, 4, 8);
QV_ABI_OFFSET(QvHostServices, GetSampleRate, 8, 16);
QV_ABI_OFFSET(QvHostServices, TakeMidiEvents, 24, 48);
QV_ABI_OFFSET(QvHostServices, ControlTouched, 40, 80);
QV_ABI_SIZE(QvHostServices, 44, 88);
// Equal numbers in both columns mean that the layout must not depend on the word size; a pointer
// added to this record would break that.
QV_ABI_OFFSET(QvTypeInfo, options, 20, 20);
QV_ABI_OFFSET(QvTypeInfo, manufacturerNames, 100, 100);
QV_ABI_OFFSET(QvTypeInfo, viewNames, 872, 872);
QV_ABI_SIZE(QvTypeInfo, 2920, 2920);
QV_ABI_OFFSET(QvSetUpArgs, token, 4, 8);
QV_ABI_OFFSET(QvSetUpArgs, process, 8, 16);
QV_ABI_OFFSET(QvSetUpArgs, result, 12, 24);
QV_ABI_SIZE(QvSetUpArgs, 16, 32);
QV_ABI_OFFSET(QvRenderArgs, inputCount, 4, 8);
QV_ABI_OFFSET(QvRenderArgs, outputs, 8, 16);
QV_ABI_OFFSET(QvRenderArgs, count, 16, 28);
QV_ABI_OFFSET(QvRenderArgs, callIndex, 28, 40);
// With 64-bit pointers the last field starts at 40, and the record is padded to 48 to keep its
// pointers aligned.
QV_ABI_SIZE(QvRenderArgs, 32, 48);
QV_ABI_OFFSET(QvControlInfo, steps, 264, 264);
QV_ABI_SIZE(QvControlInfo, 276, 276);
QV_ABI_OFFSET(QvControlText, text, 12, 12);
QV_ABI_OFFSET(QvChunkArgs, bytes, 4, 8);
QV_ABI_OFFSET(QvChunkArgs, byteCount, 8, 16);
QV_ABI_SIZE(QvChunkArgs, 16, 24);
QV_ABI_OFFSET(QvEventRecord, message, 4, 4);
QV_ABI_OFFSET(QvEventRecord, whereV, 12, 12);
QV_ABI_OFFSET(QvEventRecord, modifiers, 16, 16);
QV_ABI_SIZE(QvEventRecord, 20, 20);
QV_ABI_OFFSET(QvEventArgs, handled, 20, 20);
#undef QV_ABI_OFFSET
#undef QV_ABI_SIZE

namespace {

// What the entry functions share between calls. group and groupInterface are one object seen
// through two types: PlugInNew sets both, and only groupInterface is ever deleted.
struct EntryState {
  void* module = nullptr;
  const QvHostServices* services = nullptr;
  CProcessGroup* group = nullptr;
  CProcessGroupInterface* groupInterface = nullptr;
};

// The state is a local static, so it exists from the first call on, whatever the order in which
// the module's globals are built.
EntryState& State() {
  static EntryState s;
  return s;
}

// The process of a handle, among all types of the group; null when none.
CEffectProcess* FindProcess(void* handle, CEffectType** typeOut = nullptr) {
  CProcessGroup* g = State().group;
  if (!g) return nullptr;
  // A handle does not say which type made it, so each type is asked in turn. typeOut is written
  // only on a match; callers start it at null.
  for (int32_t i = 0; i < g->GetTypeCount(); ++i) {
    CEffectType* t = g->GetType(i);
    CEffectProcess* p = t->FindProcess(handle);
    if (p) {
      if (typeOut) *typeOut = t;
      return p;
    }
  }
  return nullptr;
}

// Describes the group and its first type only; further types are not reported. Without a group or
// a type the host's record is left untouched.
int32_t GetTypeInfo(QvTypeInfo* info) {
  CProcessGroup* g = State().group;
  CEffectType* t = g ? g->GetType(0) : nullptr;
  if (!t) return kQvErrorNotReady;
  // Clears the whole record first, so option and view slots beyond the counts below reach the host
  // as zeros.
  std::memset(info, 0, sizeof *info);
  info->manufacturerId = g->GetManufacturerId();
  info->productId = t->GetProductId();
  info->typeId = t->GetTypeId();
  info->category = t->GetCategory();
  const auto& options = t->GetOptions();
  for (size_t i = 0; i < options.size() && i < size_t(kQvMaxOptions); ++i) info->options[i] = options[i];
  // Capped at the same limit as the copy loop, so the count never points the host past the filled
  // entries.
  info->optionCount = int32_t(options.size() < size_t(kQvMaxOptions) ? options.size() : size_t(kQvMaxOptions));
  info->inputStemFormat = t->GetInputStemFormat();
  info->outputStemFormat = t->GetOutputStemFormat();
  info->nextSetting = t->GetNextSetting();
  info->plugInNamesValue = g->GetPlugInNamesValue();
  qv::CopyBounded(info->manufacturerNames, sizeof info->manufacturerNames, g->GetManufacturerNames().c_str());
  qv::CopyBounded(info->plugInNames, sizeof info->plugInNames, g->GetPlugInNames().c_str());
  qv::CopyBounded(info->typeNames, sizeof info->typeNames, t->GetTypeNames().c_str());
  const auto& views = g->GetViewClasses();
  for (size_t i = 0; i < views.size() && i < size_t(kQvMaxViewNames); ++i)
    qv::CopyBounded(info->viewNames[i], sizeof info->viewNames[i], views[i].name.c_str());
  info->viewCount = int32_t(views.size() < size_t(kQvMaxViewNames) ? views.size() : size_t(kQvMaxViewNames));
  return kQvOk;
}

// Creates a process of the first type. The type gets the host services and the sample rate before
// the process is set up, so that set-up can use them; the rate is 0.0 when the host offers no way
// to ask.
int32_t SetUpProcess(QvSetUpArgs* a) {
  CProcessGroup* g = State().group;
  CEffectType* t = g ? g->GetType(0) : nullptr;
  if (!t) return kQvErrorNotReady;
  const QvHostServices* s = State().services;
  t->SetHost(s);
  t->SetSampleRate(s && s->GetSampleRate ? s->GetSampleRate(s->context) : 0.0);
  ProcessRecord record{int16_t(a->index), a->token, nullptr};
  // Cleared before the call: if set-up throws, the host finds null here and not a leftover
  // pointer.
  a->process = nullptr;
  a->result = t->SetUpProcess(&record);
  a->process = record.process;
  // Success is judged by whether a process came back; the type's own code travels separately in
  // result.
  return record.process ? kQvOk : kQvErrorFailed;
}

// Checks the size the host gives before GetValueString writes that many bytes into the record's
// text.
bool ValidText(const QvControlText* a) { return a->size >= 1 && a->size <= kQvNameSize; }

// Last stage of the dispatch: operations on one control, chosen by its index in the process. An
// index without a control and an opcode no stage knows both end in kQvErrorUnknownObject.
int32_t ControlCall(int32_t opcode, CEffectProcess* p, void* args) {
  switch (opcode) {
    case kQvOpGetControlCount:
      static_cast<QvIntArgs*>(args)->result = p->GetNumControls();
      return kQvOk;
    case kQvOpGetControlInfo: {
      auto* a = static_cast<QvControlInfo*>(args);
      CPluginControl* c = p->GetControl(a->index);
      if (!c) return kQvErrorUnknownObject;
      a->id = c->GetID();
      qv::CopyBounded(a->name, sizeof a->name, c->GetName());
      a->steps = c->GetNumSteps();
      a->defaultValue = c->GetDefaultValue();
      a->flag = c->GetFlag() ? 1 : 0;
      return kQvOk;
    }
    case kQvOpGetControlValue: {
      auto* a = static_cast<QvControlValue*>(args);
      CPluginControl* c = p->GetControl(a->index);
      if (!c) return kQvErrorUnknownObject;
      a->result = c->GetValue();
      return kQvOk;
    }
    case kQvOpSetControlValue: {
      auto* a = static_cast<QvControlValue*>(args);
      if (!p->GetControl(a->index)) return kQvErrorUnknownObject;
      // The host set it: it need not hear of it again.
      p->SetControlValueSkippingHost(a->index, a->value);
      return kQvOk;
    }
    case kQvOpValueToText: {
      auto* a = static_cast<QvControlText*>(args);
      CPluginControl* c = p->GetControl(a->index);
      if (!c) return kQvErrorUnknownObject;
      if (!ValidText(a)) return kQvErrorBadArgument;
      c->GetValueString(a->value, a->text, a->size);
      return kQvOk;
    }
    case kQvOpTextToValue: {
      auto* a = static_cast<QvControlText*>(args);
      CPluginControl* c = p->GetControl(a->index);
      if (!c) return kQvErrorUnknownObject;
      // The text comes from the host, so it is ended here before the parser looks for its NUL.
      a->text[sizeof a->text - 1] = 0;
      a->value = c->GetValueFromString(a->text);
      return kQvOk;
    }
    case kQvOpIsNumericKey: {
      auto* a = static_cast<QvControlValue*>(args);
      CPluginControl* c = p->GetControl(a->index);
      if (!c) return kQvErrorUnknownObject;
      a->result = c->IsNumericKey(char(a->value)) ? 1 : 0;
      return kQvOk;
    }
    case kQvOpShortName: {
      auto* a = static_cast<QvControlText*>(args);
      CPluginControl* c = p->GetControl(a->index);
      if (!c) return kQvErrorUnknownObject;
      // In this call size is the wanted name length in characters, not the buffer size, which is
      // taken from the record itself. That is why ValidText is not applied.
      c->GetNameOfLength(a->text, int32_t(sizeof a->text), a->size);
      return kQvOk;
    }
    default:
      return kQvErrorUnknownObject;
  }
}

// Point16 is filled with the vertical coordinate first, then the horizontal one.
EventRecord ToEvent(const QvEventRecord& e) {
  return EventRecord{e.what, e.message, e.when, Point16{e.whereV, e.whereH}, e.modifiers};
}

// Operations on a whole process; what it does not know goes on to ControlCall. type must be the
// one that holds p, as found by FindProcess, because destruction goes through it.
int32_t ProcessCall(int32_t opcode, CEffectProcess* p, CEffectType* type, void* args) {
  switch (opcode) {
    case kQvOpPrime: {
      auto* a = static_cast<QvIntArgs*>(args);
      a->result = p->Prime(a->value);
      return kQvOk;
    }
    case kQvOpRenderVariable:
    case kQvOpRenderFixed: {
      auto* a = static_cast<QvRenderArgs*>(args);
      // Rendering, length refusal and the extra input exist only on CEffectProcessRTAS; for
      // another kind of process these calls report an unknown object.
      auto* rtas = dynamic_cast<CEffectProcessRTAS*>(p);
      if (!rtas) return kQvErrorUnknownObject;
      // Two output channels are required, both with buffers. A count of 0 passes.
      if (a->outputCount < 2 || !a->outputs || !a->outputs[0] || !a->outputs[1] || a->count < 0 ||
          a->inputCount < 0)
        return kQvErrorBadArgument;
      // Works on a copy, so the adjustments below do not show in the host's record.
      QvRenderArgs r = *a;
      // A variable-length call is presented as a complete host buffer of its own: a count of 300
      // gives hostBufferLength 300 and callIndex 0. A fixed call keeps the host's numbers.
      if (opcode == kQvOpRenderVariable) {
        r.hostBufferLength = a->count;
        r.callIndex = 0;
      }
      rtas->Render(r);
      return kQvOk;
    }
    case kQvOpGetRefusedLength: {
      auto* rtas = dynamic_cast<CEffectProcessRTAS*>(p);
      if (!rtas) return kQvErrorUnknownObject;
      auto* a = static_cast<QvRefusalArgs*>(args);
      // Starts as an empty string, so the host can read the line even when nothing is written to
      // it.
      a->line[0] = 0;
      a->refused = rtas->IsLengthRefused(a->line, int32_t(sizeof a->line)) ? 1 : 0;
      return kQvOk;
    }
    case kQvOpConnectInput: {
      auto* rtas = dynamic_cast<CEffectProcessRTAS*>(p);
      if (!rtas) return kQvErrorUnknownObject;
      rtas->ConnectExtraInput(static_cast<QvIntArgs*>(args)->value);
      return kQvOk;
    }
    case kQvOpDisconnectInput: {
      auto* rtas = dynamic_cast<CEffectProcessRTAS*>(p);
      if (!rtas) return kQvErrorUnknownObject;
      rtas->DisconnectExtraInput();
      return kQvOk;
    }
    case kQvOpGetChunkSize: {
      auto* a = static_cast<QvChunkArgs*>(args);
      // The two reading calls hand the process's own code to the host unchanged, while setting and
      // comparing turn any nonzero code into kQvErrorFailed.
      return p->GetChunkSize(a->kind, &a->byteCount);
    }
    case kQvOpGetChunk: {
      auto* a = static_cast<QvChunkArgs*>(args);
      return p->GetChunk(a->kind, static_cast<uint8_t*>(a->bytes), a->byteCount, &a->byteCount);
    }
    case kQvOpSetChunk: {
      auto* a = static_cast<QvChunkArgs*>(args);
      if (!a->bytes || a->byteCount < 0) return kQvErrorBadArgument;
      return p->SetChunk(a->kind, a->bytes, a->byteCount) == 0 ? kQvOk : kQvErrorFailed;
    }
    case kQvOpCompareChunk: {
      auto* a = static_cast<QvChunkArgs*>(args);
      if (!a->bytes || a->byteCount < 0) return kQvErrorBadArgument;
      // Starts as false, so a comparison that fails without setting it is reported as not equal.
      bool equal = false;
      const int32_t r = p->CompareActiveChunk(a->bytes, a->byteCount, &equal);
      a->equal = equal ? 1 : 0;
      return r == 0 ? kQvOk : kQvErrorFailed;
    }
    case kQvOpIdle:
      p->DoTokenIdle();
      return kQvOk;
    case kQvOpKeyEvent: {
      auto* a = static_cast<QvEventArgs*>(args);
      a->handled = p->HandleKeyCommand(ToEvent(a->event)) ? 1 : 0;
      return kQvOk;
    }
    case kQvOpMouseDown: {
      auto* a = static_cast<QvEventArgs*>(args);
      a->handled = p->HandleMouseDown(ToEvent(a->event));
      return kQvOk;
    }
    case kQvOpOpenWindow: {
      auto* a = static_cast<QvWindowArgs*>(args);
      if (!a->nativeWindow) return kQvErrorBadArgument;
      // One window per process: the host must close the open one before it opens another.
      if (p->IsWindowOpen()) return kQvErrorFailed;
      return p->OpenWindow(a->nativeWindow);
    }
    case kQvOpCloseWindow:
      p->CloseWindow();
      return kQvOk;
    case kQvOpReleaseEngine:
      p->ReleaseEngine();
      return kQvOk;
    case kQvOpDestroyProcess:
      // p may be gone after this call, so nothing here touches it again.
      return type->DestroyProcess(p) ? kQvOk : kQvErrorUnknownObject;
    default:
      return ControlCall(opcode, p, args);
  }
}

// Lists the opcodes whose handling never reads args. Any other opcode, including a newly added
// one, is refused with a null args before a handler casts and reads it.
bool NeedsArgs(int32_t opcode) {
  switch (opcode) {
    case kQvOpDisconnectInput:
    case kQvOpIdle:
    case kQvOpCloseWindow:
    case kQvOpReleaseEngine:
    case kQvOpDestroyProcess:
    case kQvOpReleaseType:
      return false;
    default:
      return true;
  }
}

// Entry point for all host operations. The three type-level opcodes are answered first and ignore
// the process handle; the rest need a handle that FindProcess knows. An exception from any of them
// becomes an error code.
int32_t Dispatch(int32_t opcode, void* process, void* args) {
  try {
    if (NeedsArgs(opcode) && !args) return kQvErrorBadArgument;
    switch (opcode) {
      case kQvOpGetTypeInfo:
        return GetTypeInfo(static_cast<QvTypeInfo*>(args));
      case kQvOpSetUpProcess:
        return SetUpProcess(static_cast<QvSetUpArgs*>(args));
      case kQvOpReleaseType: {
        CProcessGroup* g = State().group;
        if (!g) return kQvErrorNotReady;
        // Releases the types but keeps the group, which lives until PlugInClose.
        for (int32_t i = 0; i < g->GetTypeCount(); ++i) g->GetType(i)->ReleaseType();
        return kQvOk;
      }
      default:
        break;
    }
    CEffectType* type = nullptr;
    // The handle is looked up among the live types and not simply cast, so an unknown one gives an
    // error code.
    CEffectProcess* p = FindProcess(process, &type);
    if (!p) return kQvErrorUnknownObject;
    return ProcessCall(opcode, p, type, args);
  } catch (...) {
    return kQvErrorException;
  }
}

}  // namespace

// Must come before processes are set up, as they take the services from here. A shorter service
// table is refused and a longer one accepted. The table is kept by pointer, not copied, so the
// host must keep it alive until PlugInClose.
int32_t PlugInOpen(void* module, const QvHostServices* services) {
  if (!services || services->size < sizeof(QvHostServices)) return kQvErrorBadArgument;
  State().module = module;
  State().services = services;
  return kQvOk;
}

// Builds the group once; later calls return the same object until PlugInClose. Returns null when
// creation or initialisation fails.
void* PlugInNew() {
  EntryState& s = State();
  if (s.groupInterface) return s.groupInterface;
  try {
    CProcessGroupInterface* gi = NewPlugInGroup();
    if (!gi) return nullptr;
    CProcessGroup* g = dynamic_cast<CProcessGroup*>(gi);
    // The rest of this layer needs the CProcessGroup side of the object, so a group without it is
    // deleted at once and never stored.
    if (!g) {
      delete gi;
      return nullptr;
    }
    // Stored before initialisation, so the handler below can find and delete the group when one of
    // the next steps throws.
    s.groupInterface = gi;
    s.group = g;
    // The order matters: the group is initialised first, then its types are created, and only then
    // can the loop count and initialise them.
    g->InitialiseGroup();
    g->CreateProcessType();
    for (int32_t i = 0; i < g->GetTypeCount(); ++i) g->GetType(i)->InitialiseType();
    return gi;
  } catch (...) {
    // Deleting null does nothing, which covers a throw before the group was stored. With both
    // pointers cleared, a later call can try again from the start.
    delete s.groupInterface;
    s.groupInterface = nullptr;
    s.group = nullptr;
    return nullptr;
  }
}

// Gives the host the address of Dispatch, and null for any other selector.
QvDispatchProc PlugInGetRoutineDescriptor(int32_t selector) {
  return selector == kQvSelectorDispatch ? &Dispatch : nullptr;
}

// Undoes PlugInNew and PlugInOpen; calling it with no group, or twice, does no more than clear the
// state. The types are released while the group that holds them still exists.
void PlugInClose() {
  EntryState& s = State();
  try {
    if (s.group) {
      // A type that was released already releases nothing more.
      for (int32_t i = 0; i < s.group->GetTypeCount(); ++i) s.group->GetType(i)->ReleaseType();
    }
    delete s.groupInterface;
  } catch (...) {
  }
  // Outside the try, so the state is emptied even after an exception, and PlugInNew will build a
  // new group.
  s.groupInterface = nullptr;
  s.group = nullptr;
  s.services = nullptr;
  s.module = nullptr;
}

// Null before PlugInOpen and again after PlugInClose.
void* PlugInModuleHandle() { return State().module; }

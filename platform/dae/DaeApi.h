// DAE.dll as the RTAS module uses it: one question to the host's audio engine.
//
// FicGestalt(selector, response) answers a host capability; the module asks "vqta" (does the
// host call the render callback with buffers of any size). Our DAE.dll answers from a small
// table that a test host fills through the private DaeSetGestaltAnswer. Any thread; lock-free.
#pragma once
#include <stdint.h>

#if defined(_WIN32) && defined(QV_DAE_BUILD)
#define QV_DAE_API __declspec(dllexport)
#elif defined(_WIN32)
#define QV_DAE_API __declspec(dllimport)
#else
#define QV_DAE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kDaeNoError = 0,
  kDaeUnknownSelector = -5550,  // no answer for this selector
};

// 'vqta': non-zero when the host handles variable-size RTAS buffers.
#define QV_DAE_SELECTOR_VARIABLE_BUFFERS 0x76717461u

// Writes the answer and returns kDaeNoError, or returns an error and leaves *response alone.
QV_DAE_API int32_t FicGestalt(uint32_t selector, int32_t* response);

// Test control (not part of the host's interface): from now on FicGestalt(selector) answers
// value, or fails with error when error is not 0. Up to 8 selectors are remembered; a 9th is
// ignored.
QV_DAE_API void DaeSetGestaltAnswer(uint32_t selector, int32_t value, int32_t error);

#ifdef __cplusplus
}
#endif

// The host services: the trace, lists of fixed-size records, the messages
// shown to the user and the system's code pages.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/handles.h"

#if defined(KXVWSER_BUILDING)
#define KXVWSER_API __attribute__((visibility("default")))
#else
#define KXVWSER_API
#endif

extern "C" {

// Writes one trace text. The format is one of the filter's own fixed
// texts, never file text. Placeholders %d %u %x %X (with or without the
// length modifier l, which means 32 bits here as every value is 32-bit),
// %c and %%. Costs one test of a flag while the trace is off.
KXVWSER_API void SLog(const char* format, ...);

// True while the trace is on: the flag that SLog and SLogData test. A
// caller on a hot path tests it first (SLogIsOn), so that a trace that is
// off costs it one load and one branch instead of a call. The filter needs
// no more of its host than SLog: the flag is weak, so that a host without
// it still loads the filter, and SLogIsOn then leaves the test to SLog.
KXVWSER_API extern std::atomic<bool> SLogActive __attribute__((weak));

// Writes `byte_count` bytes of UTF-16 text to the trace as UTF-8, verbatim:
// the text never acts as a format.
KXVWSER_API void SLogData(const char16_t* units, uint32_t byte_count);

// A new, empty list of records of `record_size` bytes, or null.
KXVWSER_API HList GetSList(uint32_t record_size, HSess session);
KXVWSER_API void LISTClear(HList list);
// Copies `size` bytes of `record` into the list at `index`, growing the
// list as needed. `name` is an 8-bit text the list does not use. Answers 1
// on success, 0 when the record could not be stored.
KXVWSER_API int32_t LISTUpdateEntry(HList list, uint32_t index, const char* name,
                                    const void* record, uint32_t size);
// The stored record at `index`, or null when none was ever stored there.
// The address stays valid until the next change of the list.
KXVWSER_API void* LISTGet(HList list, uint32_t index);
KXVWSER_API void DeleteSList(HList list);

// A value to hand on to QvnErrorMessage.
KXVWSER_API int32_t SMapperGetException(HSess session);
// Shows message `number` to the user through the session's message sink.
KXVWSER_API void QvnErrorMessage(HSess session, int32_t exception, uint32_t number,
                                 int32_t reserved1, int32_t reserved2);

// The system's ANSI and OEM code pages.
KXVWSER_API uint16_t GetACP();
KXVWSER_API uint16_t GetKBCodePage();

}  // extern "C"

inline bool SLogIsOn() {
  return &SLogActive == nullptr || SLogActive.load(std::memory_order_relaxed);
}

// Placeholder until the host services land.
#include "host/kxvwser.h"
#include "wser/wser_host.h"
extern "C" {
void SLog(const char*, ...) {}
void SLogData(const char16_t*, uint32_t) {}
HList GetSList(uint32_t, HSess) { return nullptr; }
void LISTClear(HList) {}
// Nothing is stored, which is why LISTGet answers null for every index.
int32_t LISTUpdateEntry(HList, uint32_t, const char*, const void*, uint32_t) { return 0; }
void* LISTGet(HList, uint32_t) { return nullptr; }
void DeleteSList(HList) {}
int32_t SMapperGetException(HSess) { return 0; }
void QvnErrorMessage(HSess, int32_t, uint32_t, int32_t, int32_t) {}
uint16_t GetACP() { return 1252; }
uint16_t GetKBCodePage() { return 437; }
}
namespace kxv::wser {
// The int only gives each session a distinct, non-null address to serve as its handle.
HSess CreateSession() { return reinterpret_cast<HSess>(new int); }
// The cast back must name the type CreateSession allocated, so change both together.
void DestroySession(HSess s) { delete reinterpret_cast<int*>(s); }
}

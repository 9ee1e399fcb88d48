// The host's side of the host services: sessions, the trace switch, the
// message sink and the system code pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/handles.h"

namespace kxv::wser {

// A new host context. Never null.
HSess CreateSession();
void DestroySession(HSess session);

// Receives each message shown to the user: its number and its text.
using MessageSink = std::function<void(uint32_t number, const std::string& text)>;
// Null sink: messages go to standard error (the default).
void SetMessageSink(HSess session, MessageSink sink);
// The catalogue's text for a message number; an unknown number still
// names its number.
std::string MessageText(uint32_t number);

// The trace is off until one of these switches it on; each replaces the
// destination before it.
// Appends to the file at `path`, buffered; what is buffered reaches the
// file at TraceOff and at exit. False, with the trace as it was, when the
// file cannot be opened.
bool TraceToFile(const std::string& path);
// Hands the callback one text per SLog or SLogData call, in order. An
// empty callback switches the trace off.
using TraceCallback = std::function<void(std::string_view text)>;
void TraceToCallback(TraceCallback callback);
// Switches the trace off. False when a write to the trace file failed
// since TraceToFile (a full disk): `failed_path` and `error` (an errno)
// then say which file and why.
bool TraceOff(std::string* failed_path = nullptr, int* error = nullptr);
bool TraceIsOn();

// The bytes the list holds in reserve for its records and its presence
// marks, whether used or not: about one record size per index up to the
// highest written, at most twice that. A store it shares is not counted;
// the records it keeps apart from it are.
std::size_t ListStorageBytes(HList list);
// The indexes the list covers: one past the highest written, 0 when none
// is. A scan that stores a record per page reads the pages begun so far.
std::size_t ListCount(HList list);
// Whether an update of the list's own records has failed for want of
// room (the limit below, or memory): a scan that stores a record per page
// can then stop, as the list can no longer hold every page.
bool ListRefusedRecord(HList list);
// The most bytes any one list may hold for its records and marks; an
// update that would need more fails as it does when memory is short.
// 0, the default, sets no limit.
void SetListStorageLimit(std::size_t bytes);

// The records of a list made read-only, so that the lists of several
// threads read them at once without a copy each.
struct ListRecords;

// A range of indexes, from `first` up to `end` (not included).
struct IndexRange {
  uint32_t first = 0;
  uint32_t end = 0;
};

// Moves the records of `list` into a store that nothing writes again, and
// makes `list` read through it as ShareListRecords does. Null when `list`
// is null.
std::shared_ptr<const ListRecords> FreezeListRecords(HList list);

// Makes `list` answer the records of `records` at every index that it has
// not written itself since, and only those within `visible` when it is not
// empty. What `list` held before is dropped. Its writes stay its own:
// kept apart from the store, and not at all when they equal the store's
// record, so that a list that writes back what it reads costs nothing.
// LISTClear drops the store again. The store may be read by many lists
// on many threads, and lives as long as any of them.
void ShareListRecords(HList list, std::shared_ptr<const ListRecords> records,
                      std::vector<IndexRange> visible = {});

// The system's ANSI and OEM code pages that GetACP and GetKBCodePage answer.
// Until set, they come from the environment's locale, read at the first
// question.
void SetSystemCodePages(uint16_t ansi, uint16_t oem);
// Sets them from a locale name such as "ja_JP.UTF-8" (null or empty: the
// environment's LC_ALL, LC_CTYPE, LANG): Japanese 932/932, Korean 949/949,
// Simplified Chinese 936/936, Traditional Chinese 950/950, Russian
// 1251/866, otherwise 1252/437.
void SetSystemCodePagesFromLocale(const char* locale);
// The country number a locale suggests (null or empty: the environment's
// locale, as above): Japanese 81, Korean 82,
// Simplified Chinese 86, Traditional Chinese 88, otherwise 1.
uint16_t CountryFromLocale(const char* locale);

}  // namespace kxv::wser

namespace kxv::wser {

// The lists that GetSList made for `session` and that DeleteSList has not
// freed yet, oldest first: how a host reads the records that a filter
// keeps for it (with LISTGet). Each context knows its own lists only;
// destroying it leaves them to whoever made them.
std::vector<HList> SessionLists(HSess session);
// The newest of them, or null when there is none: the page list of the
// filter that the context was given last.
HList NewestSessionList(HSess session);

}  // namespace kxv::wser

// How much memory kxview lets a document take: the page records the scan
// keeps, and the threads that draw (each with its share of the records
// and, for PNG, a page image). A quarter of the machine's memory unless
// --max-memory says otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace kxv::viewer {

// "512M", "4G", "1.5GiB", "2048": bytes, with K, M, G or T counting in
// 1024s. Throws Error for anything else, or for less than 1 MiB.
uint64_t ParseMemorySize(const std::string& text);

// A quarter of the physical memory.
uint64_t DefaultMemoryBudget();

// `max_memory` when it is not 0, else the default.
uint64_t MemoryBudget(uint64_t max_memory);

// The bytes that the page records of `pages` pages take.
uint64_t RecordBytes(uint64_t pages);
// The bytes a list holding the records of `pages` pages, the highest of
// them below `reach`, takes in memory: the records themselves and a mark
// for every page below `reach`. The rest of its block is never touched.
uint64_t ChunkRecordBytes(uint64_t pages, uint64_t reach);

// The bytes of one page image at `dpi` (PNG).
uint64_t PageImageBytes(double width_pt, double height_pt, double dpi);

// 104857601 as "104,857,601"; 3.5 GiB as "3.5 GiB".
std::string GroupedNumber(uint64_t n);
std::string MemoryText(uint64_t bytes);

// The message for page records that do not fit: it names the page count,
// the memory they need, and the budget when that is what they passed;
// `estimated`: the count is estimated from the part of the file scanned.
std::string RecordsDoNotFitMessage(uint64_t pages, uint64_t budget, bool estimated = false);

}  // namespace kxv::viewer

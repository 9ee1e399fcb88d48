// The host's table of file functions. The filter calls only entries 6
// (Read) and 7 (Seek), always as a pair: Seek, then Read.
#pragma once

#include <cstdint>

extern "C" {

using FltIoReserved = void (*)();

// Places at most `count` bytes from the position of the last Seek into
// `buffer` and answers how many it placed; 0 at the end of the file.
using FltIoRead = uint32_t (*)(uint16_t file, uint32_t count, void* buffer);

// The next Read starts at byte `position` of the file. `origin` is 0.
using FltIoSeek = int32_t (*)(uint16_t file, uint32_t position, int32_t origin);

struct FltIo {
  FltIoReserved reserved[6];  // entries 0 to 5: the host's, never called
  FltIoRead Read;             // entry 6
  FltIoSeek Seek;             // entry 7
};

}  // extern "C"

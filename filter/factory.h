// The one function the filter library exports.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/flt_base.h"

extern "C" {
// Makes a filter for the host's file number, rendering context, host
// context and file functions; null when the memory cannot be had. The
// host destroys it only through the virtual destructor.
__attribute__((visibility("default"))) FltBase* GetAscFlt(uint16_t file, HBdt bdt, HSess sess,
                                                          FltIo* io);
}

static_assert(std::is_same_v<decltype(&GetAscFlt), GetAscFltFn>,
              "GetAscFlt is what hosts take it for");

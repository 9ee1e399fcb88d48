// The filter interface every document filter of the host presents.
//
// The host calls these operations by their place in the table of virtual
// operations, not by name: the order of declaration below IS the
// interface, as are the widths of arguments and results. Never reorder,
// insert or remove a virtual function. Position 0 is the destructor; the
// comment before each operation gives its position. Operations without a
// name are the host's; the filter keeps their defaults and calls nothing
// of them. 16-bit results are uint16_t (a 16-bit -1 is 0xFFFF).
#pragma once

#include <cstdint>

#include "host/fltio.h"
#include "host/handles.h"

class FltBase {
 public:
  // Stores the three handles; the file number belongs to the filter.
  FltBase(uint16_t file, HBdt bdt, HSess sess, FltIo* io) : pIo(io), hSess(sess), hBdt(bdt) {
    (void)file;
  }
  FltBase(const FltBase&) = delete;
  FltBase& operator=(const FltBase&) = delete;

  /* 0 */ virtual ~FltBase() = default;
  /* 1 */ virtual uint16_t Op01() { return 1; }
  /* 2 */ virtual uint16_t CvtFile() { return 1; }
  /* 3 */ virtual uint16_t Op03() { return 1; }
  /* 4 */ virtual uint16_t Op04(uint32_t) { return 1; }
  /* 5 */ virtual uint16_t Op05(uint32_t, uint32_t, uint32_t) { return 1; }
  /* 6 */ virtual uint16_t Op06() { return 1; }
  /* 7 */ virtual uint16_t Op07() { return 1; }
  /* 8 */ virtual uint16_t GetFilterCode() { return 0; }
  /* 9 */ virtual uint32_t Op09() { return 0; }
  /* 10 */ virtual uint32_t Op10() { return 0; }
  /* 11 */ virtual uint32_t Op11() { return 0; }
  /* 12 */ virtual uint32_t GetPos(uint32_t, uint32_t*) { return 0; }
  /* 13 */ virtual uint16_t Op13() { return 0; }
  // Stores 0 through the first address, then through the second.
  /* 14 */ virtual void Op14(uint32_t* first, uint32_t* second) {
    *first = 0;
    *second = 0;
  }
  /* 15 */ virtual uint16_t SetSearchText(const char16_t*, uint32_t) { return 0; }
  /* 16 */ virtual void Op16(uint32_t) {}
  /* 17 */ virtual void Op17(uint32_t) {}
  /* 18 */ virtual uint32_t Op18(uint32_t) { return 0; }
  /* 19 */ virtual uint16_t Op19(uint32_t) { return 0xFFFF; }
  /* 20 */ virtual uint32_t Op20() { return 0; }
  /* 21 */ virtual uint32_t Op21() { return 0; }
  /* 22 */ virtual uint32_t Op22() { return 0; }
  /* 23 */ virtual uint32_t Op23() { return 0; }
  /* 24 */ virtual uint32_t Op24() { return 0; }
  /* 25 */ virtual uint32_t Op25() { return 0; }
  /* 26 */ virtual uint16_t Op26(uint32_t) { return 0xFFFF; }
  /* 27 */ virtual uint16_t OpenFile(uint32_t) { return 1; }
  /* 28 */ virtual uint16_t Op28() { return 0; }
  /* 29 */ virtual uint16_t SetFile(uint16_t) { return 0; }
  /* 30 */ virtual uint16_t Op30() { return 1; }
  /* 31 */ virtual uint16_t ScnFile() { return 1; }
  /* 32 */ virtual uint16_t Op32() { return 1; }
  /* 33 */ virtual uint16_t Op33(uint32_t) { return 1; }
  /* 34 */ virtual uint16_t Op34(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
  /* 35 */ virtual uint16_t Search(const char16_t*, uint32_t, uint32_t, uint32_t) { return 0; }
  /* 36 */ virtual void Op36(uint32_t) {}
  /* 37 */ virtual void Op37(uint32_t) {}
  /* 38 */ virtual void SetPointSize(uint16_t) {}
  /* 39 */ virtual void SetFontId(uint16_t) {}
  /* 40 */ virtual void SetFontName(const char16_t*) {}
  /* 41 */ virtual void SetCodePage(uint16_t) {}
  // The command set of the printer (host/emulation.h); set before OpenFile.
  /* 42 */ virtual void SetEmulation(uint32_t) {}
  /* 43 */ virtual void Op43(uint32_t) {}
  /* 44 */ virtual void SetMarginLeft(uint32_t) {}
  /* 45 */ virtual void SetLinesPerInch(uint16_t) {}
  /* 46 */ virtual void SetLinesPerPage(uint16_t) {}
  /* 47 */ virtual void Op47(uint32_t) {}
  /* 48 */ virtual uint16_t SetPos(uint32_t, uint32_t) { return 1; }
  /* 49 */ virtual void Op49(uint32_t) {}
  /* 50 */ virtual void SetMarginTop(uint32_t) {}
  /* 51 */ virtual uint16_t Op51() { return 1; }
  /* 52 */ virtual void Op52(uint32_t, uint32_t, uint32_t, uint32_t) {}
  /* 53 */ virtual void Op53(uint32_t, uint32_t, uint32_t, uint32_t) {}
  /* 54 */ virtual void Op54(uint32_t) {}
  /* 55 */ virtual void Op55(uint32_t) {}

  FltIo* const pIo;   // the host's file functions
  const HSess hSess;  // the host context, for the host services
  const HBdt hBdt;    // the rendering context, first argument of every BDT call
};

extern "C" {
// The one function a filter library exports, under the name below: makes a
// filter for the host's file number, rendering context, host context and
// file functions, or answers null when the memory cannot be had. The host
// destroys the filter only through the virtual destructor.
using GetAscFltFn = FltBase* (*)(uint16_t file, HBdt bdt, HSess sess, FltIo* io);
}

// The name under which a host finds the factory (dlsym).
inline constexpr const char* kGetAscFltName = "GetAscFlt";

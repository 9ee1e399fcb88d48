// Opaque handles that cross the boundary between the filter and the host.
// Each is pointer-sized; the filter never looks inside one.
#pragma once

struct BdtContext;   // a rendering context of the rendering library
struct WserSession;  // a host context of the host services
struct WserList;     // a list of fixed-size records of the host services

using HBdt = BdtContext*;
using HSess = WserSession*;
using HList = WserList*;

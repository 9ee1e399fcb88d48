// A filter wired to everything it talks to, for the tests of the filter:
// a recording sink that also sees the calls made while drawing is off, a
// rendering context drawing into it, a host context whose messages are
// kept, an in-memory file and the filter object over that file. While a
// fixture lives, the trace goes into `trace`, one entry per SLog or
// SLogData call, in order.
//
// AscFlt is hidden from the library's exports, and a class of the tests
// may not hold a hidden type as a field or base; so the fixture keeps the
// filter as the FltBase the host would see and hands it out by flt().
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/output/recording_sink.h"
#include "filter/asc_flt.h"
#include "host/handles.h"
#include "tests/support/mem_file.h"

namespace kxv::test {

class FilterFixture : public ::testing::Test {
 protected:
  FilterFixture();
  ~FilterFixture() override;

  // Replaces the file and the filter: a new MemFile holding `bytes` and a
  // new AscFlt over it, not opened. The context, the sink, the trace and
  // the messages stay as they are.
  AscFlt& Make(std::string bytes);
  // Make, then OpenFile; the test fails when OpenFile does not answer 1.
  AscFlt& Open(std::string bytes);

  // The filter made by the last Make; Make must have run.
  AscFlt& flt() { return *static_cast<AscFlt*>(filter_.get()); }

  // Every unit that GetNextChar(1) delivers until it answers 1.
  std::u16string ReadUnits();

  // The trace entries recorded since the last ClearTrace.
  void ClearTrace() { trace.clear(); }
  bool Traced(std::string_view entry) const;
  std::size_t TraceCount(std::string_view entry) const;

  struct Message {
    uint32_t number;
    std::string text;
  };

  bdt::RecordingSink sink{/*see_all=*/true};
  HBdt bdt = nullptr;
  HSess sess = nullptr;
  std::unique_ptr<MemFile> file;
  std::vector<std::string> trace;
  std::vector<Message> messages;  // shown to the user through the session

 private:
  std::unique_ptr<FltBase> filter_;
};

}  // namespace kxv::test

/*
 * Builds the context and session once per test, then lets each Make swap in a new file and filter
 * over them, so trace entries and messages add up across swaps.
 */
#include "tests/support/filter_fixture.h"

#include <algorithm>
#include <utility>

#include "bdt/include/kxv/bdt_host.h"
#include "wser/wser_host.h"

namespace kxv::test {

FilterFixture::FilterFixture() {
  bdt = bdt::CreateContext(&sink);
  sess = wser::CreateSession();
  wser::SetMessageSink(sess, [this](uint32_t number, const std::string& text) {
    messages.push_back({number, text});
  });
  wser::TraceToCallback([this](std::string_view text) { trace.emplace_back(text); });
}

FilterFixture::~FilterFixture() {
  // The filter was built on the file, context and session, so it goes before all three; tracing
  // stops while the vector its callback appends to still exists.
  filter_.reset();
  file.reset();
  wser::TraceOff();
  wser::DestroySession(sess);
  bdt::DestroyContext(bdt);
}

AscFlt& FilterFixture::Make(std::string bytes) {
  // The old filter goes first: it still holds the old file's number.
  filter_.reset();
  file = std::make_unique<MemFile>(std::move(bytes));
  filter_ = std::make_unique<AscFlt>(file->file_number(), bdt, sess, file->io());
  return flt();
}

AscFlt& FilterFixture::Open(std::string bytes) {
  Make(std::move(bytes));
  // A refusal is recorded but does not stop the test, so the caller still gets the filter.
  EXPECT_EQ(flt().OpenFile(0), 1) << "OpenFile refused the test file";
  return flt();
}

std::u16string FilterFixture::ReadUnits() {
  std::u16string units;
  AscFlt& f = flt();
  while (f.GetNextChar(1) == 0) units.push_back(f.current);
  return units;
}

bool FilterFixture::Traced(std::string_view entry) const { return TraceCount(entry) > 0; }

std::size_t FilterFixture::TraceCount(std::string_view entry) const {
  // Only an entry equal to the whole text counts, not one containing it.
  return static_cast<std::size_t>(std::count(trace.begin(), trace.end(), entry));
}

}  // namespace kxv::test

// Opening the file for the reader: its buffers, the encoding from a
// byte-order mark, the first block and the state every file starts with.
#include <cstddef>
#include <cstdint>

#include "host/code_pages.h"
#include "host/kxvwser.h"
#include "input/allocator.h"
#include "input/reader.h"

namespace {

// Takes a buffer of `bytes` unless the object already holds one, so that
// a second OpenFile neither leaks nor loses what the first one took.
template <typename T>
bool Take(T*& buffer, std::size_t bytes) {
  if (buffer == nullptr) buffer = static_cast<T*>(kxv::FilterMalloc(bytes));
  return buffer != nullptr;
}

}  // namespace

namespace kxv {

bool Reader::Open() {
  // All three are tried: those that were had stay for the destructor.
  bool have = Take(raw, kBlockBytes);
  have = Take(decoded, kBlockBytes * sizeof(char16_t)) && have;
  have = Take(offsets, kBlockBytes * sizeof(uint32_t)) && have;
  if (!have) return false;

  uint8_t head[kLongestBom] = {};
  io->Seek(file_number, 0, 0);
  uint32_t n = io->Read(file_number, sizeof head, head);
  if (n > sizeof head) n = 0;  // the host's error indication, not data
  const ByteOrderMark bom = FindByteOrderMark(head, n);
  bom_length = bom.length;
  if (bom.code_page != 0) state.code_page = bom.code_page;

  state.position = bom_length;
  last_read_pos = 0;
  last_bytes_read = 0;
  // Whatever an earlier Open left in hand is not of this reading.
  raw_next = nullptr;
  units_left = 0;
  ReadBlock(state.position, state.code_page);

  current = 0;
  state.emphasis = 0;
  state.line_no = 0;
  state.form_length = 0;
  state.form_by_length = 0;
  state.char_set = 0;
  state.spacing_numerator = kSpacingNumeratorAtOpen;
  state.spacing_denominator = kSpacingDenominator;
  state.at_end = 0;
  return true;
}

void Reader::ReleaseBuffers() {
  if (raw) FilterFree(raw);
  if (decoded) FilterFree(decoded);
  if (offsets) FilterFree(offsets);
  raw = nullptr;
  decoded = nullptr;
  offsets = nullptr;
  raw_next = nullptr;
  units_left = 0;
}

}  // namespace kxv

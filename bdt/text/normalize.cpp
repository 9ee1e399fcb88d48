#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <string>

#include "bdt/text/text_services.h"

namespace kxv::bdt {

int32_t NormalizeNfc(const char16_t* text, int32_t length, char16_t* out, int32_t capacity) {
  if (text == nullptr || length < -1 || capacity < 0 || (out == nullptr && capacity > 0)) {
    return -1;
  }
  if (length == -1) length = u_strlen(text);
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return -1;
  // ICU refuses overlapping buffers and writes nothing when the result does
  // not fit; both cases go through a scratch copy kept by the thread, which
  // also spares an allocation on every later call.
  thread_local std::u16string source;
  thread_local std::u16string result;
  const bool overlap = out != nullptr && out < text + length && text < out + capacity;
  const char16_t* src = text;
  if (overlap) {
    source.assign(text, static_cast<std::size_t>(length));
    src = source.data();
  }
  const int32_t n = unorm2_normalize(nfc, src, length, out, capacity, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(err) ? n : -1;
  result.resize(static_cast<std::size_t>(n));
  err = U_ZERO_ERROR;
  unorm2_normalize(nfc, src, length, result.data(), n, &err);
  if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return -1;
  result.copy(out, static_cast<std::size_t>(capacity));
  return n;
}

}  // namespace kxv::bdt

// Throughput of BDT_PTX_TranslateBytes per code page family, over 16 MB of
// generated text translated in blocks of 16384 bytes as the reader does: a
// block starts where the previous translation stopped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "host/kxvbdt.h"

namespace {

constexpr std::size_t kInputBytes = 16 << 20;
// Serves as input bytes and as output units. No encoding used here yields more UTF-16 units than
// it has bytes (four UTF-8 bytes give two), so a full block fits the output.
constexpr std::size_t kBlock = 16384;

// Words of the given pieces, separated by blanks, with a line end now and
// then, until `bytes` bytes: text shaped like a document.
std::string Generate(const std::vector<std::string>& pieces, std::size_t bytes,
                     const std::string& line_end) {
  // The seed is fixed, so each run translates identical text.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> word(2, 9);
  std::string s;
  // A round adds at most nine pieces of four bytes, a blank and a two-byte line end, 39 bytes, so
  // the spare 64 prevent reallocation.
  s.reserve(bytes + 64);
  std::size_t column = 0;
  while (s.size() < bytes) {
    for (int n = word(rng); n > 0; --n) s += pieces[pick(rng)];
    s += ' ';
    // Counts words, not characters: a line end follows words 12, 24, 36 and so on.
    if (++column % 12 == 0) s += line_end;
  }
  // Cuts to the exact size, possibly inside a multibyte character; Translate has to cope with that
  // tail.
  s.resize(bytes);
  return s;
}

std::vector<std::string> Ascii() {
  std::vector<std::string> p;
  for (char c = 'a'; c <= 'z'; ++c) p.emplace_back(1, c);
  return p;
}

std::string Single1252() {
  std::vector<std::string> p = Ascii();
  p.push_back("\xE9");  // é
  p.push_back("\x80");  // €
  return Generate(p, kInputBytes, "\r\n");
}

std::string MixedUtf8() {
  // Five of the 31 equally likely pieces are longer than one byte, about one in six.
  std::vector<std::string> p = Ascii();
  p.push_back("\xC3\xA9");          // é
  p.push_back("\xD0\x96");          // Ж
  p.push_back("\xE6\x97\xA5");      // 日
  p.push_back("\xE2\x82\xAC");      // €
  p.push_back("\xF0\x9F\x98\x80");  // an emoji
  return Generate(p, kInputBytes, "\n");
}

std::string MixedUtf16le() {
  std::vector<std::string> p;
  for (char c = 'a'; c <= 'z'; ++c) p.push_back(std::string{c, '\0'});
  // The length is given because the zero byte would otherwise end the string early.
  p.push_back(std::string("\xE9\x00", 2));
  p.push_back(std::string("\xE5\x65", 2));          // 日
  p.push_back(std::string("\x3D\xD8\x00\xDE", 4));  // an emoji
  return Generate(p, kInputBytes, std::string("\n\0", 2));
}

std::string ShiftJis() {
  std::vector<std::string> p = Ascii();
  // Some second bytes are also ASCII codes, such as 0x41, so they read correctly only together
  // with their lead byte. The last piece is a single byte.
  for (const char* k : {"\x93\xFA", "\x96\x7B", "\x8C\xEA", "\x82\xA0", "\x83\x41", "\xB1"}) {
    p.push_back(k);
  }
  return Generate(p, kInputBytes, "\r\n");
}

void Translate(benchmark::State& state, uint16_t code_page, const std::string& input) {
  HBdt h = kxv::bdt::CreateContext(nullptr);
  std::vector<char16_t> out(kBlock);
  std::vector<uint32_t> offsets(kBlock);
  const auto* data = reinterpret_cast<const uint8_t*>(input.data());
  for (auto _ : state) {
    std::size_t pos = 0;
    while (pos < input.size()) {
      const uint8_t* in = data + pos;
      const uint8_t* end = data + std::min(input.size(), pos + kBlock);
      char16_t* cursor = out.data();
      // Moves in past the bytes it consumed. If a block ends two bytes into a three-byte
      // character, in stops before it and the next block starts there. The output is overwritten
      // each time.
      BDT_PTX_TranslateBytes(h, code_page, &cursor, out.data() + kBlock, &in, end, offsets.data(),
                             0);
      // Without this, a tail that can't be translated would loop forever.
      if (in == data + pos) break;  // only a cut character at the very end
      pos = static_cast<std::size_t>(in - data);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(input.size()));
  kxv::bdt::DestroyContext(h);
}

void BM_Translate_SingleByte1252(benchmark::State& state) {
  // Generated once, outside the timed loop, though the library may call this function several
  // times.
  static const std::string input = Single1252();
  Translate(state, 1252, input);
}
void BM_Translate_Utf8Mixed(benchmark::State& state) {
  static const std::string input = MixedUtf8();
  Translate(state, 1208, input);
}
void BM_Translate_Utf16le(benchmark::State& state) {
  static const std::string input = MixedUtf16le();
  Translate(state, 1202, input);
}
void BM_Translate_DoubleByte932(benchmark::State& state) {
  static const std::string input = ShiftJis();
  Translate(state, 932, input);
}

BENCHMARK(BM_Translate_SingleByte1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Translate_Utf8Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Translate_Utf16le)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Translate_DoubleByte932)->Unit(benchmark::kMillisecond);

}  // namespace

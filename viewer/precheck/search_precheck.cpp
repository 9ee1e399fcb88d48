#include "viewer/precheck/search_precheck.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bdt/include/kxv/code_points.h"
#include "host/code_pages.h"
#include "host/kxvbdt.h"
#include "viewer/common/utf.h"
#include "viewer/document/bdt_context.h"
#include "viewer/document/code_page_choice.h"
#include "viewer/document/line_ends.h"

namespace kxv::viewer {

namespace {

constexpr uint32_t kReadBlock = 1u << 20;

enum class Utf { kUtf8, kUtf16Le, kUtf16Be };

// The code page numbers of the UTF encodings the translation offers.
std::optional<Utf> UtfOf(uint16_t code_page) {
  switch (code_page) {
    case kCodePageUtf8:
    case 65001:
      return Utf::kUtf8;
    case kCodePageUtf16Be:
      return Utf::kUtf16Be;
    case kCodePageUtf16Le:
      return Utf::kUtf16Le;
    default:
      return std::nullopt;
  }
}

std::string Encode(Utf utf, std::u16string_view units) {
  std::string out;
  if (utf == Utf::kUtf8) {
    kxv::bdt::AppendUtf16AsUtf8(out, units);
    return out;
  }
  for (char16_t u : units) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out.push_back(utf == Utf::kUtf16Be ? high : low);
    out.push_back(utf == Utf::kUtf16Be ? low : high);
  }
  return out;
}

// The units `bytes` translate to in one call, or nothing when the call
// fails or leaves bytes unconsumed.
std::optional<std::u16string> TranslateWhole(HBdt bdt, uint16_t code_page, std::string_view bytes) {
  std::u16string out(bytes.size() + 1, u'\0');
  std::vector<uint32_t> offsets(out.size());
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const in_end = in + bytes.size();
  char16_t* o = out.data();
  if (BDT_PTX_TranslateBytes(bdt, code_page, &o, out.data() + out.size(), &in, in_end,
                             offsets.data(), 0) != 0 ||
      in != in_end) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

// Whether `bytes` translate in one call to exactly `units`, every byte
// consumed.
bool TranslatesTo(HBdt bdt, uint16_t code_page, const std::string& bytes,
                  std::u16string_view units) {
  const std::optional<std::u16string> got = TranslateWhole(bdt, code_page, bytes);
  return got && *got == units;
}

// A lone surrogate, U+FFFD or U+0000 in `text`: units that other bytes
// than their own encoding can give (invalid bytes become U+FFFD, lone
// surrogates of UTF-16 too), or that end the filter's text early.
bool HasUnitsOfOtherBytes(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const kxv::bdt::CodePoint cp = kxv::bdt::CodePointAt(text, i);
    if (cp.value == kxv::bdt::kReplacementChar || cp.value == 0) return true;
    i += cp.units;
  }
  return false;
}

PrecheckPlan PlanUtf(HBdt bdt, uint16_t code_page, Utf utf, std::u16string_view text,
                     uint32_t flags) {
  // Case and accents make many units equal to one; only the exact
  // comparison gives each unit of the text a single encoding.
  if (flags != 0 || HasUnitsOfOtherBytes(text)) return {};
  // The decoder of the code page must be the one named by its number.
  const std::u16string probe = u"A\u00E9\u4E2D\U0001F600";
  if (!TranslatesTo(bdt, code_page, Encode(utf, probe), probe)) return {};
  PrecheckPlan plan;
  plan.kind = PrecheckPlan::Kind::kScan;
  plan.pattern = BytePattern::Literal(Encode(utf, text));
  plan.backspace = BytePattern::Literal(Encode(utf, u"\b"));
  plan.escape = BytePattern::Literal(Encode(utf, u"\x1b["));
  // Up to the text's units and the one struck over before the first BS,
  // each of at most four bytes.
  plan.reach = static_cast<uint32_t>(4 * (text.size() + 1));
  return plan;
}

using ByteUnits = std::array<char16_t, 256>;

// The unit of every byte, when the code page decodes each byte alone to
// one unit of its own, whatever stands around it: every byte alone, and
// every pair of bytes, gives the units of its bytes taken alone. A lead
// byte of a multi-byte code page alone is an incomplete character.
std::optional<ByteUnits> SingleByteUnits(HBdt bdt, uint16_t code_page) {
  ByteUnits units{};
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::optional<std::u16string> one =
        TranslateWhole(bdt, code_page, std::string_view(&byte, 1));
    if (!one || one->size() != 1) return std::nullopt;
    units[static_cast<std::size_t>(b)] = (*one)[0];
  }
  // Every pair of bytes stands at an even offset of these bytes.
  static const std::string pairs = [] {
    std::string all;
    all.reserve(2 * 65536);
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        all.push_back(static_cast<char>(first));
        all.push_back(static_cast<char>(second));
      }
    }
    return all;
  }();
  const std::optional<std::u16string> out = TranslateWhole(bdt, code_page, pairs);
  if (!out || out->size() != pairs.size()) return std::nullopt;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if ((*out)[i] != units[static_cast<uint8_t>(pairs[i])]) return std::nullopt;
  }
  return units;
}

PrecheckPlan PlanSingleByte(HBdt bdt, const ByteUnits& units, std::u16string_view text,
                            uint32_t flags) {
  // The comparison goes unit by unit, so a run of bytes matches when each
  // byte's unit matches the text's unit at its place.
  std::vector<ByteSet> sets(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (std::size_t b = 0; b < 256; ++b) {
      if (BDT_CompareStrings(bdt, &text[i], 1, &units[b], 1, flags) == 0) sets[i].set(b);
    }
    if (sets[i].none()) {
      PrecheckPlan absent;
      absent.kind = PrecheckPlan::Kind::kAbsent;
      return absent;
    }
  }
  bool singles = true;
  for (const ByteSet& s : sets) singles = singles && s.count() == 1;
  if (!singles && sets.size() > BytePattern::kMaxClassPositions) {
    sets.resize(BytePattern::kMaxClassPositions);
  }
  PrecheckPlan plan;
  plan.kind = PrecheckPlan::Kind::kScan;
  plan.pattern = BytePattern::Classes(sets);
  ByteSet backspace;
  for (std::size_t b = 0; b < 256; ++b) backspace.set(b, units[b] == u'\b');
  if (backspace.any()) plan.backspace = BytePattern::Classes({backspace});
  ByteSet escape;
  ByteSet bracket;
  for (std::size_t b = 0; b < 256; ++b) {
    escape.set(b, units[b] == u'\x1b');
    bracket.set(b, units[b] == u'[');
  }
  if (escape.any() && bracket.any()) plan.escape = BytePattern::Classes({escape, bracket});
  plan.reach = static_cast<uint32_t>(text.size() + 1);
  return plan;
}

}  // namespace

PrecheckPlan PlanPrecheck(HBdt bdt, uint16_t code_page, std::u16string_view text, uint32_t flags) {
  // The filter counts the text in 16 bits and up to its first zero unit.
  if (text.empty() || text.size() > 0xFFFF || text.find(u'\0') != std::u16string_view::npos) {
    return {};
  }
  if (const std::optional<Utf> utf = UtfOf(code_page)) {
    return PlanUtf(bdt, code_page, *utf, text, flags);
  }
  const std::optional<ByteUnits> units = SingleByteUnits(bdt, code_page);
  if (!units) return {};
  return PlanSingleByte(bdt, *units, text, flags);
}

namespace {

// The first occurrence of `pattern` at or after `start`, or `reach` bytes
// before the first of `backspace`, whichever comes first; see
// FirstCandidate.
std::optional<uint32_t> FirstOfEither(InputFile& file, const BytePattern& pattern,
                                      const BytePattern* backspace, const BytePattern* escape,
                                      uint32_t reach, uint32_t start,
                                      const std::function<void(uint32_t bytes)>& on_read) {
  // The last bytes of a block, too few for an occurrence, are kept before
  // the next one, so that an occurrence across the blocks' border is seen.
  const std::size_t keep = std::max({pattern.size(), backspace != nullptr ? backspace->size() : 1,
                                     escape != nullptr ? escape->size() : 1}) -
                           1;
  std::vector<uint8_t> buffer(keep + kReadBlock);
  std::size_t held = 0;
  for (uint32_t position = start; position < file.filter_size();) {
    const uint32_t wanted = std::min(kReadBlock, file.filter_size() - position);
    // As the filter reads them, CRs turned line feeds and all.
    const uint32_t got = file.ReadAsFilter(position, wanted, buffer.data() + held);
    if (on_read) on_read(got);
    if (got != wanted) return start;
    held += got;
    position += got;
    // buffer[0] stands at byte position - held of the file.
    const uint32_t base = static_cast<uint32_t>(position - held);
    std::optional<uint32_t> first;
    const std::size_t at = pattern.Find(buffer.data(), held);
    if (at != BytePattern::kNone) first = base + static_cast<uint32_t>(at);
    for (const BytePattern* breaks : {backspace, escape}) {
      const std::size_t bs =
          breaks != nullptr ? breaks->Find(buffer.data(), held) : BytePattern::kNone;
      if (bs != BytePattern::kNone) {
        const uint32_t q = base + static_cast<uint32_t>(bs);
        const uint32_t from = q - start > reach ? q - reach : start;
        first = first ? std::min(*first, from) : from;
      }
    }
    if (first) return first;
    const std::size_t carried = std::min(keep, held);
    std::memmove(buffer.data(), buffer.data() + held - carried, carried);
    held = carried;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> FirstOccurrence(InputFile& file, const BytePattern& pattern, uint32_t start,
                                        const std::function<void(uint32_t bytes)>& on_read) {
  return FirstOfEither(file, pattern, nullptr, nullptr, 0, start, on_read);
}

std::optional<uint32_t> FirstCandidate(InputFile& file, const PrecheckPlan& plan, uint32_t start,
                                       const std::function<void(uint32_t bytes)>& on_read) {
  if (!plan.pattern) return start;
  return FirstOfEither(file, *plan.pattern, plan.backspace ? &*plan.backspace : nullptr,
                       plan.escape ? &*plan.escape : nullptr, plan.reach, start, on_read);
}

bool PatternInFile(InputFile& file, const BytePattern& pattern,
                   const std::function<void(uint32_t bytes)>& on_read) {
  return FirstOccurrence(file, pattern, 0, on_read).has_value();
}

PossibleHitFinder::PossibleHitFinder(InputFile& file, const LayoutSettings& settings,
                                     const std::u16string& text, bool ignore_case,
                                     bool ignore_accents)
    : file_(file) {
  if (!settings.trace_path.empty()) return;
  if (settings.font_name && !Utf8ToUtf16(*settings.font_name)) return;
  const uint16_t code_page = FileCodePage(file, settings);
  DecideLineEnds(file, settings);
  const ScopedContext context(ContextSettingsFor(EffectiveCodePage(settings), settings));
  const uint32_t flags =
      (ignore_case ? kCompareIgnoreCase : 0u) | (ignore_accents ? kCompareIgnoreAccents : 0u);
  plan_ = PlanPrecheck(context.get(), code_page, NormalizedText(context.get(), text), flags);
}

std::optional<uint32_t> PossibleHitFinder::Find(
    uint32_t start, const std::function<void(uint32_t bytes)>& on_read) const {
  switch (plan_.kind) {
    case PrecheckPlan::Kind::kAbsent:
      return std::nullopt;
    case PrecheckPlan::Kind::kMaybe:
      return start;
    case PrecheckPlan::Kind::kScan:
      return FirstCandidate(file_, plan_, start, on_read);
  }
  return start;
}

std::optional<uint32_t> FirstPossibleHit(InputFile& file, const LayoutSettings& settings,
                                         const std::u16string& text, bool ignore_case,
                                         bool ignore_accents, uint32_t start,
                                         const std::function<void(uint32_t bytes)>& on_read) {
  return PossibleHitFinder(file, settings, text, ignore_case, ignore_accents).Find(start, on_read);
}

bool ProvedAbsent(InputFile& file, const LayoutSettings& settings, const std::u16string& text,
                  bool ignore_case, bool ignore_accents,
                  const std::function<void(uint32_t bytes)>& on_read) {
  return !FirstPossibleHit(file, settings, text, ignore_case, ignore_accents, 0, on_read)
              .has_value();
}

bool PrecheckEnabled() {
  const char* value = std::getenv("KXV_SEARCH_PRECHECK");
  return value == nullptr || std::strcmp(value, "0") != 0;
}

}  // namespace kxv::viewer

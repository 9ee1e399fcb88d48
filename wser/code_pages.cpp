// The system's code pages and country number, as a locale name suggests
// them.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/countries.h"
#include "host/kxvwser.h"
#include "wser/wser_host.h"

namespace kxv::wser {
namespace {

enum class Language {
  kOther,
  kJapanese,
  kKorean,
  kSimplifiedChinese,
  kTraditionalChinese,
  kRussian
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string_view EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// A name such as "ja_JP.UTF-8", "zh-Hant-TW" or "ru_RU@euro": the language,
// then script and region parts separated by '_' or '-', up to an
// encoding after '.' or a modifier after '@'.
Language LanguageOf(const char* locale) {
  std::string_view name =
      locale != nullptr && *locale != '\0' ? std::string_view(locale) : EnvironmentLocale();
  name = name.substr(0, name.find_first_of(".@"));
  const std::size_t cut = name.find_first_of("_-");
  const std::string_view language = name.substr(0, cut);
  if (SameLetters(language, "ja")) return Language::kJapanese;
  if (SameLetters(language, "ko")) return Language::kKorean;
  if (SameLetters(language, "ru")) return Language::kRussian;
  if (!SameLetters(language, "zh")) return Language::kOther;

  std::string_view rest = cut == std::string_view::npos ? std::string_view() : name.substr(cut + 1);
  while (!rest.empty()) {
    const std::size_t next = rest.find_first_of("_-");
    const std::string_view part = rest.substr(0, next);
    if (SameLetters(part, "Hant") || SameLetters(part, "TW") || SameLetters(part, "HK")) {
      return Language::kTraditionalChinese;
    }
    if (SameLetters(part, "Hans") || SameLetters(part, "CN") || SameLetters(part, "SG")) {
      return Language::kSimplifiedChinese;
    }
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  // Chinese with no script or region that says otherwise.
  return Language::kSimplifiedChinese;
}

struct CodePages {
  uint16_t ansi;
  uint16_t oem;
};

CodePages CodePagesOf(Language language) {
  switch (language) {
    case Language::kJapanese:
      return {932, 932};
    case Language::kKorean:
      return {949, 949};
    case Language::kSimplifiedChinese:
      return {936, 936};
    case Language::kTraditionalChinese:
      return {950, 950};
    case Language::kRussian:
      return {1251, 866};
    case Language::kOther:
      break;
  }
  return {1252, 437};
}

// Both code pages in one word, so that a reader never sees one half of a
// change; bit 32 says they have been decided.
constexpr uint64_t kDecided = uint64_t{1} << 32;
std::atomic<uint64_t> g_pages{0};

uint64_t Pack(CodePages pages) { return kDecided | (uint64_t{pages.ansi} << 16) | pages.oem; }

CodePages Current() {
  uint64_t packed = g_pages.load(std::memory_order_relaxed);
  if ((packed & kDecided) == 0) {
    const uint64_t from_environment = Pack(CodePagesOf(LanguageOf(nullptr)));
    // An override that raced ahead of this first look wins.
    if (g_pages.compare_exchange_strong(packed, from_environment, std::memory_order_relaxed)) {
      packed = from_environment;
    }
  }
  return {static_cast<uint16_t>(packed >> 16), static_cast<uint16_t>(packed)};
}

}  // namespace

void SetSystemCodePages(uint16_t ansi, uint16_t oem) {
  g_pages.store(Pack({ansi, oem}), std::memory_order_relaxed);
}

void SetSystemCodePagesFromLocale(const char* locale) {
  g_pages.store(Pack(CodePagesOf(LanguageOf(locale))), std::memory_order_relaxed);
}

uint16_t CountryFromLocale(const char* locale) {
  switch (LanguageOf(locale)) {
    case Language::kJapanese:
      return kCountryJapan;
    case Language::kKorean:
      return kCountryKorea;
    case Language::kSimplifiedChinese:
      return kCountryPrc;
    case Language::kTraditionalChinese:
      return kCountryTaiwan;
    case Language::kRussian:
    case Language::kOther:
      break;
  }
  return kCountryDefault;
}

}  // namespace kxv::wser

extern "C" {

uint16_t GetACP() { return kxv::wser::Current().ansi; }

uint16_t GetKBCodePage() { return kxv::wser::Current().oem; }

}  // extern "C"

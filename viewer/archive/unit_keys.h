// The keys the archive indexes a page's text by. Each UTF-16 unit has one
// key, such that two units that any of the filter's comparisons takes as
// equal (exactly, ignoring case, ignoring accents, or both) have the same
// key. So a page whose keys hold the keys of a search text holds every
// page with a hit of it, and some more; the filter's own search on those
// pages says which really hold one.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxv::viewer {

class UnitKeys {
 public:
  // The keys, made once from the rendering library's comparison.
  static const UnitKeys& Get();
  // The keys an archive keeps (see Text), so that its searches look up
  // the keys its pages were indexed by, without making them again.
  // Nothing when `text` is not what Text writes.
  static std::optional<UnitKeys> FromText(std::string_view text);
  // The keys as text: four hexadecimal digits for every unit.
  std::string Text() const;

  char16_t operator[](char16_t unit) const { return keys_[unit]; }
  // The keys of `text`, as UTF-8 (a unit that is half of a pair stays
  // itself, so that pairs stay pairs).
  std::string KeysUtf8(std::u16string_view text) const;

 private:
  UnitKeys() = default;
  static UnitKeys Made();
  std::array<char16_t, 0x10000> keys_{};
};

// An underscore of a search text may be read where another unit is drawn
// (viewer/archive/page_keys.h): it stands for any one unit of the keys.
inline constexpr char16_t kAnyUnit = u'_';

// The trigrams of the keys of `text` (already normalised as the filter's
// search normalises it), each as UTF-8, each once, in order; none holds
// an underscore.
std::vector<std::string> KeyTrigrams(std::u16string_view text);

std::vector<std::string> KeyTrigrams(const UnitKeys& keys, std::u16string_view text);

// Whether the index can answer for `text`: it holds no control character
// (those are not drawn, so the keys do not hold them) and has a trigram.
bool IndexCanNarrow(std::u16string_view text);

}  // namespace kxv::viewer

// The texts of a PDF file that are not drawing: the map from a font's
// codes back to the characters they show, and the XMP metadata packet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kxv::bdt {

// A ToUnicode CMap for codes of `code_bytes` bytes (1 or 2): each code,
// ascending, with the UTF-8 text it stands for.
std::string ToUnicodeCMap(const std::vector<std::pair<uint16_t, std::string>>& entries,
                          int code_bytes = 2);

// The encoding CMap `name` of a font shown by one-byte codes: each code,
// ascending, with the CID it shows (of the CIDFont's Adobe-Identity
// collection); a code it does not list shows CID 0.
std::string OneByteCMap(std::string_view name,
                        const std::vector<std::pair<uint8_t, uint16_t>>& cids);

// The XMP packet of a document: its title (UTF-8), the program that made
// it and the date it was made, "2024-01-31T12:00:00Z".
std::string XmpPacket(std::string_view title, std::string_view maker, std::string_view iso_date);

}  // namespace kxv::bdt

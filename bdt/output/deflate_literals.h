// A zlib stream (RFC 1950) of one deflate block (RFC 1951) that codes
// every byte as a literal through a Huffman code made for those bytes:
// no search for repeated strings, so that a page's content stream costs
// a few instructions a byte to compress. Text, most of such a stream,
// comes out at a little over half its size.
#pragma once

#include <string>
#include <string_view>

namespace kxv::bdt {

// `in` compressed into `out` (replacing what it held), which any inflater
// reads back whole.
void DeflateLiterals(std::string_view in, std::string& out);

// DeflateLiterals, unless the codes of the bytes would take more than
// `most_bits` bits a byte: false then, `out` as it was. Bytes that a code
// of their own packs that little into (the two-byte codes of ideographs,
// say) are better searched for repeats.
bool DeflateLiteralsWithin(std::string_view in, std::string& out, double most_bits);

}  // namespace kxv::bdt

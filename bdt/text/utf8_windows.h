// UTF-8 decoded a window of bytes at a time with byte shuffles, for text
// whose characters are one to three bytes long. Private to bdt/.
#pragma once

#include "bdt/text/decoders.h"

namespace kxv::bdt {

// Decodes from c.in while 64 bytes can be read and sixteen units fit,
// taking in each step the characters that end within the next twelve
// bytes, at most eight. Stops at the start of a window that holds a
// character it does not take (four bytes long, ill-formed, an overlong or
// surrogate form), leaving that character to the general decoder. Every
// unit written has its offset. Does nothing on a processor without the
// shuffle instructions.
void DecodeUtf8Windows(DecodeCursor& c);

}  // namespace kxv::bdt

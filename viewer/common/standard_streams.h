// Standard input, output and error as the program found them. A stream
// that was closed is held open on /dev/null the wrong way round (input
// for writing, output for reading), so that no file kxview opens takes
// its number and receives what was meant for the stream, and reading or
// writing it still fails as on a closed one; whether it was closed is
// remembered, so that a command that needs it can say so.
#pragma once

namespace kxv::viewer {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call
// first, before anything opens a file.
void HoldStandardStreams();

// Whether descriptor `fd` (0, 1 or 2) was closed when the program began.
bool StandardStreamClosed(int fd);

// The bits 1 << fd of the descriptors that were closed when the program
// began, for a part of the program that keeps these answers apart (a
// library it loads), which takes them with KeepStandardStreamsClosed.
unsigned StandardStreamsClosedAtStart();
void KeepStandardStreamsClosed(unsigned closed);

}  // namespace kxv::viewer

// kxview as a whole: renders, inspects and searches line-printer and
// plain-text files through the filter. The command line is made from the
// table of commands (command_table.h), and the commands live in cmd_*.cpp.
#pragma once

namespace kxv::viewer {

// Runs the command line `argv` (its first word the program's name), says
// on standard error what failed, and answers the exit status.
// A command whose run lives in the commands library throws
// RunInCommandsLibrary, when `hand_over`, before it runs.
// `closed_streams`: the standard streams a program that hands its command
// line over found closed (StandardStreamsClosedAtStart).
int RunProgram(int argc, char** argv, bool hand_over, unsigned closed_streams = 0);

}  // namespace kxv::viewer

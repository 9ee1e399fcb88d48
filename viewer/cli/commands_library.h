// The program kxview is small: it parses the command line and runs the
// commands that only read files (info, search of files, config,
// completion), and loads nothing that draws, serves, indexes or prints.
// The whole program, every command, is also libkxview_commands.so, which
// kxview loads when the command line asks for one of the others (render,
// print, batch, serve, index, search of a PostgreSQL archive) and hands
// the command line to, so that the start of kxview info costs no cairo,
// pango, ICU layout, SQLite, PostgreSQL or CUPS. A search of an SQLite
// archive is handed to libkxview_archive.so instead, which brings SQLite
// and none of the others.
#pragma once

#include <string>

namespace kxv::viewer {

// A library that kxview hands command lines to.
struct HandoverLibrary {
  const char* file;   // "libkxview_commands.so"
  const char* entry;  // its one exported function
  const char* what;   // as messages name it: "commands"
};

inline constexpr HandoverLibrary kCommandsLibrary{"libkxview_commands.so", "KXVIEW_RunCommands",
                                                  "commands"};
// The archive search of SQLite files, with what it needs below it and no
// drawing, server, printing or PostgreSQL.
inline constexpr HandoverLibrary kArchiveLibrary{"libkxview_archive.so", "KXVIEW_RunArchiveSearch",
                                                 "archive"};

// Thrown, in kxview, by the run of a command that lives in another
// library, before it has done anything: the program then runs the whole
// command line there.
struct RunInCommandsLibrary {
  std::string command;  // as the messages name it: "render"
  HandoverLibrary library = kCommandsLibrary;
};

// Loads the library of `why`, found beside the rendering library, and runs
// the command line there; answers its exit status. When it cannot be
// loaded, says so, naming it and what to do, and answers kExitFailure.
int RunCommandsLibrary(const RunInCommandsLibrary& why, int argc, char** argv);

}  // namespace kxv::viewer

// The commands library's one entry point: RunProgram there, with the
// standard streams as kxview found them at its start.
extern "C" int KXVIEW_RunCommands(int argc, char** argv, unsigned closed_streams);
// The archive library's: the same, for a search of an SQLite archive.
extern "C" int KXVIEW_RunArchiveSearch(int argc, char** argv, unsigned closed_streams);

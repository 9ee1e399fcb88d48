// The entry point of libkxview_commands.so, the whole of kxview as a
// library (commands_library.h).
#include "viewer/cli/commands_library.h"

#include "viewer/cli/program.h"

extern "C" __attribute__((visibility("default"))) int KXVIEW_RunCommands(int argc, char** argv,
                                                                         unsigned closed_streams) {
  return kxv::viewer::RunProgram(argc, argv, /*hand_over=*/false, closed_streams);
}

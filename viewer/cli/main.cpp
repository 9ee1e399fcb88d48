// kxview: the program. Commands that draw, serve, index or print run in
// the commands library, which this loads when the command line names one
// (commands_library.h).
#include "viewer/cli/commands_library.h"
#include "viewer/cli/program.h"

int main(int argc, char** argv) {
  try {
    return kxv::viewer::RunProgram(argc, argv, /*hand_over=*/true);
  } catch (const kxv::viewer::RunInCommandsLibrary& why) {
    return kxv::viewer::RunCommandsLibrary(why, argc, argv);
  }
}

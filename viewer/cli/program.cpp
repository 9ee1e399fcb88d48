/*
 * Carries one command line from process set-up to exit status. Streams, heap, code pages and
 * signal cleanup are set up before the parse, so that Parse and Run find them in place. Exceptions
 * caught here become a message on standard error and a status. A failed flush or trace afterwards
 * turns even a success into a failure.
 */
#include "viewer/cli/program.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "viewer/cli/command_line.h"
#include "viewer/cli/heap.h"
#include "viewer/cli/usage.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/common/standard_streams.h"
#include "viewer/output/output_files.h"
#include "wser/wser_host.h"

namespace kxv::viewer {

int RunProgram(int argc, char** argv, bool hand_over, unsigned closed_streams) {
  HoldStandardStreams();
  KeepStandardStreamsClosed(closed_streams);
  KeepFreedHeap();
  kxv::wser::SetSystemCodePagesFromLocale(nullptr);
  OutputFiles::InstallSignalCleanup();
  int status = kExitFailure;
  try {
    CommandLine line;
    // RunInCommandsLibrary has to pass the handlers below to reach main: derived from
    // std::exception, it would end here as a failure.
    if (hand_over) line.HandOverLibraryCommands();
    status = line.Parse({argv + 1, argv + argc}) ? line.Run() : kExitOk;
  } catch (const UsageError& e) {
    status = ReportUsage(e);
  } catch (const Error& e) {
    std::fprintf(stderr, "kxview: %s\n", ShownText(e.what()).c_str());
    status = kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kxview: not enough memory; close other programs and try again\n");
    status = kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxview: %s\n", ShownText(e.what()).c_str());
    status = kExitFailure;
  }
  // Buffered output may fail only when flushed; ferror also finds a write that failed earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kxview: cannot write to standard output\n");
    status = kExitFailure;
  }
  std::string trace_path;
  int trace_error = 0;
  if (!kxv::wser::TraceOff(&trace_path, &trace_error)) {
    std::fprintf(stderr,
                 "kxview: cannot write the trace to '%s': %s; free some space or give "
                 "--trace another file\n",
                 ShownText(trace_path).c_str(), std::strerror(trace_error));
    status = kExitFailure;
  }
  return status;
}

}  // namespace kxv::viewer

// kxview info over several files: each one as for a single file, one
// after the other; a file that fails is reported and the others go on.
#include <cstdio>

#include "viewer/cli/commands.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/document/input_source.h"

namespace kxv::viewer {

int RunInfoFiles(const InfoOptions& o, const LayoutSettings& settings) {
  int status = kExitOk;
  for (std::size_t i = 0; i < o.inputs.size(); ++i) {
    // Plain listings are parted by an empty line; JSON documents follow
    // one another, as a reader of a stream of documents takes them.
    if (i > 0 && !o.json) std::fputs("\n", stdout);
    try {
      const InputSource input(o.inputs[i]);
      InfoOptions one = o;
      one.input = input.path();
      one.name = input.shown();
      const int answer = RunInfo(one, settings);
      if (answer != kExitOk) status = answer;
    } catch (const Error& e) {
      if (o.inputs.size() == 1) throw;
      std::fflush(stdout);
      std::fprintf(stderr, "kxview: %s\n", ShownText(e.what()).c_str());
      status = kExitFailure;
    }
  }
  return status;
}

}  // namespace kxv::viewer

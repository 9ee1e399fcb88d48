// kxvtopdf: the CUPS filter that turns line-printer and plain-text files
// into PDF, drawn as `kxview render` draws them.
//
//   kxvtopdf JOB USER TITLE COPIES OPTIONS [FILE]
//
// Reads FILE, or standard input without it, writes the PDF on standard
// output and tells CUPS how it went in "INFO:", "WARNING:" and "ERROR:"
// lines on standard error. Exits 0 when the PDF is written, 1 when the
// job fails. One copy is written: the copies, like number-up, are left
// to the filters after it (pdftopdf).
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/cups/cups_options.h"
#include "viewer/document/input_source.h"
#include "viewer/output/render_job.h"
#include "wser/wser_host.h"

using namespace kxv::viewer;

namespace {

constexpr int kJobFailed = 1;

// One line of the log, its text made one line that shows as it is.
void Say(const char* level, std::string_view text) {
  std::fprintf(stderr, "%s: kxvtopdf: %s\n", level, ShownText(text).c_str());
}

int Filter(int argc, char** argv) {
  const std::string title = argv[3];
  CupsRender job = ReadCupsOptions(argv[5]);
  for (const std::string& note : job.notes) Say("INFO", note);

  const InputSource input(argc == 7 ? argv[6] : "-");
  job.render.input = input.path();
  job.render.name = !title.empty() ? title : input.shown();
  job.render.output = "-";
  job.render.format = "pdf";
  job.layout.quiet = true;

  const kxv::RenderJob::Result r = kxv::RenderJob(job.render, job.layout).Run();
  if (!r.ok()) {
    Say("ERROR", r.error);
    return kJobFailed;
  }
  for (const std::string& warning : r.warnings) Say("WARNING", warning);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Say("ERROR", "cannot write the PDF to standard output");
    return kJobFailed;
  }
  Say("INFO", std::to_string(r.pages) + (r.pages == 1 ? " page" : " pages") + " drawn");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "ERROR: kxvtopdf: usage: kxvtopdf JOB USER TITLE COPIES OPTIONS [FILE]; it is a "
                 "CUPS filter, run by cupsd or cupsfilter\n");
    return kJobFailed;
  }
  kxv::wser::SetSystemCodePagesFromLocale(nullptr);
  try {
    return Filter(argc, argv);
  } catch (const Error& e) {
    Say("ERROR", e.what());
  } catch (const std::bad_alloc&) {
    Say("ERROR", "not enough memory for this job; print it when the machine is less busy");
  } catch (const std::exception& e) {
    Say("ERROR", e.what());
  }
  return kJobFailed;
}

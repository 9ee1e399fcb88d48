// kxview print: the files drawn to PDF, as render draws them, and sent
// through CUPS as one job whose documents they are.
#include <cups/cups.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "viewer/cli/commands.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/document/input_source.h"
#include "viewer/output/render_job.h"

namespace kxv::viewer {

namespace {

// A private folder for the PDFs, removed with all it holds.
class PdfFolder {
 public:
  PdfFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp needs the six X at the end and
    // overwrites them in place, so templ holds the real folder name afterwards.
    std::string templ = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kxview-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
      throw Error(
          fmt::format("cannot make a folder for the pages in '{}': {}; set TMPDIR to a "
                      "writable folder",
                      templ.substr(0, templ.rfind('/')), std::strerror(errno)));
    }
    path_ = templ;
  }
  // The error_code form keeps a failed removal from throwing out of a destructor, which would end
  // the program.
  ~PdfFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  PdfFolder(const PdfFolder&) = delete;
  PdfFolder& operator=(const PdfFolder&) = delete;
  // Counts from 1 in the name, so index 0 is 1.pdf; drawing and sending both find a file's PDF by
  // the same index.
  std::string File(std::size_t i) const { return fmt::format("{}/{}.pdf", path_, i + 1); }

 private:
  std::string path_;
};

// The destinations CUPS knows, freed with it.
class Destination {
 public:
  // An empty name asks for the default printer, any other for that queue. Either way dest_ is not
  // null once the constructor returns.
  explicit Destination(const std::string& name) {
    if (name.empty()) {
      count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_);
      // The result points into the dests_ array, so the whole list is kept until the destructor.
      dest_ = cupsGetDest(nullptr, nullptr, count_, dests_);
      // A CUPS with no printers answers "not found"; one that cannot be
      // reached, another error.
      if (dest_ == nullptr && cupsLastError() > IPP_STATUS_OK_CONFLICTING &&
          cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        throw Error(fmt::format(
            "cannot ask CUPS for the default printer: {}; check that CUPS runs (lpstat -r), "
            "or give the printer with -d QUEUE",
            cupsLastErrorString()));
      }
      if (dest_ == nullptr) {
        throw Error(
            "there is no default printer; give one with -d QUEUE, or set one with "
            "'lpoptions -d QUEUE' (lpstat -p lists them)");
      }
      return;
    }
    // The name may carry an instance: 'laser/draft' gives queue 'laser' and instance 'draft'.
    // Without a slash, substr up to npos takes the whole name.
    const std::size_t slash = name.find('/');
    const std::string queue = name.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
    single_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(),
                               instance.empty() ? nullptr : instance.c_str());
    dest_ = single_;
    if (dest_ == nullptr) {
      throw Error(fmt::format("there is no printer or class '{}' ({}); lpstat -p lists them",
                              ShownText(name), cupsLastErrorString()));
    }
  }
  // dest_ is not freed itself, as it only points at single_ or into dests_.
  ~Destination() {
    if (single_ != nullptr) cupsFreeDests(1, single_);
    if (dests_ != nullptr) cupsFreeDests(count_, dests_);
  }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  const cups_dest_t& operator*() const { return *dest_; }

 private:
  cups_dest_t* dests_ = nullptr;
  int count_ = 0;
  cups_dest_t* single_ = nullptr;
  cups_dest_t* dest_ = nullptr;
};

// Sends the PDF at `path` as the current document of the job.
void SendFile(const std::string& path, const std::string& queue) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(64 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the fail state, yet its bytes count: 150 KiB
    // goes out as 64, 64 and 22, and then the loop ends.
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n > 0 &&
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer.data(), n) != HTTP_STATUS_CONTINUE) {
      throw Error(fmt::format("cannot send the pages to '{}': {}", ShownText(queue),
                              cupsLastErrorString()));
    }
  }
  if (in.bad()) throw Error(fmt::format("cannot read the pages drawn in '{}'", path));
}

}  // namespace

// Draws each input to its own PDF, finds the destination, creates one job with its options, then
// sends the PDFs in input order. The folder lives to the end of the function, since sending reads
// from it.
int RunPrint(const PrintOptions& o, const LayoutSettings& settings) {
  // Every file is drawn before the job is made, so that a file that
  // fails leaves no job behind.
  const PdfFolder folder;
  std::vector<std::unique_ptr<InputSource>> inputs;
  for (const std::string& name : o.inputs) inputs.push_back(std::make_unique<InputSource>(name));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // A fresh copy for each file, so that what is set here does not carry over to the next.
    RenderJob::Options one = o;
    one.input = inputs[i]->path();
    one.name = inputs[i]->shown();
    one.output = folder.File(i);
    one.format = "pdf";
    // Only with several inputs do the warnings need to tell which file they are about.
    if (inputs.size() > 1) one.warn_as = inputs[i]->shown();
    const RenderJob::Result r = RenderJob(one, settings).Run();
    if (!r.ok()) throw Error(r.error);
    for (const std::string& warning : r.warnings) {
      std::fprintf(stderr, "kxview: %s\n", warning.c_str());
    }
  }

  const Destination dest(o.destination);
  const std::string queue = (*dest).name;
  cups_option_t* options = nullptr;
  int count = 0;
  for (int i = 0; i < (*dest).num_options; ++i) {
    // cupsAddOption may move the array and returns the new count, so both are carried from call to
    // call.
    count = cupsAddOption((*dest).options[i].name, (*dest).options[i].value, count, &options);
  }
  // Added after the destination's own options because a later value replaces an earlier one of the
  // same name: the copies asked for win over a saved default.
  count = cupsAddOption("copies", std::to_string(o.copies).c_str(), count, &options);
  // The job is titled after the first input alone, without its folders, so there must be at least
  // one input.
  const std::string title = inputs.front()->is_standard_input()
                                ? std::string("(stdin)")
                                : std::filesystem::path(inputs.front()->name()).filename().string();
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), title.c_str(), count, options);
  // Freed before the job number is looked at, so the failing path releases the options too.
  cupsFreeOptions(count, options);
  if (job == 0) {
    throw Error(fmt::format("cannot print on '{}': {}", ShownText(queue), cupsLastErrorString()));
  }
  try {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string name = inputs[i]->shown();
      // The last argument marks the final document, which lets CUPS close the job: three files
      // send 0, 0, 1.
      if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, name.c_str(), CUPS_FORMAT_PDF,
                            i + 1 == inputs.size() ? 1 : 0) != HTTP_STATUS_CONTINUE) {
        throw Error(fmt::format("cannot send '{}' to '{}': {}", ShownText(name), ShownText(queue),
                                cupsLastErrorString()));
      }
      SendFile(folder.File(i), queue);
      // Statuses up to this one are successes, including those where CUPS ignored or replaced some
      // options; only higher ones are refusals.
      if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
        throw Error(fmt::format("'{}' refused '{}': {}", ShownText(queue), ShownText(name),
                                cupsLastErrorString()));
      }
    }
  } catch (const Error&) {
    // The job exists by now, so a failure midway cancels it rather than leaving it waiting for
    // documents; the error then goes on to the caller.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    throw;
  }
  std::printf("request id is %s-%d (%zu file(s))\n", ShownText(queue).c_str(), job, inputs.size());
  return kExitOk;
}

}  // namespace kxv::viewer

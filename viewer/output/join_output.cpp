/*
 * Runs the rendering library's joins and turns a status other than success into an Error. A call
 * that returns has therefore joined its files. Both entry points collect the library's message in
 * a local string and pass it on with the status.
 */
#include "viewer/output/join_output.h"

#include <fmt/format.h>

#include "bdt/include/kxv/output_formats.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

bool JoinsParts(const kxv::bdt::OutputWriter& w) { return w.join != kxv::bdt::PartJoin::kNone; }

void Throw(kxv::bdt::JoinStatus status, const std::string& error, const JoinFailure& failed) {
  switch (status) {
    case kxv::bdt::JoinStatus::kJoined:
      return;
    case kxv::bdt::JoinStatus::kAssemblyFailed:
      throw Error(failed(error));
    case kxv::bdt::JoinStatus::kCopyFailed:
      throw Error(error);
    case kxv::bdt::JoinStatus::kNoJoin:
      break;
  }
  throw Error(fmt::format("only {} outputs can hold several files; give -o FOLDER/",
                          kxv::bdt::FormatList(kxv::bdt::FormatWord::kTitle, "and", JoinsParts)));
}

}  // namespace

void JoinParts(const kxv::bdt::OutputOptions& output, const std::vector<std::string>& parts,
               std::vector<kxv::bdt::PdfOutlineEntry> outline, const JoinFailure& failed) {
  std::string error;
  // The message goes by reference, so Throw reads what the join wrote, whatever the order in which
  // the arguments are evaluated.
  Throw(kxv::bdt::JoinParts(output, parts, std::move(outline), &error), error, failed);
}

void JoinOutputs(const kxv::bdt::OutputOptions& output, const std::vector<JoinedPart>& parts) {
  std::string error;
  Throw(kxv::bdt::JoinFiles(output, parts, &error), error, [](const std::string& e) {
    return fmt::format("cannot put the files together into one PDF: {}", e);
  });
}

}  // namespace kxv::viewer

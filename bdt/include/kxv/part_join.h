// Outputs drawn in parts made into one output, in the order given, as the
// format's row of the format table says (OutputWriter::join): the parts of
// several threads, or the renderings of several files with an outline
// entry per file. The one place that knows how outputs are joined: a new
// kind of PartJoin gets its case here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"

namespace kxv::bdt {

// An entry of the document's outline: its title (UTF-8) and the page it
// goes to, from 0.
struct PdfOutlineEntry {
  std::string title;
  uint32_t page = 0;
};

enum class JoinStatus {
  kJoined,
  kNoJoin,          // the format writes one file per page: it has no parts
  kAssemblyFailed,  // the format's assembler refused the parts; its message
  kCopyFailed,      // a part could not be read or the output written; the message
};

// Writes `parts`, each drawn with OutputOptions::part, in order to
// output.path as one output of output.format: PDF parts assembled into
// one PDF with `outline` (or into one part when output.part is set), the
// bytes of other parts one after the other. Anything but kJoined comes
// with a message in *error.
JoinStatus JoinParts(const OutputOptions& output, const std::vector<std::string>& parts,
                     std::vector<PdfOutlineEntry> outline, std::string* error);
// The same of parts written to files or to memory (OutputTarget::File,
// OutputTarget::Memory): a part in memory is read where it lies, with no
// copy through a file.
JoinStatus JoinParts(const OutputOptions& output, const std::vector<OutputTarget>& parts,
                     std::vector<PdfOutlineEntry> outline, std::string* error);

// The join of JoinParts done a part at a time, as the parts come, so that
// the first parts are joined while the later ones are still drawn. The
// output is output.path; on any failure, or without Finish, no file is
// left there.
class PartJoiner {
 public:
  // Null, with a message, when the format has no parts or the output
  // cannot be made.
  static std::unique_ptr<PartJoiner> Open(const OutputOptions& output, std::string* error);
  virtual ~PartJoiner() = default;
  // Adds the next part, drawn with OutputOptions::part, in a file or in
  // memory. False, with a message, when it cannot be read or the output
  // written.
  virtual bool Add(const OutputTarget& part, std::string* error) = 0;
  // Completes the output. False, with a message, when it cannot be written.
  virtual bool Finish(std::string* error) = 0;
};

// Writes the files `parts`, one after the other, to `output`. False, with
// a message in *error naming the part or the output.
bool ConcatenateFiles(const std::vector<std::string>& parts, const std::string& output,
                      std::string* error);

// One file's rendering: a part of its format (OutputOptions::part); the
// title (UTF-8) of its outline entry, and its count of pages.
struct JoinedPart {
  std::string path;
  std::string title;
  uint64_t pages = 0;
};

// Writes `parts` to output.path as one file of output.format, never a
// part, the PDF with output's paper and title and an outline entry for
// every file with pages. As JoinParts otherwise.
JoinStatus JoinFiles(const OutputOptions& output, const std::vector<JoinedPart>& parts,
                     std::string* error);

}  // namespace kxv::bdt

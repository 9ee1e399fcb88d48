// One PDF made of several that the PDF output wrote, their pages in
// order. The parts are read one at a time through a small buffer, and
// stream data is copied as it stands, so memory stays flat however large
// the parts are.
#pragma once

#include <string>
#include <vector>

namespace kxv::bdt {

// Writes to `output` a PDF holding the pages of `parts`, in order. Every
// object of each part is copied, renumbered, except its catalog, its page
// tree nodes and its document information; a new page tree holds all the
// pages, and the document information is the first part's (its title,
// producer and date). Each part is read by its cross-reference table.
//
// False, with a message in *error that names the part and what is wrong
// with it, when a part is not a complete PDF of that kind (truncated,
// without its table, an offset that points at no object, cross-reference
// streams, encryption, an incremental update, page attributes inherited
// from the page tree, a catalog holding more than the page tree), or when
// `output` cannot be written; no file is left at `output` then.
bool JoinPdfParts(const std::vector<std::string>& parts, const std::string& output,
                  std::string* error);

// As above, with an outline of one entry per part, titled by
// `outline_titles` (UTF-8, one per part), each going to the part's first
// page; a part without pages has no entry.
bool JoinPdfParts(const std::vector<std::string>& parts, const std::string& output,
                  std::string* error, const std::vector<std::string>* outline_titles);

}  // namespace kxv::bdt

// Pages set on the paper: a sink in front of a sink with a paper that
// holds each page's calls until the page ends, measures where its text
// lies, decides the page's scale (FitMode::kAuto) or counts what the paper
// cuts off (FitMode::kNone), and then hands the page on. The sink behind
// reads the scale through its options' page_scale.
//
// With OutputOptions::wrap a page is drawn no smaller than type of
// kSmallestTypePt: its lines still too long go on in rows below them, and
// where its rows then reach below the paper, the page goes on over further
// sheets, each a page of the sink behind, its rows from the top of the
// first line. The sink behind reads which page a sheet shows through its
// options' sheet_of, and a format of one file per page names the further
// sheets' files by sheet_path.
//
// The text is measured on the printer's grid, as the drawing puts it: a
// run from the pen on, each character in its cells (bdt/cell_metrics.h).
// A page needs its longest line and a right margin in the paper's width,
// and the lower of its lowest line and its form (PageForm), with a bottom
// margin, in its height; both margins are the page's own left and top
// margins, at most half an inch.
#pragma once

#include <memory>
#include <string>

#include "bdt/include/kxv/output.h"

namespace kxv::bdt {

// The sink behind is made by `make` from `options` with page_scale set to
// the scales this sink decides. Null with a message when it cannot be.
std::unique_ptr<OutputSink> MakeFitSink(const OutputOptions& options,
                                        std::unique_ptr<OutputSink> (*make)(const OutputOptions&,
                                                                            std::string*),
                                        std::string* error);

// The scale that fits a page whose text and form need `width` by `height`
// twips on paper of `paper_width` by `paper_height` twips: at most 1.
double FitScale(double width, double height, double paper_width, double paper_height);

}  // namespace kxv::bdt

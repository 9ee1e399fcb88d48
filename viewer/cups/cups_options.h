// The options of a CUPS job (the fifth argument of a CUPS filter, as
// "name=value name2 ...") made into a render: CUPS's own options that
// apply to a text page and kxv's, each "kxv-" and the name of a layout
// option of kxview ("kxv-code-page=437" is --code-page 437).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "viewer/document/settings.h"
#include "viewer/output/render_job.h"

namespace kxv::viewer {

struct CupsRender {
  RenderJob::Options render;  // paper and landscape; input and output left empty
  LayoutSettings layout;
  // One line for each option that was given but is not applied, and why,
  // for the job's log.
  std::vector<std::string> notes;
};

// Reads `options`. CUPS's options: media and PageSize (the first name or
// size of the list that is a paper), landscape and orientation-requested
// (4 and 5 turn the paper), cpi (12 selects the printer's 12-pitch font,
// another pitch the point size that gives it), lpi, page-left and
// page-top (points). A kxv- option comes after them and so wins. Throws
// Error for a kxv- option that is not one or whose value is refused;
// a CUPS option whose value does not fit is noted and left out.
CupsRender ReadCupsOptions(std::string_view options);

}  // namespace kxv::viewer

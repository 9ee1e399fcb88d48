/*
 * Turns a command's paper requests into complete settings: fit, wrap and dpi start from the
 * defaults in PaperSettings and change only where the request says otherwise.
 */
#include "viewer/output/paper_settings.h"

#include <fmt/format.h>

#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"

namespace kxv::viewer {

PaperSettings ResolvePaperSettings(const PaperAsked& asked) {
  PaperSettings out;
  out.paper_name = asked.paper.empty() ? SystemPaperName() : asked.paper;
  out.landscape = asked.landscape;
  // The system's size as libpaper gives it, not as its name is written.
  out.paper = PaperFor(asked.paper, asked.landscape);
  // Empty and "auto" match neither branch, so kAuto stays; matching is exact, so "None" throws.
  if (asked.fit == "none") {
    out.fit = kxv::bdt::FitMode::kNone;
  } else if (!asked.fit.empty() && asked.fit != "auto") {
    throw Error(fmt::format("unknown --fit '{}'; use auto or none", ShownText(asked.fit)));
  }
  if (asked.wrap == "off") {
    out.wrap = false;
  } else if (!asked.wrap.empty() && asked.wrap != "on") {
    throw Error(fmt::format("unknown --wrap '{}'; use on or off", ShownText(asked.wrap)));
  }
  // Tests presence, not value: an empty optional leaves 150.
  if (asked.dpi) out.dpi = *asked.dpi;
  return out;
}

}  // namespace kxv::viewer

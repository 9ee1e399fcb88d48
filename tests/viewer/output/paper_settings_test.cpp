// The paper, fit, wrapping and resolution that render, batch, print and
// serve draw with, decided by one function: what is asked for, else the
// system's paper and the defaults.
#include "viewer/output/paper_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

using kxv::bdt::FitMode;

TEST(PaperSettings, AskedElseTheSystemsAndTheDefaults) {
  const char* before = std::getenv("PAPERSIZE");
  // Copied because setenv may invalidate the pointer from getenv. The pointer is later only
  // compared with null, to tell an unset variable from an empty one.
  const std::string saved = before != nullptr ? before : "";
  // Fixes the system's paper, so the cases that ask for none do not depend on the machine.
  setenv("PAPERSIZE", "a4", 1);
  const struct {
    const char* name;
    PaperAsked asked;
    const char* paper_name;
    // Sizes are in points, 72 to the inch, with landscape already applied. A4 is 210 by 297 mm:
    // 210 / 25.4 * 72 = 595.2756. Letter sideways is 11 * 72 = 792 by 8.5 * 72 = 612.
    double width_pt, height_pt;
    FitMode fit;
    bool wrap;
    double dpi;
  } cases[] = {
      {"nothing asked", {}, "a4", 595.2756, 841.8898, FitMode::kAuto, true, kDefaultDpi},
      {"as render's defaults spell them",
       {.fit = "auto", .wrap = "on", .dpi = 150},
       "a4",
       595.2756,
       841.8898,
       FitMode::kAuto,
       true,
       150},
      {"all asked",
       {.paper = "letter", .landscape = true, .fit = "none", .wrap = "off", .dpi = 300},
       "letter",
       792,
       612,
       FitMode::kNone,
       false,
       300},
      {"the system's paper sideways",
       {.landscape = true},
       "a4",
       841.8898,
       595.2756,
       FitMode::kAuto,
       true,
       kDefaultDpi},
      {"a size", {.paper = "8.5x14in"}, "8.5x14in", 612, 1008, FitMode::kAuto, true, kDefaultDpi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaperSettings s = ResolvePaperSettings(c.asked);
    EXPECT_EQ(s.paper_name, c.paper_name);
    EXPECT_NEAR(s.paper.width_pt, c.width_pt, 0.01);
    EXPECT_NEAR(s.paper.height_pt, c.height_pt, 0.01);
    EXPECT_EQ(s.landscape, c.asked.landscape);
    EXPECT_EQ(s.fit, c.fit);
    EXPECT_EQ(s.wrap, c.wrap);
    EXPECT_EQ(s.dpi, c.dpi);
  }
  // A word that is not known is an error and does not fall back to the default, as an absent one
  // does.
  EXPECT_THROW(ResolvePaperSettings({.paper = "napkin"}), Error);
  EXPECT_THROW(ResolvePaperSettings({.fit = "shrink"}), Error);
  EXPECT_THROW(ResolvePaperSettings({.wrap = "yes"}), Error);
  // Later tests in this process get the variable back as it was, including not set at all.
  if (before != nullptr) {
    setenv("PAPERSIZE", saved.c_str(), 1);
  } else {
    unsetenv("PAPERSIZE");
  }
}

}  // namespace
}  // namespace kxv::viewer

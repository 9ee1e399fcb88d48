// The options of a CUPS job as kxvtopdf reads them.
#include "viewer/cups/cups_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

// One row of the table: an option string and a check that looks at what was read from it. An
// ASSERT inside a check leaves only that check, so the remaining rows still run.
struct Case {
  const char* label;
  const char* options;
  std::function<void(const CupsRender&)> check;
};

TEST(CupsOptions, StandardAndOwnOptionsReachTheRender) {
  // Some expected values are worked out: Custom.612x792 divided by 72 is 8.5x11in. For cpi, 120 /
  // cpi gives the point size: 12 for 10, and 120 / 17 = 7.06, so 7; cpi 12 would be 10 points but
  // is expected as 0, the 12-pitch font. In the row on precedence the kxv- option comes first, so
  // letting the last one win would give 8.
  const Case cases[] = {
      {"none: every default", "",
       [](const CupsRender& r) {
         EXPECT_EQ(r.render.paper, "");
         EXPECT_FALSE(r.render.landscape);
         EXPECT_FALSE(r.layout.point_size);
         EXPECT_FALSE(r.layout.code_page);
         EXPECT_TRUE(r.notes.empty());
       }},
      {"media by name", "media=A4", [](const CupsRender& r) { EXPECT_NE(r.render.paper, ""); }},
      {"media list: the tray is skipped, the PWG size taken", "media=tray-1,na_legal_8.5x14in",
       [](const CupsRender& r) {
         // The size comes from the end of the PWG name. The tray is passed over without a note,
         // unlike a PageSize that is no paper.
         EXPECT_EQ(r.render.paper, "8.5x14in");
         EXPECT_TRUE(r.notes.empty());
       }},
      {"PageSize custom, in points", "PageSize=Custom.612x792",
       [](const CupsRender& r) { EXPECT_EQ(r.render.paper, "8.5x11in"); }},
      {"PageSize that is no paper is noted", "PageSize=Envelope-Huge",
       [](const CupsRender& r) {
         // A standard option that cannot be used leaves the default in place and adds a note; it
         // does not throw.
         EXPECT_EQ(r.render.paper, "");
         // Must hold before notes[0] is read.
         ASSERT_EQ(r.notes.size(), 1u);
         EXPECT_NE(r.notes[0].find("PageSize"), std::string::npos);
       }},
      {"landscape alone", "landscape",
       [](const CupsRender& r) { EXPECT_TRUE(r.render.landscape); }},
      {"landscape=false", "landscape=false",
       [](const CupsRender& r) { EXPECT_FALSE(r.render.landscape); }},
      {"orientation-requested 4", "orientation-requested=4",
       [](const CupsRender& r) { EXPECT_TRUE(r.render.landscape); }},
      {"orientation-requested 3 is portrait", "orientation-requested=3",
       [](const CupsRender& r) { EXPECT_FALSE(r.render.landscape); }},
      {"cpi 12: the 12-pitch font", "cpi=12",
       [](const CupsRender& r) { EXPECT_EQ(r.layout.point_size, 0); }},
      {"cpi 10: 12 points", "cpi=10",
       [](const CupsRender& r) { EXPECT_EQ(r.layout.point_size, 12); }},
      {"cpi 17: 7 points", "cpi=17",
       [](const CupsRender& r) { EXPECT_EQ(r.layout.point_size, 7); }},
      {"cpi not a number is noted", "cpi=wide",
       [](const CupsRender& r) {
         EXPECT_FALSE(r.layout.point_size);
         EXPECT_EQ(r.notes.size(), 1u);
       }},
      {"lpi", "lpi=8", [](const CupsRender& r) { EXPECT_EQ(r.layout.lines_per_inch, 8); }},
      {"lpi 0 is noted", "lpi=0",
       [](const CupsRender& r) {
         EXPECT_FALSE(r.layout.lines_per_inch);
         EXPECT_EQ(r.notes.size(), 1u);
       }},
      {"page-left and page-top in points to twips", "page-left=36 page-top=72",
       [](const CupsRender& r) {
         // The standard options count in points, and a point is 20 twips: 36 * 20 = 720 and 72 *
         // 20 = 1440.
         EXPECT_EQ(r.layout.margin_left, 720u);
         EXPECT_EQ(r.layout.margin_top, 1440u);
       }},
      {"page-right and page-bottom are noted", "page-right=18 page-bottom=18",
       [](const CupsRender& r) { EXPECT_EQ(r.notes.size(), 2u); }},
      {"kxv-code-page", "kxv-code-page=437",
       [](const CupsRender& r) { EXPECT_EQ(r.layout.code_page, 437); }},
      {"kxv-code-page by name, quoted", "kxv-code-page='ibm437'",
       [](const CupsRender& r) { EXPECT_EQ(r.layout.code_page, 437); }},
      {"kxv-lines-per-page and kxv-cr-line-end", "kxv-lines-per-page=66 kxv-cr-line-end=off",
       [](const CupsRender& r) {
         EXPECT_EQ(r.layout.lines_per_page, 66);
         EXPECT_EQ(r.layout.cr_line_end, CrLineEnd::kOff);
       }},
      {"kxv-record-length", "kxv-record-length=133",
       [](const CupsRender& r) { EXPECT_EQ(r.layout.record_length, 133u); }},
      {"kxv-margin-left with a unit", "kxv-margin-left=1in",
       [](const CupsRender& r) { EXPECT_EQ(r.layout.margin_left, 1440u); }},
      {"kxv- wins over CUPS's own, in either order", "kxv-lines-per-inch=4 lpi=8",
       [](const CupsRender& r) { EXPECT_EQ(r.layout.lines_per_inch, 4); }},
      {"other CUPS options are left alone", "number-up=2 job-uuid=urn:x finishings=3",
       [](const CupsRender& r) { EXPECT_TRUE(r.notes.empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // No Error is caught here, so a row that throws fails the test. The result is a temporary that
    // lives until the check returns.
    c.check(ReadCupsOptions(c.options));
  }
}

// Where an unusable standard option is only noted, an unusable kxv- option must throw. That covers
// unknown names, names a job may not set, and values that do not fit.
TEST(CupsOptions, RefusedOwnOptionsSayWhich) {
  struct Refused {
    const char* label;
    const char* options;
    // For a refused name the name is enough; for a refused value the whole option=value must be
    // quoted back, which shows that "-5" was not taken for an option of its own.
    const char* message_has;
  };
  const Refused cases[] = {
      {"unknown", "kxv-colour=red", "'kxv-colour' is not an option"},
      {"the trace: a path a job may not choose", "kxv-trace=/etc/passwd", "'kxv-trace'"},
      {"quiet is the filter's own", "kxv-quiet=1", "'kxv-quiet'"},
      {"help", "kxv-help", "'kxv-help'"},
      {"a bare prefix", "kxv-=1", "'kxv-'"},
      {"a value out of range", "kxv-lines-per-page=70000", "kxv-lines-per-page=70000"},
      {"a code page that is no number or name", "kxv-code-page=klingon", "kxv-code-page=klingon"},
      {"a value that begins with a dash stays a value", "kxv-font-id=-5", "kxv-font-id=-5"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      ReadCupsOptions(c.options);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_has), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kxv::viewer

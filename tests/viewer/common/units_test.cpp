/*
 * Tests the parsing of lengths and paper sizes and the choice of a default paper. Lengths come out
 * in whole twips and are compared exactly; paper sides are doubles in points and are compared
 * within a tolerance. Unusable text is expected to throw an Error with a telling message. The last
 * two tests steer SystemPaper and PaperFor through PAPERSIZE and PAPERCONF; these belong to the
 * whole process, so each test saves what it changes and puts it back at its end.
 */
#include "viewer/common/units.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

TEST(Units, LengthsBecomeTwips) {
  const struct {
    const char* name;
    const char* text;
    // A twip is 1/1440 inch or 1/20 point: 36pt gives 36 * 20 = 720, and 1mm gives 1440 / 25.4 =
    // 56.69, rounded to 57.
    uint32_t twips;
  } cases[] = {
      {"half an inch", "0.5in", 720},   {"one inch", "1in", 1440},
      {"millimetres", "25.4mm", 1440},  {"points", "36pt", 720},
      {"one point", "1pt", 20},         {"zero", "0mm", 0},
      {"upper-case unit", "2IN", 2880}, {"rounded to the nearest twip", "1mm", 57},  // 56.69
      {"leading dot", ".25in", 360},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseLengthTwips(c.text), c.twips);
  }
}

TEST(Units, LengthsWithoutAUsableUnitAreRefused) {
  const struct {
    const char* name;
    const char* text;
    // Just enough of the message to tell the causes apart: a bare number is asked for its unit,
    // while 1000in is told the limit, which is itself excluded.
    const char* message_part;
  } cases[] = {
      {"no unit", "720", "write a number and its unit"},
      {"unknown unit", "3cm", "'3cm' is not a length"},
      {"negative", "-1in", "'-1in' is not a length"},
      {"no number", "in", "'in' is not a length"},
      {"empty", "", "is not a length"},
      {"junk inside", "1x5in", "'1x5in'"},
      {"exponent", "1e2pt", "'1e2pt'"},
      {"too long", "1000in", "under 1000in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseLengthTwips(c.text);
      // Runs only if nothing was thrown; it marks the row as failed and lets the loop go on.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(Units, PaperSizes) {
  const struct {
    const char* name;
    const char* text;
    // There are 72 points to an inch: 14.875in is 1071, and 210mm is 210 / 25.4 * 72 = 595.2756.
    double width_pt;
    double height_pt;
  } cases[] = {
      {"letter", "letter", 612, 792},
      {"legal", "Legal", 612, 1008},
      {"a4", "A4", 595.2756, 841.8898},
      {"inches", "8.5x11in", 612, 792},
      {"millimetres", "210x297mm", 595.2756, 841.8898},
      {"wide fanfold", "14.875x11in", 1071, 792},
      {"fanfold by name", "fanfold", 1071, 792},
      {"narrow fanfold", "Fanfold-Narrow", 612, 792},
      {"a3", "A3", 841.8898, 1190.5512},
      {"a5", "a5", 419.5276, 595.2756},
      {"b5", "B5", 498.8976, 708.6614},
      {"executive", "executive", 522, 756},
      {"tabloid", "tabloid", 792, 1224},
      {"centimetres", "21x29.7cm", 595.2756, 841.8898},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaperSize p = ParsePaper(c.text);
    EXPECT_NEAR(p.width_pt, c.width_pt, 0.001);
    EXPECT_NEAR(p.height_pt, c.height_pt, 0.001);
  }
}

TEST(Units, LandscapeSwapsTheSides) {
  const PaperSize p = Landscape(ParsePaper("a4"));
  EXPECT_NEAR(p.width_pt, 841.8898, 0.001);
  EXPECT_NEAR(p.height_pt, 595.2756, 0.001);
}

TEST(Units, PaperSizesThatAreNotOneAreRefused) {
  const struct {
    const char* name;
    const char* text;
    const char* message_part;
  } cases[] = {
      {"unknown name", "foolscap", "'foolscap' is not a paper size"},
      {"no unit", "8.5x11", "'8.5x11' is not a paper size"},
      {"points are not a paper unit", "612x792pt", "is not a paper size"},
      {"one side only", "11in", "'11in'"},
      {"too small", "0.5x11in", "between 1in and 200in"},
      {"too large", "300x11in", "between 1in and 200in"},
      {"empty", "", "is not a paper size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParsePaper(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(Units, SystemPaperFollowsPapersizeThenTheFile) {
  // libpaper reads PAPERSIZE first, then the file PAPERCONF names.
  const char* size_before = std::getenv("PAPERSIZE");
  const char* conf_before = std::getenv("PAPERCONF");
  // Copied now because a later setenv may change or free the text getenv points to; afterwards the
  // pointers serve only to tell unset from empty.
  const std::string saved_size = size_before != nullptr ? size_before : "";
  const std::string saved_conf = conf_before != nullptr ? conf_before : "";
  const std::string conf = ::testing::TempDir() + "/kxv-papersize";
  {
    // The inner block closes the stream, which flushes the text before SystemPaper reads it.
    std::ofstream f(conf);
    f << "# the site's paper\na5\n";
  }
  const struct {
    const char* name;
    const char* papersize;  // null: unset
    // Only null or not matters; the text "conf" is not used as a path.
    const char* file;       // null: a file that does not exist
    double width_pt;
    double height_pt;
  } cases[] = {
      {"PAPERSIZE decides", "a4", "conf", 595.2756, 841.8898},
      {"one of our own names", "fanfold", nullptr, 1071, 792},
      {"a name only libpaper knows", "b4", nullptr, 708.6614, 1000.6299},
      {"then the file", nullptr, "conf", 419.5276, 595.2756},
      {"else Letter", nullptr, nullptr, 612, 792},
      {"an unknown name gives Letter", "foolscap", nullptr, 612, 792},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.papersize != nullptr) {
      setenv("PAPERSIZE", c.papersize, 1);
    } else {
      unsetenv("PAPERSIZE");
    }
    // Pointing at a missing file, rather than unsetting the variable, keeps libpaper from falling
    // back to the machine's own setting.
    setenv("PAPERCONF", c.file != nullptr ? conf.c_str() : "/nonexistent/papersize", 1);
    // An unknown name falls back to Letter here, where ParsePaper throws for the same "foolscap".
    const PaperSize p = SystemPaper();
    EXPECT_NEAR(p.width_pt, c.width_pt, 0.01);
    EXPECT_NEAR(p.height_pt, c.height_pt, 0.01);
  }
  const auto restore = [](const char* name, const std::string& value, bool was_set) {
    if (was_set) {
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  // A failed EXPECT does not leave the test, so the variables are put back even when a row was
  // wrong.
  restore("PAPERSIZE", saved_size, size_before != nullptr);
  restore("PAPERCONF", saved_conf, conf_before != nullptr);
}

// render and serve draw on the paper one function decides: the one asked
// for, else the system's; sideways when asked.
TEST(Units, PaperForEveryCommand) {
  const char* size_before = std::getenv("PAPERSIZE");
  const std::string saved = size_before != nullptr ? size_before : "";
  setenv("PAPERSIZE", "a4", 1);
  const struct {
    const char* name;
    const char* asked;
    bool landscape;
    double width_pt;
    double height_pt;
  } cases[] = {
      {"none asked: the system's", "", false, 595.2756, 841.8898},
      {"none asked, sideways", "", true, 841.8898, 595.2756},
      {"asked by name", "letter", false, 612, 792},
      {"asked by size, sideways", "8.5x14in", true, 1008, 612},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaperSize p = PaperFor(c.asked, c.landscape);
    EXPECT_NEAR(p.width_pt, c.width_pt, 0.01);
    EXPECT_NEAR(p.height_pt, c.height_pt, 0.01);
  }
  EXPECT_EQ(SystemPaperName(), "a4");
  setenv("PAPERSIZE", "b4", 1);  // libpaper's own name: given by its size
  // Feeding the name back through ParsePaper shows that it can be parsed even when PAPERSIZE holds
  // a name of libpaper's: 250mm by 353mm is 708.66 by 1000.63 points.
  const PaperSize b4 = ParsePaper(SystemPaperName());
  EXPECT_NEAR(b4.width_pt, 708.6614, 0.01);
  EXPECT_NEAR(b4.height_pt, 1000.6299, 0.01);
  // An unknown paper that was asked for is an error, not a reason to fall back to the system's.
  EXPECT_THROW(PaperFor("napkin", false), Error);
  if (size_before != nullptr) {
    setenv("PAPERSIZE", saved.c_str(), 1);
  } else {
    unsetenv("PAPERSIZE");
  }
}

}  // namespace
}  // namespace kxv::viewer

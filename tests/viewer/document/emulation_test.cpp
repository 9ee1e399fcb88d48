// The printer's command set: the first command that only ESC/P has, the
// choice the settings make, and what info says of it.
#include "viewer/document/emulation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/emulation.h"
#include "tests/viewer/kxview_runner.h"
#include "viewer/document/file_io.h"

namespace kxv::viewer {
namespace {

using kxv::test::RunKxview;
using kxv::test::RunResult;
using kxv::test::TempDir;
using kxv::test::WriteFile;

// The string carries its own length, so a NUL inside the bytes is scanned like any other and does
// not end the search.
int64_t First(const std::string& bytes) {
  return FirstEscpCommand(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The offset expected is that of the ESC byte, not of the letter after it, and -1 means that no
// such command was found.
TEST(Emulation, TheFirstCommandOnlyEscpHas) {
  struct Case {
    const char* name;
    std::string bytes;
    int64_t at;
  };
  // A command's operands must be stepped over, not searched. In ESC K 02 00 the count is 2, low
  // byte first, so bytes 4 and 5 are dots even when they read ESC @, and the next ESC @ counts at
  // 6. Cases that depend on bytes after a NUL give their length, because a bare literal converts
  // only up to its first NUL. Literals are split where the next character is a hex digit, which
  // the escape before it would otherwise swallow.
  const Case cases[] = {
      {"plain text", "hello\nworld\n", -1},
      {"the IBM printer's sequences",
       "\x1b"
       "A\x0c\x1b"
       "2\x1b"
       "E\x1b"
       "C\x42text",
       -1},
      {"initialise", "\x1b@text", 0},
      {"bit image", "ab\x1b*\x21\x01\x00xyz", 2},
      {"quality", "\x1bx\x01", 0},
      {"typeface", "..\x1bk\x01", 2},
      {"character table", "\x1bt\x01", 0},
      {"extended command", "\x1b(U\x01\x00\x0a", 0},
      {"ESC ESC @: the second ESC is the first's command", "\x1b\x1b@", -1},
      {"ESC @ inside an ESC K image is a dot pattern",
       std::string("\x1bK\x02\x00\x1b@", 6) + "text", -1},
      {"after the image it counts", std::string("\x1bK\x02\x00\x1b@\x1b@", 8), 6},
      {"ESC at the end", "text\x1b", -1},
      {"national set",
       std::string("ab\x1bR\x00"
                   "c",
                   6),
       2},
      {"national set 64", "\x1bR@", 0},
      {"ESC R with no set after it", "\x1bRq", -1},
      {"an image whose length runs past the end", std::string("\x1bL\xff\xff\x1b@", 6), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(First(c.bytes), c.at);
  }
}

// Under kAuto the bytes and the code page decide; a set emulation wins over what the file holds.
// The pins only choose between the two ESC/P variants, so the IBM results ignore them.
TEST(Emulation, TheSettingsChooseOrTheFileDoes) {
  TempDir dir;
  const std::string escp = dir / "escp.prn";
  const std::string plain = dir / "plain.txt";
  WriteFile(escp, "\x1b@Invoice\r\n");
  // ESC E is one of the sequences both printers share, so this file holds nothing that would make
  // auto choose ESC/P.
  WriteFile(plain,
            "\x1b"
            "EInvoice\r\n");
  struct Case {
    const char* name;
    std::string path;
    Emulation asked;
    uint16_t pins;
    uint16_t code_page;
    uint32_t emulation;
    std::string reason_starts;
  };
  // The UTF-16 case reads the same file that gives ESC/P under 1252: with code page 1202 its
  // leading ESC @ is not taken as a command.
  const Case cases[] = {
      {"auto, ESC @", escp, Emulation::kAuto, 24, 1252, kEmulationEscp24Pin,
       "ESC/P, 24-pin: the file uses ESC @ (initialise) at byte 0"},
      {"auto, 9 pins", escp, Emulation::kAuto, 9, 1252, kEmulationEscp9Pin, "ESC/P, 9-pin"},
      {"auto, only the IBM printer's", plain, Emulation::kAuto, 24, 1252, kEmulationIbm,
       "IBM printer: no command that only ESC/P has"},
      {"auto, UTF-16", escp, Emulation::kAuto, 24, 1202, kEmulationIbm, "IBM printer: UTF-16 text"},
      {"ibm asked", escp, Emulation::kIbm, 24, 1252, kEmulationIbm,
       "IBM printer (--emulation ibm)"},
      {"escp asked", plain, Emulation::kEscp, 9, 1252, kEmulationEscp9Pin,
       "ESC/P, 9-pin (--emulation escp)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFile file(c.path);
    LayoutSettings settings;
    settings.emulation = c.asked;
    settings.pins = c.pins;
    const EmulationChoice choice = ChooseEmulation(file, settings, c.code_page);
    EXPECT_EQ(choice.emulation, c.emulation);
    // With a start position of 0, rfind can match only at the beginning, so this checks a prefix
    // and leaves the rest of the wording free.
    EXPECT_EQ(choice.reason.rfind(c.reason_starts, 0), 0u) << choice.reason;
  }
}

TEST(Emulation, InfoSaysWhenAndWhyAFileIsReadAsEscpAndTheSettingsFileChooses) {
  TempDir dir;
  const std::string escp = dir / "escp.prn";
  WriteFile(escp, "\x1b@Invoice\r\n");
  const RunResult text = RunKxview({"info", escp});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("printer:   ESC/P, 24-pin: the file uses ESC @ (initialise) at byte 0"),
            std::string::npos)
      << text.out;

  const RunResult json = RunKxview({"info", "--json", escp, "--pins", "9"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["emulation"], "escp");
  EXPECT_EQ(j["pins"], 9);
  EXPECT_EQ(j["emulation_reason"].get<std::string>().rfind("ESC/P, 9-pin", 0), 0u);

  // The test never creates dir/etc, so of the two folders named below only the home one supplies
  // settings, and its ini file turns a file that auto reads as ESC/P into an IBM one.
  std::filesystem::create_directories(dir / "home/kxv");
  WriteFile(dir / "home/kxv/kxview.ini", "emulation = ibm\n");
  const RunResult set = RunKxview({"info", "--json", escp}, {{"KXV_SYSCONFDIR", dir / "etc"},
                                                             {"XDG_CONFIG_HOME", dir / "home"}});
  ASSERT_EQ(set.status, 0) << set.err;
  const nlohmann::json k = nlohmann::json::parse(set.out);
  EXPECT_FALSE(k.contains("emulation")) << "the IBM printer goes unsaid";
  EXPECT_FALSE(k.contains("pins"));
  EXPECT_EQ(k["pages"], 1);

  // The ESC/P printer's form is 11 inches unless the settings give one.
  EXPECT_EQ(j["form"], 66);
  // Eleven inches at six lines to the inch make 66. A length asked for replaces that, while the
  // run with emulation = ibm falls back to 60 for the very same file.
  EXPECT_EQ(j["page_index"][0]["lines_per_page"], 66);
  const RunResult asked = RunKxview({"info", "--json", escp, "--lines-per-page", "60"});
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_EQ(nlohmann::json::parse(asked.out)["page_index"][0]["lines_per_page"], 60);
  EXPECT_EQ(k["page_index"][0]["lines_per_page"], 60) << "the IBM printer's 60";

  // A pin count other than the 9 and 24 used above, or an unknown emulation name, must fail the
  // command and not fall back to a default.
  const RunResult wrong = RunKxview({"info", escp, "--pins", "12"});
  EXPECT_NE(wrong.status, 0);
  const RunResult unknown = RunKxview({"info", escp, "--emulation", "pcl"});
  EXPECT_NE(unknown.status, 0);
}

}  // namespace
}  // namespace kxv::viewer

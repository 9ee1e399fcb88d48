// The JSON of every command has the members the manual gives it, no more
// and no fewer, and names its units.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using json = nlohmann::json;

const std::string kManual = std::string(KXV_SAMPLES_DIR) + "/../viewer/kxview.1";

// The members the manual's JSON section lists for the form `name`: the
// quoted names on the line after ".B name" and ".nf".
std::set<std::string> Documented(const std::string& name) {
  std::istringstream lines(ReadFile(kManual));
  std::string line;
  bool in_section = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH ", 0) == 0) in_section = line == ".SH JSON";
    if (!in_section || line != ".B " + name) continue;
    std::string nf;
    std::string members;
    std::getline(lines, nf);
    std::getline(lines, members);
    EXPECT_EQ(nf, ".nf") << name;
    std::set<std::string> out;
    const std::regex quoted("\"([a-z_]+)\"");
    for (auto it = std::sregex_iterator(members.begin(), members.end(), quoted);
         it != std::sregex_iterator(); ++it) {
      out.insert((*it)[1]);
    }
    return out;
  }
  ADD_FAILURE() << "the manual gives no JSON form " << name;
  return {};
}

// Every member name in `doc`, at any depth, but those inside "units".
void Members(const json& doc, std::set<std::string>& out) {
  if (doc.is_array()) {
    for (const json& item : doc) Members(item, out);
  } else if (doc.is_object()) {
    for (const auto& [key, value] : doc.items()) {
      out.insert(key);
      if (key != "units") Members(value, out);
    }
  }
}

TEST(KxviewJson, EveryFormHasTheMembersTheManualGives) {
  const std::string report = Sample("report.prn");
  TempDir dir;
  WriteFile(dir / "manifest.txt", report + "\n");
  // Lines that end in a carriage return alone, of an ESC/P printer, read
  // with ASA carriage control, so that info has every member it can have.
  WriteFile(dir / "cr.txt", "\x1b@one\rtwo\rthree\r");
  // A settings file, so that config has a setting to show.
  std::filesystem::create_directories(dir / "etc/kxv");
  WriteFile(dir / "etc/kxv/kxview.ini", "[info]\nlines-per-page = 60\n");
  const std::map<std::string, std::string> env{{"KXV_SYSCONFDIR", dir / "etc"}};
  const struct {
    const char* form;
    std::vector<std::string> args;
    int status;
    bool lines;  // one document a line
  } cases[] = {
      {"info", {"info", "--json", "--carriage-control", "asa", dir / "cr.txt"}, 0, false},
      {"search", {"search", "--json", report, "Gaskets"}, 0, false},
      {"search \\-\\-all", {"search", "--json", "--all", report, "A-100"}, 0, false},
      {"search lines", {"search", "--json", report, dir / "missing.prn", "A-100"}, 2, false},
      {"batch report", {"batch", dir / "manifest.txt", "-o", dir / "out"}, 0, true},
      {"config", {"config", "--json"}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const RunResult run = RunKxview(c.args, env);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::set<std::string> members;
    std::vector<json> docs;
    if (c.lines) {
      std::istringstream in(run.out);
      for (std::string line; std::getline(in, line);) docs.push_back(json::parse(line));
    } else {
      docs.push_back(json::parse(run.out));
    }
    ASSERT_FALSE(docs.empty());
    for (const json& doc : docs) Members(doc, members);
    EXPECT_EQ(members, Documented(c.form));
    // Whatever counts has its unit named, in "units" or in its own name.
    if (!c.lines) {
      EXPECT_TRUE(docs.front().contains("units")) << run.out;
    }
  }
}

TEST(KxviewJson, TruthValuesAreBooleans) {
  const json info = json::parse(RunKxview({"info", "--json", Sample("report.prn")}).out);
  for (const json& page : info["page_index"]) EXPECT_TRUE(page["emphasis"].is_boolean()) << page;
  EXPECT_EQ(info["page_index"][2]["emphasis"], true);
  EXPECT_EQ(info["page_index"][1]["emphasis"], false);
  const json none = json::parse(RunKxview({"search", "--json", Sample("report.prn"), "zebra"}).out);
  EXPECT_EQ(none["found"], false);
}

}  // namespace
}  // namespace kxv::test

/*
 * Checks how locale names and environment variables turn into an ANSI code page, an OEM code page
 * and a country number. The code pages are state shared by the whole process, and so are the
 * variables, so the fixture saves the variables before a test and puts both back after it. Most
 * tests set the pages directly in this process. The last one needs a process in which they were
 * never set, and gets it from a death test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/kxvwser.h"
#include "wser/wser_host.h"

namespace kxv::wser {
namespace {

struct LocaleCase {
  const char* locale;
  uint16_t ansi;
  uint16_t oem;
  uint16_t country;
};

// Language decides first, then script or region for Chinese: zh_SG and zh_Hans give 936, while
// zh_HK and zh_Hant give 950. The encoding suffix has no say, so ru_RU.KOI8-R still gives 1251.
const LocaleCase kLocales[] = {
    {"ja_JP.UTF-8", 932, 932, 81},   {"ja", 932, 932, 81},         {"ko_KR.EUC-KR", 949, 949, 82},
    {"zh_CN.GB18030", 936, 936, 86}, {"zh_SG", 936, 936, 86},      {"zh_Hans", 936, 936, 86},
    {"zh-Hans-CN", 936, 936, 86},    {"zh", 936, 936, 86},         {"zh_TW.Big5", 950, 950, 88},
    {"zh_HK.UTF-8", 950, 950, 88},   {"zh_Hant", 950, 950, 88},    {"zh-Hant-HK", 950, 950, 88},
    {"ru_RU.KOI8-R", 1251, 866, 1},  {"ru_UA@euro", 1251, 866, 1}, {"en_US.UTF-8", 1252, 437, 1},
    {"de_DE@euro", 1252, 437, 1},    {"C", 1252, 437, 1},          {"POSIX", 1252, 437, 1},
    {"jam", 1252, 437, 1},  // a language that merely begins like one above
    {"kok_IN", 1252, 437, 1},
};

class CodePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      // Unset and set to empty are different states, so a flag goes with the value. The value
      // itself must not be built from a null pointer.
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.set) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
    // Fixed values keep the pages chosen by one test from reaching the next.
    SetSystemCodePages(1252, 437);
  }
  // A null argument unsets the variable, while an empty string sets it to empty; the cases below
  // need both.
  static void SetEnvironment(const char* lc_all, const char* lc_ctype, const char* lang) {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* values[] = {lc_all, lc_ctype, lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr) {
        setenv(names[i], values[i], 1);
      } else {
        unsetenv(names[i]);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST_F(CodePagesTest, FromLocaleName) {
  for (const LocaleCase& c : kLocales) {
    SCOPED_TRACE(c.locale);
    SetSystemCodePagesFromLocale(c.locale);
    EXPECT_EQ(GetACP(), c.ansi);
    EXPECT_EQ(GetKBCodePage(), c.oem);
    EXPECT_EQ(CountryFromLocale(c.locale), c.country);
  }
}

TEST_F(CodePagesTest, EnvironmentInOrderLcAllLcCtypeLang) {
  struct Case {
    const char* name;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    uint16_t ansi;
    uint16_t country;
  };
  const Case cases[] = {
      {"LC_ALL first", "ja_JP.UTF-8", "ko_KR", "ru_RU", 932, 81},
      {"LC_CTYPE when LC_ALL unset", nullptr, "ko_KR", "ru_RU", 949, 82},
      {"empty LC_ALL is passed over", "", "zh_TW", "ja_JP", 950, 88},
      {"LANG last", nullptr, nullptr, "ru_RU.UTF-8", 1251, 1},
      {"nothing set", nullptr, nullptr, nullptr, 1252, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnvironment(c.lc_all, c.lc_ctype, c.lang);
    SetSystemCodePagesFromLocale(nullptr);
    EXPECT_EQ(GetACP(), c.ansi);
    // An empty name must act like a null one and send the lookup to the environment.
    SetSystemCodePagesFromLocale("");
    EXPECT_EQ(GetACP(), c.ansi);
    EXPECT_EQ(CountryFromLocale(nullptr), c.country);
  }
}

TEST_F(CodePagesTest, SetOverrides) {
  SetSystemCodePagesFromLocale("ja_JP");
  SetSystemCodePages(1250, 852);
  EXPECT_EQ(GetACP(), 1250);
  EXPECT_EQ(GetKBCodePage(), 852);
}

// Until set, the code pages come from the environment at the first
// question. Only a process that never set them shows it: the threadsafe
// style runs the statement in a freshly started copy of this program,
// which inherits the environment set here.
TEST_F(CodePagesTest, DefaultComesFromTheEnvironmentAtFirstQuestion) {
  // The flag is global to the test program, so its old value is kept and put back at the end.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetEnvironment(nullptr, "ru_RU.UTF-8", "ja_JP.UTF-8");
  // The comparison runs in the child process and only its exit code comes back: 0 if both pages
  // match. LC_CTYPE is set here and wins over the Japanese LANG.
  EXPECT_EXIT(std::exit(GetACP() == 1251 && GetKBCodePage() == 866 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
  // A second child starts with nothing remembered from the first. It asks for the OEM page first,
  // so either question has to trigger the reading of the environment.
  SetEnvironment(nullptr, nullptr, "ko_KR.UTF-8");
  EXPECT_EXIT(std::exit(GetKBCodePage() == 949 && GetACP() == 949 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style.c_str());
}

}  // namespace
}  // namespace kxv::wser

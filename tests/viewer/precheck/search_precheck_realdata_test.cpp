// The proof of absence on documents nobody on this project wrote (see the
// manifest of the real-data folder), against the filter's own search;
// skipped where that folder is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "viewer/common/utf.h"
#include "viewer/document/document.h"
#include "viewer/precheck/search_precheck.h"

namespace kxv::viewer {
namespace {

// The filter has to find a word exactly when it is listed as present, and the proof has to say
// absent for exactly the others. This asks more than the proof promises in general, where it may
// also give no answer, so an absent word listed here has to be one whose bytes can settle it.
TEST(SearchPrecheckRealData, PresentWordsAreFoundAndAbsentOnesProved) {
  if (!std::filesystem::exists(KXV_REALDATA_DIR)) {
    GTEST_SKIP() << "no real-data folder at " << KXV_REALDATA_DIR;
  }
  ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1);
  struct Word {
    std::string text;  // UTF-8
    bool ignore_case;
    bool present;
  };
  // The absent words stay close to present ones: [Page 177] is one past [Page 176], and
  // CONTENT-length changes from present to absent with ignore_case alone. The UTF-8 file has only
  // exact words, as the proof gives no answer there when case is ignored.
  const struct {
    const char* path;
    uint16_t code_page;  // for files without a byte-order mark
    std::vector<Word> words;
  } cases[] = {
      {"rfc/rfc2616.txt",
       1252,
       {{"Content-Length", false, true},
        {"[Page 176]", false, true},
        {"CONTENT-length", true, true},
        {"CONTENT-length", false, false},
        {"[Page 177]", false, false},
        {"Quuxbaz", true, false}}},
      {"codepages/fdnls__BLOCEK2.RU",
       866,
       {{"Русский", false, true},
        {"РУССКИЙ", true, true},
        {"РУССКИЙ", false, false},
        {"Щщщъ", true, false}}},
      {"codepages/fdnls__doslfn.de",
       858,
       {{"angepaßt", false, true},
        {"FÜR LANGE", true, true},
        {"angepaß", true, true},
        {"ANGEPAßT!", true, false},
        {"Größenwahn", true, false}}},
      {"codepages/chardet__utf-8-sig__ude_4.txt",
       1252,
       {{"アプリケーション", false, true}, {"アプリケーショソ", false, false}}},
      {"codepages/uchardet__fr_utf-16.be",
       1252,
       {{"Transformation Format", false, true}, {"Transformation Formats", false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    LayoutSettings settings;
    settings.code_page = c.code_page;
    settings.quiet = true;
    InputFile file(std::string(KXV_REALDATA_DIR) + "/" + c.path);
    Document session(file, settings, nullptr);
    for (const Word& w : c.words) {
      SCOPED_TRACE(w.text);
      // A word that is not valid UTF-8 stops the test here instead of being searched for as
      // something else.
      const std::u16string text = Utf8ToUtf16(w.text).value();
      EXPECT_EQ(session.FindNext(0, text, w.ignore_case, false).has_value(), w.present);
      EXPECT_EQ(ProvedAbsent(file, settings, text, w.ignore_case, false), !w.present);
    }
  }
}

}  // namespace
}  // namespace kxv::viewer

// The whole trace of each walk, every entry in order: where the page
// record is stored, where the reader restarts and what it traces, where
// the run is written, and how the brackets close. The tests of each
// operation check its own entries; these check how the entries of the
// reader, the records, the handlers and the drivers interleave.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;
using Trace = std::vector<std::string>;

// The three entries of one block read.
Trace BlockRead(uint32_t pos, uint32_t last_bytes, uint32_t got) {
  return {"\n ASCII ReadFromFilePos = " + std::to_string(pos) +
              ", usLastBytesRead = " + std::to_string(last_bytes) + " ",
          "\n ASCII ulLastReadPos = " + std::to_string(pos) + " ",
          " read = " + std::to_string(got) + " bytes \n"};
}

Trace Join(std::initializer_list<Trace> parts) {
  Trace out;
  for (const Trace& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Trace Saved(uint32_t fpos) {
  return {"\n  Save State : St.FPos = " + std::to_string(fpos) + " \n"};
}

struct WalkCase {
  const char* name;
  std::string bytes;
  std::vector<int32_t> page_ends;       // answers of BDT_PAG_End, then 1
  std::function<void(AscFlt&)> before;  // after OpenFile, not traced
  std::function<void(AscFlt&)> walk;    // the traced operations
  Trace expected;
};

class TraceOrderTest : public FilterFixture {
 protected:
  void Run(const WalkCase& c) {
    SCOPED_TRACE(c.name);
    Make(c.bytes);
    flt().SetCodePage(1252);
    ASSERT_EQ(flt().OpenFile(0), 1);
    bdt::SetPageEndAnswers(bdt, c.page_ends, 1);
    c.before(flt());
    ClearTrace();
    c.walk(flt());
    EXPECT_EQ(trace, c.expected);
  }
};

void Nothing(AscFlt&) {}

TEST_F(TraceOrderTest, DrawingScanningAndSearching) {
  const WalkCase cases[] = {
      // The first page: the record before the reader restarts, the run
      // written only after the fetch that met the end of the file.
      {"one page drawn to the end of the file",
       "a",
       {},
       Nothing,
       [](AscFlt& f) { f.CvtFile(); },
       Join({{"\n ASCCvtFile - ENTER", "\n Page = 0 \n", "\n- DOC_Begin", "\n-- PAG_Begin"},
             Saved(0),
             BlockRead(0, 0, 1),
             BlockRead(1, 1, 0),
             {"\n     TEXT: ", "a", "\n-- PAG_End", "\n ASCCvtFile - EOF EXIT", "\n- DOC_End",
              "\n ASCCvtFile - EXIT"}})},
      // A stop at the form feed, then the next call: no second document
      // begin, and the restart reads afresh with last_bytes_read 0.
      {"two calls, the page end answering 0",
       "a\fb",
       {0},
       Nothing,
       [](AscFlt& f) {
         f.CvtFile();
         f.CvtFile();
       },
       Join({{"\n ASCCvtFile - ENTER", "\n Page = 0 \n", "\n- DOC_Begin", "\n-- PAG_Begin"},
             Saved(0),
             BlockRead(0, 0, 3),
             {"\n     TEXT: ", "a", "\n---- FF ", "\n-- PAG_End", "\n ASCCvtFile - EXIT",
              "\n ASCCvtFile - ENTER", "\n Page = 1 \n", "\n-- PAG_Begin"},
             Saved(2),
             BlockRead(2, 0, 1),
             BlockRead(3, 1, 0),
             {"\n     TEXT: ", "b", "\n-- PAG_End", "\n ASCCvtFile - EOF EXIT", "\n- DOC_End",
              "\n ASCCvtFile - EXIT"}})},
      // A page begun inside the loop: its record comes right after its
      // bracket, and the reader goes on without a restart.
      {"one call, the page end answering 1",
       "a\fb",
       {},
       Nothing,
       [](AscFlt& f) { f.CvtFile(); },
       Join({{"\n ASCCvtFile - ENTER", "\n Page = 0 \n", "\n- DOC_Begin", "\n-- PAG_Begin"},
             Saved(0),
             BlockRead(0, 0, 3),
             {"\n     TEXT: ", "a", "\n---- FF ", "\n-- PAG_End", "\n-- PAG_Begin"},
             Saved(2),
             BlockRead(3, 3, 0),
             {"\n     TEXT: ", "b", "\n-- PAG_End", "\n ASCCvtFile - EOF EXIT", "\n- DOC_End",
              "\n ASCCvtFile - EXIT"}})},
      // The scan starts its reading with last_bytes_read at the mark's
      // length, and stores each record before the page's first read.
      {"scan of a marked file",
       "\xEF\xBB\xBF"
       "a\fb",
       {},
       Nothing,
       [](AscFlt& f) { f.ScnFile(); },
       Join({{"\n AscScnFile - ENTER"},
             Saved(3),
             BlockRead(3, 3, 3),
             {"\n---- FF ", "\n-- PAG_End"},
             Saved(5),
             BlockRead(6, 3, 0),
             {"\n- DOC_End", "\n ASCScnFile - EXIT"}})},
      {"go to a page, then search it",
       "x\fab\nxy",
       {},
       [](AscFlt& f) { f.ScnFile(); },
       [](AscFlt& f) {
         f.SetPos(1, 0);
         EXPECT_EQ(f.Search(u"xy", 0, 0, 0), 1);
       },
       Join({{"\n    ASCSetPos(1) - ENTER", "   FPos = 2 \n", "\n  RestoreState St.FPos = 2 \n",
              "\n ASCSearch - ENTER"},
             BlockRead(2, 0, 5),
             {"\n---- LF "}})},
      // At the end of the file the search reads nothing.
      {"search right after the scan",
       "ab",
       {},
       [](AscFlt& f) { f.ScnFile(); },
       [](AscFlt& f) { EXPECT_EQ(f.Search(u"a", 0, 0, 0), 0); },
       {"\n ASCSearch - ENTER"}},
      {"search to the end of the file",
       "ab\fc",
       {},
       [](AscFlt& f) {
         f.ScnFile();
         f.SetPos(0, 0);
       },
       [](AscFlt& f) { EXPECT_EQ(f.Search(u"z", 0, 0, 0), 0); },
       Join({{"\n ASCSearch - ENTER"},
             BlockRead(0, 0, 4),
             {"\n---- FF ", "\n-- PAG_End"},
             BlockRead(4, 4, 0)})},
  };
  for (const WalkCase& c : cases) Run(c);
}

}  // namespace
}  // namespace kxv::test

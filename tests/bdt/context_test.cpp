// The rendering context: its page-end answers, drawing switched off, the
// code page that 0 stands for, fonts, and what reaches the sink.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/output/recording_sink.h"
#include "host/kxvbdt.h"

namespace kxv::bdt {
namespace {

// Frees the context through the interface's own call, so a test that leaves early at a failed
// ASSERT still releases it.
struct ContextDeleter {
  void operator()(BdtContext* h) const { DestroyContext(h); }
};
using Context = std::unique_ptr<BdtContext, ContextDeleter>;

// The sink goes in as a plain pointer and stays the test's own object; null makes a context that
// has no sink yet.
Context Make(PageSink* sink, ContextSettings settings = {}) {
  return Context(CreateContext(sink, settings));
}

// The answers in `first` are given one to a call, and `then` answers each call after them. With
// {1, 0} and then 1, four calls give 1, 0, 1, 1.
TEST(Context, PageEndAnswersFollowTheProgram) {
  struct Row {
    const char* name;
    // False leaves the context as it was made, which answers 1 at each page end.
    bool programmed;
    std::vector<int32_t> first;
    int32_t then;
    std::vector<int32_t> answers;  // of the first calls
  };
  const Row rows[] = {
      {"default", false, {}, 0, {1, 1, 1}},
      {"stop at the second page", true, {1, 0}, 1, {1, 0, 1, 1}},
      {"stop at every page", true, {}, 0, {0, 0, 0}},
      {"high bits set, low 16 bits 0", true, {0x10000}, 1, {0x10000, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingSink sink;
    Context h = Make(&sink);
    if (r.programmed) SetPageEndAnswers(h.get(), r.first, r.then);
    std::vector<int32_t> got;
    for (std::size_t i = 0; i < r.answers.size(); ++i) got.push_back(BDT_PAG_End(h.get()));
    // The full 32 bits are compared: 0x10000 has to come back whole, although its low 16 bits are
    // 0.
    EXPECT_EQ(got, r.answers);
    // The call is recorded whatever it answered, a 0 included.
    EXPECT_EQ(sink.CountOf("PAG_End()"), r.answers.size());
  }
}

// A second program must also reset the place reached in the first. After one call the next answer
// would be 1; since the same program was set again, it is 0, and only then 1.
TEST(Context, NewPageEndProgramStartsFromItsFirstAnswer) {
  Context h = Make(nullptr);
  SetPageEndAnswers(h.get(), {0, 1}, 1);
  EXPECT_EQ(BDT_PAG_End(h.get()), 0);
  SetPageEndAnswers(h.get(), {0, 1}, 1);
  EXPECT_EQ(BDT_PAG_End(h.get()), 0);
  EXPECT_EQ(BDT_PAG_End(h.get()), 1);
}

// Draws a small page: everything a filter calls while drawing.
void DrawPage(HBdt h) {
  BDT_DOC_Begin(h);
  BDT_PAG_Begin(h, 0);
  BDT_PPS_SetPos(h, 720, 720);
  // No font is bound under 7 here, so a sink sees the selection alone, with no binding ahead of
  // it.
  BDT_FNT_SCFL(h, 7);
  BDT_PTX_Write(h, u"A", 1, 0);
  BDT_PPS_AMI(h, 720);
  BDT_PPS_RMB(h, 240);
  BDT_PAG_End(h);
}

// What a recording sink holds after DrawPage, one text to a call and in the same order; a change
// to either must be made in both.
const std::vector<std::string> kPageTexts = {
    "DOC_Begin()",      "PAG_Begin(0)", "PPS_SetPos(720,720)", "FNT_SCFL(7)",
    "PTX_Write(\"A\")", "PPS_AMI(720)", "PPS_RMB(240)",        "PAG_End()"};

// Switching drawing off and on is itself told to the sink, while the page drawn in between leaves
// no trace. The context still keeps the selection of font 7 and hands it on before the next run.
TEST(Context, DrawingOffHidesCallsFromSinksThatDoNotAskForThem) {
  RecordingSink sink;
  Context h = Make(&sink);
  BDT_DOC_Imaging(h.get(), 0);
  EXPECT_FALSE(IsImaging(h.get()));
  DrawPage(h.get());
  BDT_DOC_Imaging(h.get(), 1);
  EXPECT_TRUE(IsImaging(h.get()));
  BDT_PTX_Write(h.get(), u"B", 1, 0);
  // The font selected while drawing was off is the one "B" is drawn in.
  EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"DOC_Imaging(0)", "DOC_Imaging(1)",
                                                    "FNT_SCFL(7)", "PTX_Write(\"B\")"}));
}

// A sink learns the fonts bound and selected while it saw no calls before
// its first drawing call, however it came to miss them; what it was told
// already is not told again.
TEST(Context, FontsMissedBySinkReachItBeforeItDraws) {
  struct Row {
    const char* name;
    bool sink_set_late;  // else drawing is off while the fonts are set
    // Whether font 3 is selected once both fonts are bound.
    bool select;
    std::vector<std::string> want;
  };
  // The arguments stand in the order of the call: face, code page 1252, a 0, local id 3, font id
  // 416, two zeros, size 120, then three zeros.
  const std::string bind3 = "FNT_MapObj(\"Courier\",1252,0,3,416,0,0,120,0,0,0)";
  const std::string bind7 = "FNT_MapObj(\"\",932,0,7,53248,0,0,240,0,0,0)";
  const Row rows[] = {
      {"sink set after the bindings", true, false, {bind3, bind7, "PTX_Write(\"B\")"}},
      {"sink set after the bindings and the selection",
       true,
       true,
       {bind3, bind7, "FNT_SCFL(3)", "PTX_Write(\"B\")"}},
      {"bound while drawing was off",
       false,
       false,
       {"DOC_Imaging(0)", "DOC_Imaging(1)", bind3, bind7, "PTX_Write(\"B\")"}},
      {"bound and selected while drawing was off",
       false,
       true,
       {"DOC_Imaging(0)", "DOC_Imaging(1)", bind3, bind7, "FNT_SCFL(3)", "PTX_Write(\"B\")"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RecordingSink sink;
    // Without a sink the bindings below can only be kept in the context, which has to hand them on
    // once a sink is set.
    Context h = Make(r.sink_set_late ? nullptr : &sink);
    if (!r.sink_set_late) BDT_DOC_Imaging(h.get(), 0);
    BDT_FNT_MapObj(h.get(), u"Courier", 1252, 0, 3, 416, 0, 0, 120, 0, 0, 0);
    BDT_FNT_MapObj(h.get(), u"", 932, 0, 7, 53248, 0, 0, 240, 0, 0, 0);
    if (r.select) BDT_FNT_SCFL(h.get(), 3);
    if (r.sink_set_late) {
      SetSink(h.get(), &sink);
    } else {
      BDT_DOC_Imaging(h.get(), 1);
    }
    BDT_PTX_Write(h.get(), u"B", 1, 0);
    // A second run shows that the fonts are not told again: only its own text may follow.
    BDT_PTX_Write(h.get(), u"C", 1, 0);
    std::vector<std::string> want = r.want;
    want.push_back("PTX_Write(\"C\")");
    EXPECT_EQ(sink.Texts(), want);
  }
}

// The sink is set after font 1 was bound and selected. The missed binding must come ahead of the
// first call it sees, but the missed selection is dropped, because font 5 has replaced it by then.
TEST(Context, ABindingOrSelectionMadeWhileDrawingIsToldOnce) {
  RecordingSink sink;
  Context h = Make(nullptr);
  BDT_FNT_MapObj(h.get(), u"", 1252, 0, 1, 416, 0, 0, 80, 0, 0, 0);
  BDT_FNT_SCFL(h.get(), 1);
  SetSink(h.get(), &sink);
  // The selection made now replaces the one missed: only it is told.
  BDT_FNT_SCFL(h.get(), 5);
  // This binding is made while the sink listens, so it goes out at once and must not be repeated
  // as a missed one.
  BDT_FNT_MapObj(h.get(), u"", 1252, 0, 5, 416, 0, 0, 120, 0, 0, 0);
  EXPECT_EQ(sink.Texts(),
            (std::vector<std::string>{"FNT_MapObj(\"\",1252,0,1,416,0,0,80,0,0,0)", "FNT_SCFL(5)",
                                      "FNT_MapObj(\"\",1252,0,5,416,0,0,120,0,0,0)"}));
}

TEST(Context, DrawingOffStillReachesASinkThatAsksAndMarksTheCalls) {
  RecordingSink sink(/*see_all=*/true);
  Context h = Make(&sink);
  BDT_DOC_Imaging(h.get(), 0);
  DrawPage(h.get());
  std::vector<std::string> want = {"DOC_Imaging(0)"};
  want.insert(want.end(), kPageTexts.begin(), kPageTexts.end());
  EXPECT_EQ(sink.Texts(), want);
  // The mark is checked on each call, the one that switched drawing off included.
  for (std::size_t i = 0; i < sink.calls().size(); ++i) {
    EXPECT_FALSE(sink.calls()[i].imaging) << sink.calls()[i].text;
  }
}

// The answer comes from the context's program and not from the sink, so a filter is still told 0
// at a page end that the sink never sees.
TEST(Context, PageEndAnswersWhileDrawingIsOff) {
  RecordingSink sink;
  Context h = Make(&sink);
  SetPageEndAnswers(h.get(), {0}, 1);
  BDT_DOC_Imaging(h.get(), 0);
  EXPECT_EQ(BDT_PAG_End(h.get()), 0);
  EXPECT_EQ(sink.CountOf("PAG_End"), 0u);
}

TEST(Context, EveryDrawingCallReachesTheSinkAsItsText) {
  RecordingSink sink;
  Context h = Make(&sink);
  DrawPage(h.get());
  BDT_DOC_End(h.get());
  BDT_PTX_SVI(h.get(), 0);
  BDT_PTX_SIA(h.get(), -3);
  BDT_PTX_SetTextColor(h.get(), 0);
  BDT_PTX_SetTextOrientation(h.get(), 0, 45);
  BDT_PTX_WriteHilited(h.get(), u"ab", 2, 0);
  // A negative advance must keep its sign on the way to the sink.
  BDT_PPS_RMB(h.get(), -120);
  std::vector<std::string> want = kPageTexts;
  for (const char* t :
       {"DOC_End()", "PTX_SVI(0)", "PTX_SIA(-3)", "PTX_SetTextColor(0)",
        "PTX_SetTextOrientation(0,45)", "PTX_WriteHilited(\"ab\")", "PPS_RMB(-120)"}) {
    want.push_back(t);
  }
  EXPECT_EQ(sink.Texts(), want);
}

TEST(Context, WithoutASinkCallsSucceedAndDrawNothing) {
  Context h = Make(nullptr);
  EXPECT_EQ(BDT_PAG_Begin(h.get(), 0), 1);
  EXPECT_EQ(BDT_PTX_Write(h.get(), u"A", 1, 0), 1);
  RecordingSink sink;
  // Runs are not kept for a later sink as fonts are: "A" is gone, and "B" is the first thing
  // recorded.
  SetSink(h.get(), &sink);
  BDT_PTX_Write(h.get(), u"B", 1, 0);
  EXPECT_EQ(sink.Texts(), std::vector<std::string>{"PTX_Write(\"B\")"});
}

TEST(Context, NullContextAndNullRunAreRefused) {
  EXPECT_EQ(BDT_PAG_Begin(nullptr, 0), 0);
  EXPECT_EQ(BDT_PAG_End(nullptr), 0);
  EXPECT_EQ(BDT_PTX_Write(nullptr, u"A", 1, 0), 0);
  // A null context still gets a usable value from the two queries, 1 for the country and no
  // carriage control, where the drawing calls answer 0.
  EXPECT_EQ(BDT_GetCountryCode(nullptr), 1);
  EXPECT_EQ(BDT_GetCarriageControl(nullptr), kBdtCarriageNone);
  RecordingSink sink;
  Context h = Make(&sink);
  // A null run with a length of 3 is refused before the sink hears of it.
  EXPECT_EQ(BDT_PTX_Write(h.get(), nullptr, 3, 0), 0);
  EXPECT_EQ(sink.calls().size(), 0u);
}

// A second binding under the same local id replaces the whole entry: face, code page, font id and
// size are all those of the later call.
TEST(Context, FontBindingsAreKeptAndReplaced) {
  RecordingSink sink;
  Context h = Make(&sink);
  ASSERT_EQ(BDT_FNT_MapObj(h.get(), u"Courier", 1252, 0, 3, 416, 0, 0, 120, 0, 0, 0), 1);
  ASSERT_EQ(BDT_FNT_MapObj(h.get(), u"Mincho", 932, 0, 3, 53248, 0, 0, 100, 0, 0, 0), 1);
  const FontBinding* f = BoundFont(h.get(), 3);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->face, u"Mincho");
  EXPECT_EQ(f->code_page, 932);
  EXPECT_EQ(f->font_id, 53248);
  EXPECT_EQ(f->size, 100u);
  EXPECT_EQ(BoundFont(h.get(), 4), nullptr);
  // Local id 8 is refused with 0 and leaves nothing bound under it.
  EXPECT_EQ(BDT_FNT_MapObj(h.get(), u"X", 0, 0, 8, 416, 0, 0, 120, 0, 0, 0), 0);
  EXPECT_EQ(BoundFont(h.get(), 8), nullptr);
  EXPECT_EQ(sink.Texts()[0], "FNT_MapObj(\"Courier\",1252,0,3,416,0,0,120,0,0,0)");
}

TEST(Context, CountryCodeComesFromTheSettings) {
  ContextSettings settings;
  settings.country = 81;
  Context h = Make(nullptr, settings);
  EXPECT_EQ(BDT_GetCountryCode(h.get()), 81);
  SetCountryCode(h.get(), 82);
  EXPECT_EQ(BDT_GetCountryCode(h.get()), 82);
}

TEST(Context, CarriageControlComesFromTheSettings) {
  // The temporary context lives to the end of the full expression, so the handle is still valid
  // during the call.
  EXPECT_EQ(BDT_GetCarriageControl(Make(nullptr).get()), kBdtCarriageNone);
  ContextSettings settings;
  settings.carriage_control = kBdtCarriageAsa;
  EXPECT_EQ(BDT_GetCarriageControl(Make(nullptr, settings).get()), kBdtCarriageAsa);
}

// What the byte 0x80 decodes to under code page 0 tells which code page 0
// stood for.
char16_t DecodeHighByteUnderZero(HBdt h) {
  // One byte tells the three code pages of the test apart: 0x80 is U+20AC in 1252, U+0410 in 866
  // and U+00C7 in 437.
  const uint8_t byte = 0x80;
  const uint8_t* in = &byte;
  char16_t out[2] = {0, 0};
  char16_t* cursor = out;
  uint32_t offsets[2];
  // EXPECT and not ASSERT, since an ASSERT can only be used in a function that returns nothing.
  EXPECT_EQ(BDT_PTX_TranslateBytes(h, 0, &cursor, out + 2, &in, &byte + 1, offsets, 0), 0);
  return out[0];
}

// The steps share one context and build on each other, so their order matters: each changes, or
// must leave alone, the code page set by the one before.
TEST(Context, CodePageZeroIsTheDocumentsCodePage) {
  Context h = Make(nullptr);
  EXPECT_EQ(DocumentCodePage(h.get()), 1252);
  EXPECT_EQ(DecodeHighByteUnderZero(h.get()), u'\u20AC') << "the default, 1252";

  SetDefaultCodePage(h.get(), 866);
  EXPECT_EQ(DecodeHighByteUnderZero(h.get()), u'\u0410') << "a new default, 866";

  BDT_FNT_MapObj(h.get(), u"", 437, 0, 1, 416, 0, 0, 120, 0, 0, 0);
  EXPECT_EQ(DocumentCodePage(h.get()), 437);
  EXPECT_EQ(DecodeHighByteUnderZero(h.get()), u'\u00C7') << "after binding a font in 437";

  BDT_FNT_MapObj(h.get(), u"", 0, 0, 2, 416, 0, 0, 120, 0, 0, 0);
  EXPECT_EQ(DocumentCodePage(h.get()), 437) << "a binding in code page 0 keeps it";

  const uint8_t bytes[] = {0xC3, 0xA9};
  const uint8_t* in = bytes;
  char16_t out[4];
  char16_t* cursor = out;
  uint32_t offsets[4];
  ASSERT_EQ(BDT_PTX_TranslateBytes(h.get(), 1208, &cursor, out + 4, &in, bytes + 2, offsets, 0), 0);
  EXPECT_EQ(out[0], u'\u00E9');
  EXPECT_EQ(DocumentCodePage(h.get()), 1208) << "after a translation in 1208";
  in = bytes;
  // The call moves both pointers forward, so they are set back before the same bytes are
  // translated again.
  cursor = out;
  ASSERT_EQ(BDT_PTX_TranslateBytes(h.get(), 0, &cursor, out + 4, &in, bytes + 2, offsets, 0), 0);
  // The length matters as well: in UTF-8 the two bytes are one character, while a single-byte code
  // page would give two.
  EXPECT_EQ(std::u16string(out, static_cast<std::size_t>(cursor - out)), u"\u00E9");
}

TEST(Context, TranslationWithoutAContextIsRefused) {
  const uint8_t byte = 'A';
  const uint8_t* in = &byte;
  char16_t out[1];
  char16_t* cursor = out;
  uint32_t offsets[1];
  EXPECT_EQ(BDT_PTX_TranslateBytes(nullptr, 1252, &cursor, out + 1, &in, &byte + 1, offsets, 0), 1);
  // The input pointer must not have moved, as nothing was read.
  EXPECT_EQ(in, &byte);
}

TEST(Context, CountsWhatCouldNotBeDecoded) {
  const struct {
    const char* name;
    uint16_t code_page;
    // The literals are split where a letter such as b would be read as part of the hex escape
    // before it. Those holding zero bytes give their length, or they would end at the first one.
    std::string bytes;
    // U+FFFD spelled out in the input counts 0, since it was decoded correctly. In the ill-formed
    // UTF-8, 0xFF and the 0xC3 without its second byte count one each. A character cut off by the
    // end of the input counts 0.
    uint64_t undecodable;
  } cases[] = {
      {"a byte without a character", 1252,
       "a\x81"
       "b\x8D",
       2},
      {"every byte a character", 1252, "caf\xE9", 0},
      {"ill-formed UTF-8", 1208,
       "a\xFF\xC3"
       "b",
       2},
      {"U+FFFD written in UTF-8", 1208,
       "a\xEF\xBF\xBD"
       "b",
       0},
      {"U+FFFD written in UTF-16LE", 1202,
       std::string("\xFD\xFF"
                   "a\0",
                   4),
       0},
      {"a lone surrogate in UTF-16BE", 1200,
       std::string("\xD8\x00\x00"
                   "a",
                   4),
       1},
      {"an incomplete character at the end", 1208, "ab\xE5\x90", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each case, so that the count starts at 0.
    Context h = Make(nullptr);
    // More than the longest input needs, which is five bytes, so running out of room never ends a
    // translation early.
    std::u16string out(16, u'\0');
    std::vector<uint32_t> offsets(out.size());
    char16_t* o = out.data();
    const auto* in = reinterpret_cast<const uint8_t*>(c.bytes.data());
    ASSERT_EQ(BDT_PTX_TranslateBytes(h.get(), c.code_page, &o, out.data() + out.size(), &in,
                                     in + c.bytes.size(), offsets.data(), 0),
              0);
    EXPECT_EQ(UndecodableCount(h.get()), c.undecodable);
  }
}

}  // namespace
}  // namespace kxv::bdt

// Drives a rendering context the way the filter does, for the tests of
// the output sinks: the seven font bindings, page brackets, the start
// position, the text defaults, font selection, runs and line moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/page_sink.h"
#include "host/kxvbdt.h"
#include "host/local_fonts.h"

namespace kxv::test {

struct PageLayout {
  uint32_t top = 720;  // twips
  uint32_t left = 720;
  int32_t spacing = 240;  // line advance
};

// In the text of DrawPage, STX (U+0002) starts a highlighted run and ETX
// (U+0003) ends it; a line feed moves to the next line.
constexpr char16_t kHitStart = 0x02;
constexpr char16_t kHitEnd = 0x03;

class OutputDriver {
 public:
  explicit OutputDriver(bdt::PageSink* sink) : h_(bdt::CreateContext(sink)) {}
  ~OutputDriver() { bdt::DestroyContext(h_); }
  OutputDriver(const OutputDriver&) = delete;
  OutputDriver& operator=(const OutputDriver&) = delete;

  HBdt h() const { return h_; }

  // Binds ids 1 to 7 as the filter does: the sizes of the local font
  // table, ten times `point_size` for id 7.
  void BindFonts(uint16_t font_id = 416, std::u16string face = u"", uint16_t point_size = 10,
                 uint16_t code_page = 1252) {
    face.push_back(0);
    for (const kxv::LocalFont& font : kxv::kLocalFonts) {
      BDT_FNT_MapObj(h_, face.c_str(), code_page, 0, font.id, font_id, 0, 0,
                     kxv::BoundSize(font, point_size), 0, 0, 0);
    }
  }

  // One page: begun, positioned, the text defaults, `local_id` selected,
  // then `text` line by line.
  void DrawPage(std::u16string_view text, uint16_t local_id = 5, const PageLayout& layout = {}) {
    BDT_PAG_Begin(h_, 0);
    BDT_PPS_SetPos(h_, layout.top, layout.left);
    BDT_PTX_SVI(h_, 0);
    BDT_PTX_SIA(h_, 0);
    BDT_PTX_SetTextColor(h_, 0);
    BDT_PTX_SetTextOrientation(h_, 0, 45);
    BDT_FNT_SCFL(h_, local_id);
    std::u16string run;
    bool hit = false;
    auto flush = [&] {
      if (run.empty()) return;
      const auto n = static_cast<uint16_t>(run.size());
      if (hit) {
        BDT_PTX_WriteHilited(h_, run.data(), n, 0);
      } else {
        BDT_PTX_Write(h_, run.data(), n, 0);
      }
      run.clear();
    };
    for (char16_t c : text) {
      if (c == u'\n') {
        flush();
        BDT_PPS_AMI(h_, layout.left);
        BDT_PPS_RMB(h_, layout.spacing);
      } else if (c == kHitStart || c == kHitEnd) {
        flush();
        hit = c == kHitStart;
      } else {
        run.push_back(c);
      }
    }
    flush();
    BDT_PAG_End(h_);
  }

  // One page as DrawPage draws it, but a tab, a backspace and a carriage
  // return in `text` stand for the moves the filter makes for them, and
  // in a run the units BS (U+0001) and US (U+001F) begin a run struck
  // over itself and one struck over an underscore, ETX ends it.
  void DrawPageWithMoves(std::u16string_view text, uint16_t local_id = 5,
                         const PageLayout& layout = {}) {
    BDT_PAG_Begin(h_, 0);
    BDT_PPS_SetPos(h_, layout.top, layout.left);
    BDT_FNT_SCFL(h_, local_id);
    std::u16string run;
    uint32_t style = 0;
    const auto flush = [&] {
      const auto n = static_cast<uint16_t>(run.size());
      if (n != 0 && style != 0) BDT_PTX_WriteStruck(h_, run.data(), n, style, 0);
      if (n != 0 && style == 0) BDT_PTX_Write(h_, run.data(), n, 0);
      run.clear();
    };
    for (char16_t c : text) {
      switch (c) {
        case 0x01:
          flush();
          style = kBdtStruckEmphasised;
          break;
        case 0x1F:
          flush();
          style = kBdtStruckUnderlined;
          break;
        case kHitEnd:
          flush();
          style = 0;
          break;
        case u'\t':
          flush();
          BDT_PPS_Tab(h_, layout.left);
          break;
        case u'\b':
          flush();
          BDT_PPS_BackCell(h_, layout.left);
          break;
        case u'\r':
          flush();
          BDT_PPS_AMI(h_, layout.left);
          break;
        case u'\n':
          flush();
          BDT_PPS_AMI(h_, layout.left);
          BDT_PPS_RMB(h_, layout.spacing);
          break;
        default:
          run.push_back(c);
      }
    }
    flush();
    BDT_PAG_End(h_);
  }

  void DrawDocument(const std::vector<std::u16string>& pages, uint16_t local_id = 5,
                    const PageLayout& layout = {}) {
    BDT_DOC_Begin(h_);
    for (const auto& p : pages) DrawPage(p, local_id, layout);
    BDT_DOC_End(h_);
  }

 private:
  HBdt h_;
};

}  // namespace kxv::test

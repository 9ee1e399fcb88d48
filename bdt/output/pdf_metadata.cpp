/*
 * Builds, as strings held in memory, the CMap programs and the XMP packet that go into a PDF
 * beside its page content. The two CMap builders share one shape: a fixed PostScript prologue, one
 * codespace range, the mappings in counted sections, and a fixed epilogue. Nothing is kept between
 * calls, so each result depends on its arguments alone.
 */
#include "bdt/output/pdf_metadata.h"

#include <algorithm>
#include <cstdio>

#include "bdt/output/pdf_syntax.h"

namespace kxv::bdt {

namespace {

// Text as XML character data: markup escaped, control characters that
// XML cannot hold left out.
std::string XmlText(std::string_view s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '<':
        out.append("&lt;");
        break;
      case '>':
        out.append("&gt;");
        break;
      case '&':
        out.append("&amp;");
        break;
      default:
        // The cast keeps the bytes of multi-byte UTF-8, negative where char is signed, from being
        // dropped as controls. Line breaks are left out too. Quotes pass unescaped, so the result
        // suits element content, not attribute values.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out.push_back(c);
    }
  }
  return out;
}

}  // namespace

namespace {

// A code of `bytes` bytes as a CMap writes it: <41>, <0041>.
void AppendCode(std::string& out, uint32_t code, int bytes) {
  // Room for the longest form, <FFFF>, and its terminating null. The widths in the format are
  // minimums, so a code passed with one byte must be below 0x100 to stay at two digits.
  char text[8];
  std::snprintf(text, sizeof text, bytes == 1 ? "<%02X>" : "<%04X>", code);
  out.append(text);
}

}  // namespace

std::string ToUnicodeCMap(const std::vector<std::pair<uint16_t, std::string>>& entries,
                          int code_bytes) {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n";
  cmap.append(code_bytes == 1 ? "<00><FF>" : "<0000><FFFF>");
  cmap.append("\nendcodespacerange\n");
  // A CMap holds at most 100 entries a section.
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t end = std::min(entries.size(), i + 100);
    // The count stands before its section, so the end is worked out first: 250 entries give
    // sections of 100, 100 and 50. No entries give no section.
    AppendInt(cmap, static_cast<int64_t>(end - i));
    cmap.append(" beginbfchar\n");
    for (std::size_t k = i; k < end; ++k) {
      AppendCode(cmap, entries[k].first, code_bytes);
      cmap.push_back('<');
      AppendUtf16Hex(cmap, entries[k].second);
      cmap.append(">\n");
    }
    cmap.append("endbfchar\n");
  }
  cmap.append("endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
  return cmap;
}

std::string OneByteCMap(std::string_view name,
                        const std::vector<std::pair<uint8_t, uint16_t>>& cids) {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>def\n"
      "/CMapName/";
  // Written unescaped after the slash, so it must already be a valid PostScript name.
  cmap.append(name);
  cmap.append(
      " def\n/CMapType 1 def\n"
      "1 begincodespacerange\n<00><FF>\nendcodespacerange\n");
  // Codes that follow each other and show CIDs that do too are one range.
  struct Range {
    uint8_t first, last;
    uint16_t cid;
  };
  std::vector<Range> ranges;
  for (const auto& [code, cid] : cids) {
    if (!ranges.empty()) {
      Range& r = ranges.back();
      // Codes 41, 42, 43 (hex) with CIDs 34, 35, 36 become one range from CID 34: at 43 the test
      // is 34 + (42 - 41) + 1 = 36. A code out of order or repeated starts a new range. The sums
      // are of type int, so a last code of FF does not wrap to 0.
      if (code == r.last + 1 && cid == r.cid + (r.last - r.first) + 1) {
        r.last = code;
        continue;
      }
    }
    ranges.push_back({code, code, cid});
  }
  // The limit of 100 counts ranges here, not codes.
  for (std::size_t i = 0; i < ranges.size(); i += 100) {
    const std::size_t end = std::min(ranges.size(), i + 100);
    AppendInt(cmap, static_cast<int64_t>(end - i));
    cmap.append(" begincidrange\n");
    for (std::size_t k = i; k < end; ++k) {
      AppendCode(cmap, ranges[k].first, 1);
      AppendCode(cmap, ranges[k].last, 1);
      cmap.push_back(' ');
      AppendInt(cmap, ranges[k].cid);
      cmap.push_back('\n');
    }
    cmap.append("endcidrange\n");
  }
  cmap.append("endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
  return cmap;
}

std::string XmpPacket(std::string_view title, std::string_view maker, std::string_view iso_date) {
  // Goes into the XML unescaped, unlike the title and maker, so it must hold no markup. One date
  // serves for creation, modification and metadata.
  const std::string date(iso_date);
  const std::string by = XmlText(maker);
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
         "<dc:format>application/pdf</dc:format>\n"
         "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
         XmlText(title) +
         "</rdf:li></rdf:Alt></dc:title>\n"
         "<xmp:CreatorTool>" +
         by +
         "</xmp:CreatorTool>\n"
         "<xmp:CreateDate>" +
         date +
         "</xmp:CreateDate>\n"
         "<xmp:ModifyDate>" +
         date +
         "</xmp:ModifyDate>\n"
         "<xmp:MetadataDate>" +
         date +
         "</xmp:MetadataDate>\n"
         "<pdf:Producer>" +
         by +
         "</pdf:Producer>\n"
         "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

}  // namespace kxv::bdt

/*
 * Produces two text streams of a PDF as strings, each from its arguments alone and with no shared
 * state. ToUnicodeCMap lists glyph codes with their text, so that copying and searching find
 * characters. XmpPacket fills a fixed XML template with the title, program and date.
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
        // The cast lets bytes of 0x80 and above through, so UTF-8 sequences stay whole; as signed
        // chars they would be negative and dropped. Tab is the one character below 0x20 that is
        // kept.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string ToUnicodeCMap(const std::vector<std::pair<uint16_t, std::string>>& entries) {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  // A CMap holds at most 100 entries a section.
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t end = std::min(entries.size(), i + 100);
    // The number before beginbfchar must equal the lines that follow, so the last section states
    // its true size.
    AppendInt(cmap, static_cast<int64_t>(end - i));
    cmap.append(" beginbfchar\n");
    for (std::size_t k = i; k < end; ++k) {
      char code[8];
      // Four hex digits match the two-byte codespace declared above. The result takes six
      // characters and a terminator, which fits the buffer of eight.
      std::snprintf(code, sizeof code, "<%04X>", entries[k].first);
      cmap.append(code);
      cmap.push_back('<');
      AppendUtf16Hex(cmap, entries[k].second);
      cmap.append(">\n");
    }
    cmap.append("endbfchar\n");
  }
  cmap.append("endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
  return cmap;
}

std::string XmpPacket(std::string_view title, std::string_view maker, std::string_view iso_date) {
  // A string_view cannot be joined to a string with +, hence the copy. The date goes in as given,
  // without XmlText, so it must hold no markup.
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

/*
 * Holds one constant table of code pages and hands out pointers into it, either to a single entry
 * found by its number or to the whole array with its length. Nothing is decoded or opened here: an
 * entry only says which family of decoder applies, which converter name to build it from and which
 * name to answer with. The table is fixed at compile time and never written, so both functions can
 * be called from several threads without a lock and in any order.
 */
#include "bdt/text/code_page_table.h"

#include <algorithm>
#include <iterator>

#include "host/code_pages.h"

namespace kxv::bdt {

namespace {

using F = CodePageFamily;

// Ascending by number; FindCodePage searches it by halves. Stateful
// encodings (ISO-2022, UTF-7) are absent on purpose: a page or a search hit
// restarts decoding at any character, which a shift state does not allow.
constexpr CodePageInfo kTable[] = {
    {37, F::kEbcdic, "ibm-37_P100-1995", "IBM037", false},
    {273, F::kEbcdic, "ibm-273_P100-1995", "IBM273", false},
    {277, F::kEbcdic, "ibm-277_P100-1995", "IBM277", false},
    {278, F::kEbcdic, "ibm-278_P100-1995", "IBM278", false},
    {280, F::kEbcdic, "ibm-280_P100-1995", "IBM280", false},
    {284, F::kEbcdic, "ibm-284_P100-1995", "IBM284", false},
    {285, F::kEbcdic, "ibm-285_P100-1995", "IBM285", false},
    {297, F::kEbcdic, "ibm-297_P100-1995", "IBM297", false},
    {437, F::kSingleByte, "ibm-437", "IBM437", false},
    {500, F::kEbcdic, "ibm-500_P100-1995", "IBM500", false},
    {720, F::kSingleByte, "ibm-720", "DOS-720", false},
    {737, F::kSingleByte, "ibm-737", "IBM737", false},
    {775, F::kSingleByte, "ibm-775", "IBM775", false},
    {850, F::kSingleByte, "ibm-850", "IBM850", false},
    {852, F::kSingleByte, "ibm-852", "IBM852", false},
    {855, F::kSingleByte, "ibm-855", "IBM855", false},
    {857, F::kSingleByte, "ibm-857", "IBM857", false},
    {858, F::kSingleByte, "ibm-858", "IBM00858", false},
    {860, F::kSingleByte, "ibm-860", "IBM860", false},
    {861, F::kSingleByte, "ibm-861", "IBM861", false},
    {862, F::kSingleByte, "ibm-862", "IBM862", false},
    {863, F::kSingleByte, "ibm-863", "IBM863", false},
    {864, F::kSingleByte, "ibm-864", "IBM864", false},
    {865, F::kSingleByte, "ibm-865", "IBM865", false},
    {866, F::kSingleByte, "ibm-866", "IBM866", false},
    {869, F::kSingleByte, "ibm-869", "IBM869", false},
    {871, F::kEbcdic, "ibm-871_P100-1995", "IBM871", false},
    {874, F::kSingleByte, "windows-874", "windows-874", true},
    {875, F::kEbcdic, "ibm-875_P100-1995", "IBM875", false},
    {932, F::kMultiByte, "windows-31j", "Shift_JIS", true},
    {936, F::kMultiByte, "windows-936", "GBK", true},
    {949, F::kMultiByte, "windows-949", "windows-949", true},
    {950, F::kMultiByte, "windows-950", "Big5", true},
    {1047, F::kEbcdic, "ibm-1047_P100-1995", "IBM1047", false},
    {1140, F::kEbcdic, "ibm-1140_P100-1997", "IBM01140", false},
    {1141, F::kEbcdic, "ibm-1141_P100-1997", "IBM01141", false},
    {1142, F::kEbcdic, "ibm-1142_P100-1997", "IBM01142", false},
    {1143, F::kEbcdic, "ibm-1143_P100-1997", "IBM01143", false},
    {1144, F::kEbcdic, "ibm-1144_P100-1997", "IBM01144", false},
    {1145, F::kEbcdic, "ibm-1145_P100-1997", "IBM01145", false},
    {1146, F::kEbcdic, "ibm-1146_P100-1997", "IBM01146", false},
    {1147, F::kEbcdic, "ibm-1147_P100-1997", "IBM01147", false},
    {1148, F::kEbcdic, "ibm-1148_P100-1997", "IBM01148", false},
    {1149, F::kEbcdic, "ibm-1149_P100-1997", "IBM01149", false},
    {kCodePageUtf16Be, F::kUtf16Be, nullptr, "UTF-16BE", false},
    {kCodePageUtf16Le, F::kUtf16Le, nullptr, "UTF-16LE", false},
    {kCodePageUtf8, F::kUtf8, nullptr, "UTF-8", false},
    {1250, F::kSingleByte, "windows-1250", "windows-1250", true},
    {1251, F::kSingleByte, "windows-1251", "windows-1251", true},
    {1252, F::kSingleByte, "windows-1252", "windows-1252", true},
    {1253, F::kSingleByte, "windows-1253", "windows-1253", true},
    {1254, F::kSingleByte, "windows-1254", "windows-1254", true},
    {1255, F::kSingleByte, "windows-1255", "windows-1255", true},
    {1256, F::kSingleByte, "windows-1256", "windows-1256", true},
    {1257, F::kSingleByte, "windows-1257", "windows-1257", true},
    {1258, F::kSingleByte, "windows-1258", "windows-1258", true},
    {10000, F::kSingleByte, "macintosh", "macintosh", false},
    {10006, F::kSingleByte, "x-mac-greek", "x-mac-greek", false},
    {10007, F::kSingleByte, "x-mac-cyrillic", "x-mac-cyrillic", false},
    {10029, F::kSingleByte, "x-mac-centraleurroman", "x-mac-ce", false},
    {10081, F::kSingleByte, "x-mac-turkish", "x-mac-turkish", false},
    {20127, F::kSingleByte, "US-ASCII", "US-ASCII", false},
    {20866, F::kSingleByte, "KOI8-R", "KOI8-R", false},
    {20932, F::kMultiByte, "EUC-JP", "EUC-JP", false},
    {21866, F::kSingleByte, "KOI8-U", "KOI8-U", false},
    {28591, F::kSingleByte, "ISO-8859-1", "ISO-8859-1", false},
    {28592, F::kSingleByte, "ISO-8859-2", "ISO-8859-2", false},
    {28593, F::kSingleByte, "ISO-8859-3", "ISO-8859-3", false},
    {28594, F::kSingleByte, "ISO-8859-4", "ISO-8859-4", false},
    {28595, F::kSingleByte, "ISO-8859-5", "ISO-8859-5", false},
    {28596, F::kSingleByte, "ISO-8859-6", "ISO-8859-6", false},
    {28597, F::kSingleByte, "ISO-8859-7", "ISO-8859-7", false},
    {28598, F::kSingleByte, "ISO-8859-8", "ISO-8859-8", false},
    {28599, F::kSingleByte, "ISO-8859-9", "ISO-8859-9", false},
    {28600, F::kSingleByte, "ISO-8859-10", "ISO-8859-10", false},
    {28601, F::kSingleByte, "ISO-8859-11", "ISO-8859-11", false},
    {28603, F::kSingleByte, "ISO-8859-13", "ISO-8859-13", false},
    {28604, F::kSingleByte, "ISO-8859-14", "ISO-8859-14", false},
    {28605, F::kSingleByte, "ISO-8859-15", "ISO-8859-15", false},
    {51932, F::kMultiByte, "EUC-JP", "EUC-JP", false},
    {51936, F::kMultiByte, "EUC-CN", "EUC-CN", false},
    {51949, F::kMultiByte, "EUC-KR", "EUC-KR", false},
    {54936, F::kMultiByte, "GB18030", "GB18030", false},
    {65001, F::kUtf8, nullptr, "UTF-8", false},
};

}  // namespace

// A binary search over kTable, which works only while the entries stay ascending by number: a new
// row put in the wrong place can make itself or its neighbours unfindable, with no error from the
// compiler. The rows that use named constants are bound by this too, so their values must rise and
// lie between 1149 and 1250. The pointer goes into static storage, so it stays valid until the
// program ends and must not be freed; repeated calls for one number give the same pointer.
const CodePageInfo* FindCodePage(uint16_t number) {
  // Finds the first entry whose number is not less than the one asked for, which need not be an
  // equal one: 28602 has no row, so the search lands on 28603.
  const auto* it = std::lower_bound(std::begin(kTable), std::end(kTable), number,
                                    [](const CodePageInfo& e, uint16_t n) { return e.number < n; });
  // The end test has to come first, since a number above the last row, such as 65535, leaves
  // nothing to dereference. The equality test then turns a near miss into null: 28602 against
  // 28603, or 0 against 37.
  return it != std::end(kTable) && it->number == number ? it : nullptr;
}

// Gives the array and its length together, for a caller that walks all the entries. `count` is
// written without a check, so it must not be null.
const CodePageInfo* CodePageTable(std::size_t* count) {
  *count = std::size(kTable);
  // The array decays to a pointer to its first entry, the same objects FindCodePage points into,
  // so pointers from the two functions can be compared. Different numbers may share a converter,
  // as 20932 and 51932 do with EUC-JP, yet they remain separate entries.
  return kTable;
}

}  // namespace kxv::bdt

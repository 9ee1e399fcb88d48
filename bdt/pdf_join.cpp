/*
 * Joins finished PDF files into one by copying their objects under new numbers and writing a fresh
 * page tree, catalog and cross-reference table. JoinPdfParts opens the output and turns exceptions
 * into messages; Join drives the work. For each input in turn a Part reads its table (Open), fixes
 * the new numbers (Plan) and then copies (CopyObjects), in that order, since each step uses what
 * the one before stored. A shared vector of offsets, indexed by new object number, is filled as
 * bytes go through Writer, and WriteTail prints it as the new table once everything else is out.
 */
#include "bdt/pdf_join.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string_view>

#include "bdt/output_file.h"
#include "bdt/pdf_lexer.h"

namespace kxv::bdt {

namespace {

using Kind = PdfToken::Kind;

// The page tree root of the joined file; the parts' objects follow.
constexpr uint32_t kPagesRoot = 1;
constexpr uint32_t kCatalog = 2;
// Taken only when the first part has an information dictionary; otherwise number 3 goes to the
// first copied object.
constexpr uint32_t kInfo = 3;
// The end of a file, where startxref is looked for.
constexpr std::size_t kTailBytes = 1024;
// More objects than a part of any real document holds; a bound keeps a
// damaged /Size from asking for absurd memory.
constexpr int64_t kMaxObjects = 50'000'000;
// Bounds the recursion of Walk, so that a deeply nested tree ends in a message and not in an
// exhausted stack.
constexpr int kMaxTreeDepth = 64;

// An offset of 0 means that no place in the file is known; JoinPdfParts then leaves "near byte"
// out of the message.
[[noreturn]] void Fail(const std::string& what, uint64_t offset) {
  throw PdfSyntaxError(what, offset);
}

// The output, with the offset that the cross-reference table needs.
class Writer {
 public:
  bool Open(const std::string& path) { return file_.Open(path); }
  // All output has to pass through here, or offset_ and with it every later table entry would be
  // wrong. Put reports no write failure; JoinPdfParts learns of one from Close().
  void Put(std::string_view text) {
    file_.Write(text.data(), text.size());
    offset_ += text.size();
  }
  uint64_t offset() const { return offset_; }
  bool Close() { return file_.Close(); }
  const std::string& error() const { return file_.error(); }

 private:
  OutputFile file_;
  uint64_t offset_ = 0;
};

// One part while it is copied: its objects' offsets by number and what
// each becomes in the joined file.
class Part {
 public:
  // The lexer reads from source_, so source_ must stay declared before lexer_: members are built
  // in the order of their declaration.
  explicit Part(const std::string& path) : source_(path), lexer_(source_) {}

  // Reads the cross-reference table and the trailer.
  void Open() { ReadTable(FindTable()); }

  // Null when the trailer names no information or the object it names is not a dictionary.
  const PdfValue* info() const { return info_.type == PdfValue::Type::kDict ? &info_ : nullptr; }

  // Finds the pages in tree order and numbers the objects that will be
  // copied from `first` on; answers the next free number. References to
  // the page tree, the catalog and the information go to the joined
  // file's `catalog` and `info` (0: none).
  uint32_t Plan(uint32_t first, uint32_t catalog, uint32_t info) {
    const PdfValue catalog_value = Object(root_).value;
    if (catalog_value.type != PdfValue::Type::kDict) Fail("its catalog is not a dictionary", 0);
    // A dictionary's items alternate key and value, hence the steps of two. The catalog is written
    // anew with nothing but the page tree and the outline, so any other key is refused here and
    // not silently lost.
    for (std::size_t i = 0; i < catalog_value.items.size(); i += 2) {
      const std::string& key = catalog_value.items[i].token.text;
      if (key != "/Type" && key != "/Pages") {
        Fail("its catalog holds " + key + ", which a joined file cannot keep", 0);
      }
    }
    const PdfValue* pages = catalog_value.Find("/Pages");
    if (pages == nullptr || pages->type != PdfValue::Type::kRef) {
      Fail("its catalog names no page tree", 0);
    }
    // Both must be sized and cleared before Walk, which marks tree nodes in renumber_ and pages in
    // seen_page_.
    renumber_.assign(offsets_.size(), 0);
    seen_page_.assign(offsets_.size(), false);
    const int64_t count = Walk(pages->ref_number, 0);
    const PdfValue root_value = Object(pages->ref_number).value;
    const PdfValue* declared = root_value.Find("/Count");
    // Only the root's /Count is compared, against the pages really found; a mismatch means that
    // pages are missing or the tree is damaged.
    if (declared == nullptr || !declared->IsInteger() || declared->token.integer != count) {
      Fail("its page tree's /Count does not match the pages it holds", 0);
    }
    // Runs after Walk, because Copied tells tree nodes by the mark Walk left. With `first` 4 and
    // objects 1 to 5 in use, of which 1 is the catalog and 2 a tree node, objects 3, 4 and 5
    // become 4, 5 and 6, and 7 is returned.
    for (uint32_t n = 1; n < offsets_.size(); ++n) {
      if (Copied(n)) renumber_[n] = first++;
    }
    // Neither object is copied, yet references to them must lead somewhere: they go to the joined
    // file's own. When `info` is 0, a reference to this part's information makes Renumbered fail.
    renumber_[root_] = catalog;
    if (info_number_ != 0) renumber_[info_number_] = info;
    return first;
  }

  // The joined file's numbers of the pages, in order.
  std::vector<uint32_t> PageNumbers() const {
    std::vector<uint32_t> out;
    out.reserve(pages_.size());
    // Valid only after Plan, which collects pages_ and gives each page its new number.
    for (uint32_t p : pages_) out.push_back(renumber_[p]);
    return out;
  }

  // Copies every object that keeps a number of its own, recording where
  // each starts in `offsets` (indexed by the new number).
  void CopyObjects(Writer& out, std::vector<uint64_t>& offsets) {
    for (uint32_t n = 1; n < offsets_.size(); ++n) {
      if (!Copied(n)) continue;
      const uint32_t to = renumber_[n];
      ParsedObject object = Object(n);
      std::string text = std::to_string(to) + " 0 obj";
      // Rewrites each reference inside the value, including a /Parent that named a tree node and
      // now names the new root.
      WritePdfValue(object.value, [this](uint32_t old) { return Renumbered(old); }, text);
      // Taken just before the object's first byte is put; taken later, it would point past the
      // object's number.
      offsets[to] = out.offset();
      if (!object.stream) {
        text += "\nendobj\n";
        out.Put(text);
        continue;
      }
      text += "\nstream\n";
      out.Put(text);
      // The data goes over byte for byte, so /Length stays true. When /Length is a reference, it
      // has been renumbered above and the object it names is copied like the others.
      source_.Copy(object.data_start, object.data_length,
                   [&out](std::string_view bytes) { out.Put(bytes); });
      out.Put("\nendstream\nendobj\n");
    }
  }

  // Writes the document information as read, renumbered.
  void WriteInfo(std::string& text) const {
    WritePdfValue(info_, [this](uint32_t old) { return Renumbered(old); }, text);
  }

 private:
  struct ParsedObject {
    PdfValue value;
    bool stream = false;
    uint64_t data_start = 0;
    uint64_t data_length = 0;
  };

  // Whether object `n` keeps a number of its own in the joined file.
  bool Copied(uint32_t n) const {
    // Tests for kPagesRoot and not for zero, so that Plan can call it before the numbers are given
    // out. The test is unambiguous because copied objects are numbered from 3 or higher.
    return offsets_[n] != 0 && renumber_[n] != kPagesRoot && n != root_ && n != info_number_;
  }

  uint32_t Renumbered(uint32_t old) const {
    // Zero covers numbers that the table leaves free or does not list. Writing 0 into the copy
    // would yield a dangling reference, so the join stops instead.
    if (old >= renumber_.size() || renumber_[old] == 0) {
      Fail("an object refers to object " + std::to_string(old) + ", which the file does not hold",
           0);
    }
    return renumber_[old];
  }

  uint64_t FindTable() {
    const uint64_t size = source_.size();
    // In a file of 5000 bytes the tail begins at 3976. If "startxref" is found at 1000 in the
    // tail, it stands at 4976 in the file, and its number is read from 4985, past the nine
    // letters.
    const uint64_t from = size > kTailBytes ? size - kTailBytes : 0;
    const std::string tail = source_.ReadAt(from, kTailBytes);
    // The last occurrence counts, and %%EOF must come after it; a file cut short fails here.
    const std::size_t at = tail.rfind("startxref");
    if (at == std::string::npos || tail.find("%%EOF", at) == std::string::npos) {
      Fail("it has no startxref and %%EOF at its end: the file is incomplete", size);
    }
    lexer_.Seek(from + at + 9);
    const PdfToken offset = lexer_.Next();
    if (offset.kind != Kind::kInteger || offset.integer < 0 ||
        static_cast<uint64_t>(offset.integer) >= size) {
      Fail("its startxref gives no offset inside the file", from + at);
    }
    return static_cast<uint64_t>(offset.integer);
  }

  void ReadTable(uint64_t at) {
    lexer_.Seek(at);
    const PdfToken head = lexer_.Next();
    // A cross-reference stream is an ordinary object and so begins with its number, as in "12 0
    // obj", where a table begins with "xref".
    if (head.kind == Kind::kInteger) {
      Fail("it keeps its cross-references in a stream, which the joiner does not read", at);
    }
    if (head.kind != Kind::kKeyword || head.text != "xref") {
      Fail("there is no cross-reference table where startxref points", at);
    }
    // Held aside because /Size, which sets the length of offsets_, comes only with the trailer
    // after the table.
    std::vector<std::pair<int64_t, uint64_t>> entries;  // number, offset
    while (lexer_.Peek().kind == Kind::kInteger) {
      const PdfToken first = lexer_.Next();
      const PdfToken count = lexer_.Next();
      if (count.kind != Kind::kInteger || first.integer < 0 || count.integer < 0 ||
          first.integer + count.integer > kMaxObjects) {
        Fail("a cross-reference section has no sound range", first.start);
      }
      // A section "5 3" is followed by entries for objects 5, 6 and 7; each entry is three tokens.
      for (int64_t i = 0; i < count.integer; ++i) {
        const PdfToken offset = lexer_.Next();
        const PdfToken generation = lexer_.Next();
        const PdfToken type = lexer_.Next();
        if (offset.kind != Kind::kInteger || generation.kind != Kind::kInteger ||
            type.kind != Kind::kKeyword || (type.text != "n" && type.text != "f")) {
          Fail("a cross-reference entry is damaged", offset.start);
        }
        // Free entries and object 0 are left out, and an offset of 0 is refused below, so a 0 in
        // offsets_ can mean "not in use".
        if (type.text == "n" && first.integer + i != 0) {
          if (offset.integer <= 0 || static_cast<uint64_t>(offset.integer) >= source_.size()) {
            Fail("the table places object " + std::to_string(first.integer + i) +
                     " outside the file",
                 offset.start);
          }
          entries.emplace_back(first.integer + i, static_cast<uint64_t>(offset.integer));
        }
      }
    }
    const PdfToken trailer = lexer_.Next();
    if (trailer.kind != Kind::kKeyword || trailer.text != "trailer") {
      Fail("its cross-reference table is not followed by a trailer", trailer.start);
    }
    const PdfValue dict = ParsePdfValue(lexer_);
    if (dict.type != PdfValue::Type::kDict) Fail("its trailer is not a dictionary", trailer.start);
    // /Prev points to an older table that holds further objects; reading this one alone would lose
    // them.
    if (dict.Find("/Prev") != nullptr) Fail("it has been updated in place (/Prev)", trailer.start);
    if (dict.Find("/Encrypt") != nullptr) Fail("it is encrypted", trailer.start);
    const PdfValue* size = dict.Find("/Size");
    const PdfValue* root = dict.Find("/Root");
    if (size == nullptr || !size->IsInteger() || size->token.integer <= 0 ||
        size->token.integer > kMaxObjects) {
      Fail("its trailer gives no sound /Size", trailer.start);
    }
    if (root == nullptr || root->type != PdfValue::Type::kRef) {
      Fail("its trailer names no catalog (/Root)", trailer.start);
    }
    offsets_.assign(static_cast<std::size_t>(size->token.integer), 0);
    for (const auto& [number, offset] : entries) {
      if (number >= size->token.integer) {
        Fail("the table lists object " + std::to_string(number) + " beyond /Size", at);
      }
      // If the table lists a number twice, the later entry wins.
      offsets_[static_cast<std::size_t>(number)] = offset;
    }
    root_ = root->ref_number;
    // Establishes what Plan relies on when it reads the catalog: root_ is in range and has an
    // offset.
    if (root_ >= offsets_.size() || offsets_[root_] == 0) Fail("its catalog is not in the table", at);
    if (const PdfValue* info = dict.Find("/Info"); info != nullptr) {
      if (info->type != PdfValue::Type::kRef || info->ref_number >= offsets_.size() ||
          offsets_[info->ref_number] == 0) {
        Fail("its document information is not in the table", at);
      }
      info_number_ = info->ref_number;
      // Object uses offsets_, so this has to follow the loop that fills it. It also moves the
      // lexer away from the trailer, which is fully parsed by now.
      info_ = Object(info_number_).value;
    }
  }

  // Collects the pages under the node `number`; answers their count.
  int64_t Walk(uint32_t number, int depth) {
    // The root is at depth 0, so levels 0 to 64 are accepted.
    if (depth > kMaxTreeDepth) Fail("its page tree is nested too deeply", 0);
    if (number >= offsets_.size() || offsets_[number] == 0) {
      Fail("its page tree names object " + std::to_string(number) + ", which it does not hold", 0);
    }
    // During the walk the only nonzero entries are the marks of nodes already visited, so this
    // catches a node listed twice as well as a loop back to an ancestor.
    if (renumber_[number] != 0) Fail("its page tree holds object " + std::to_string(number) + " twice", 0);
    // Kept as a value of its own, since the recursion below moves the shared lexer to other
    // objects.
    const PdfValue node = Object(number).value;
    const PdfValue* type = node.Find("/Type");
    if (type != nullptr && type->IsName("/Page")) {
      if (seen_page_[number]) Fail("its page tree holds a page twice", 0);
      pages_.push_back(number);
      seen_page_[number] = true;
      return 1;
    }
    if (type == nullptr || !type->IsName("/Pages")) {
      Fail("its page tree holds object " + std::to_string(number) + ", which is neither a page nor a node", 0);
    }
    for (std::size_t i = 0; i < node.items.size(); i += 2) {
      // Attributes such as /MediaBox or /Resources on a node are inherited by the pages beneath
      // it. The nodes are dropped, so those pages would lose them; the part is refused instead.
      const std::string& key = node.items[i].token.text;
      if (key != "/Type" && key != "/Kids" && key != "/Count" && key != "/Parent") {
        Fail("its page tree gives its pages " + key + ", which a joined file cannot keep", 0);
      }
    }
    // Set before the kids are visited, so that a kid naming this node or one above it is caught.
    // The mark also sends each page's /Parent to the new root.
    renumber_[number] = kPagesRoot;
    const PdfValue* kids = node.Find("/Kids");
    if (kids == nullptr || kids->type != PdfValue::Type::kArray) Fail("a page tree node has no /Kids", 0);
    int64_t count = 0;
    for (const PdfValue& kid : kids->items) {
      if (kid.type != PdfValue::Type::kRef) Fail("a page tree node lists a kid that is not a reference", 0);
      count += Walk(kid.ref_number, depth + 1);
    }
    return count;
  }

  // Object `number` as read; its stream's /Length may name another object
  // only when `indirect_length`.
  ParsedObject Object(uint32_t number, bool indirect_length = true) {
    const uint64_t at = offsets_[number];
    lexer_.Seek(at);
    const PdfToken n = lexer_.Next();
    const PdfToken g = lexer_.Next();
    const PdfToken obj = lexer_.Next();
    // The generation must be a number but its value is not used: copies are written with
    // generation 0.
    if (n.kind != Kind::kInteger || n.integer != number || g.kind != Kind::kInteger ||
        obj.kind != Kind::kKeyword || obj.text != "obj") {
      Fail("the table's offset of object " + std::to_string(number) +
               " does not point at that object",
           at);
    }
    ParsedObject out;
    out.value = ParsePdfValue(lexer_);
    const PdfToken end = lexer_.Next();
    if (end.kind == Kind::kKeyword && end.text == "endobj") return out;
    if (end.kind != Kind::kKeyword || end.text != "stream") {
      Fail("object " + std::to_string(number) + " does not end with endobj", end.start);
    }
    if (out.value.type != PdfValue::Type::kDict) {
      Fail("the stream of object " + std::to_string(number) + " has no dictionary", end.start);
    }
    // The data begins after the end of the line of "stream", CR LF or LF.
    source_.Seek(end.end);
    int c = source_.Get();
    if (c == '\r') c = source_.Get();
    if (c != '\n') Fail("the keyword stream is not followed by an end of line", end.end);
    out.stream = true;
    // Must be saved before StreamLength, which may read another object and move the position.
    out.data_start = source_.position();
    // Reached with `indirect_length` false only while a length is being looked up. Failing here
    // keeps the recursion at two levels, even if two streams name each other as their length.
    if (!indirect_length) Fail("the /Length of a stream is itself a stream", end.start);
    out.data_length = StreamLength(out.value, number);
    // Written as a subtraction so that start plus length cannot overflow; the first test keeps the
    // difference from wrapping. With a size of 1000, a length of 300 and a start of 800, 800 > 700
    // fails.
    if (out.data_length > source_.size() || out.data_start > source_.size() - out.data_length) {
      Fail("the stream of object " + std::to_string(number) + " runs past the end of the file",
           out.data_start);
    }
    // Proves /Length right before CopyObjects trusts it for the copy.
    lexer_.Seek(out.data_start + out.data_length);
    const PdfToken endstream = lexer_.Next();
    const PdfToken endobj = lexer_.Next();
    if (endstream.text != "endstream" || endobj.text != "endobj") {
      Fail("the stream of object " + std::to_string(number) + " does not end where /Length says",
           endstream.start);
    }
    return out;
  }

  uint64_t StreamLength(const PdfValue& dict, uint32_t number) {
    const PdfValue* length = dict.Find("/Length");
    // Stays -1 when /Length is absent, of another type, or refers to the stream itself or to an
    // object not in use, so that one test below reports them all.
    int64_t value = -1;
    if (length != nullptr && length->IsInteger()) {
      value = length->token.integer;
    } else if (length != nullptr && length->type == PdfValue::Type::kRef &&
               length->ref_number != number && length->ref_number < offsets_.size() &&
               offsets_[length->ref_number] != 0) {
      const ParsedObject held = Object(length->ref_number, false);
      if (!held.stream && held.value.IsInteger()) value = held.value.token.integer;
    }
    if (value < 0) Fail("the stream of object " + std::to_string(number) + " has no sound /Length", 0);
    return static_cast<uint64_t>(value);
  }

  PdfSource source_;
  PdfLexer lexer_;
  std::vector<uint64_t> offsets_;    // by object number; 0: not in use
  std::vector<uint32_t> renumber_;   // by object number; 0: not copied
  std::vector<bool> seen_page_;
  std::vector<uint32_t> pages_;      // object numbers in tree order
  uint32_t root_ = 0;
  uint32_t info_number_ = 0;
  PdfValue info_;
};

// The version of the header, "1.5"; the form is digit, point, digit.
std::string VersionOf(const std::string& path) {
  PdfSource source(path);
  const std::string head = source.ReadAt(0, 16);
  if (head.rfind("%PDF-", 0) != 0) Fail("it does not begin as a PDF does (%PDF-)", 0);
  std::size_t end = 5;
  while (end < head.size() && head[end] != '\r' && head[end] != '\n') ++end;
  return head.substr(5, end - 5);
}

// A PDF text string in UTF-16BE with its byte-order mark, written in hex so
// that no byte of the title needs escaping. Bytes that are not UTF-8 become
// U+FFFD.
std::string PdfTextString(const std::string& utf8) {
  // FEFF is the byte-order mark that tells a reader the string is UTF-16BE.
  std::string hex = "<FEFF";
  char buf[8];
  const auto put = [&](uint32_t unit) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(unit));
    hex += buf;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The leading bits give the length of the sequence; 0 stands for a byte that cannot begin one,
    // such as a continuation byte.
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len != 0 && i + len <= utf8.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      ok = (c >> 6) == 2;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      put(0xFFFD);
      // Only one byte is skipped, so that a valid character right after a broken one survives: the
      // bytes E2 41 give FFFD 0041.
      ++i;
      continue;
    }
    // Beyond U+FFFF a character takes two units. For U+1F600 the remainder is F600; its upper
    // bits, 3D, give D83D and its lower ten, 200, give DE00.
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
    i += len;
  }
  return hex + ">";
}

// One outline entry per part, each going to the part's first page; parts
// without pages get none. Answers the number of the outline root, or 0.
uint32_t WriteOutline(Writer& out, std::vector<uint64_t>& offsets,
                      const std::vector<uint32_t>& kids, const std::vector<std::size_t>& first_kid,
                      const std::vector<std::string>& titles) {
  std::vector<std::size_t> entries;  // indices into titles
  // Stops at the shorter of the two lists, so a part without a title gets no entry.
  for (std::size_t i = 0; i < titles.size() && i < first_kid.size(); ++i) {
    // A part has pages when the next part starts at a higher index, or, for the last, when its own
    // index lies inside kids. Parts of 3, 0 and 2 pages give first_kid 0, 3, 3 with 5 kids, so
    // parts 0 and 2 get entries.
    if (first_kid[i] < kids.size() && (i + 1 == first_kid.size() || first_kid[i + 1] > first_kid[i])) {
      entries.push_back(i);
    }
  }
  if (entries.empty()) return 0;
  // The outline is numbered after all copied objects: with 10 slots used and two entries, the root
  // is 10, the entries are 11 and 12, and the vector grows to 13.
  const auto root = static_cast<uint32_t>(offsets.size());
  offsets.resize(offsets.size() + 1 + entries.size(), 0);
  const auto number = [&](std::size_t e) { return std::to_string(root + 1 + e) + " 0 R"; };
  offsets[root] = out.offset();
  out.Put(std::to_string(root) + " 0 obj\n<< /Type /Outlines\n   /First " + number(0) +
          "\n   /Last " + number(entries.size() - 1) + "\n   /Count " +
          std::to_string(entries.size()) + "\n>>\nendobj\n");
  for (std::size_t e = 0; e < entries.size(); ++e) {
    offsets[root + 1 + e] = out.offset();
    std::string text = std::to_string(root + 1 + e) + " 0 obj\n<< /Title " +
                       PdfTextString(titles[entries[e]]) + "\n   /Parent " +
                       std::to_string(root) + " 0 R\n   /Dest [" +
                       std::to_string(kids[first_kid[entries[e]]]) + " 0 R /Fit]\n";
    if (e > 0) text += "   /Prev " + number(e - 1) + "\n";
    if (e + 1 < entries.size()) text += "   /Next " + number(e + 1) + "\n";
    out.Put(text + ">>\nendobj\n");
  }
  return root;
}

void WriteTail(Writer& out, std::vector<uint64_t>& offsets, const std::vector<uint32_t>& kids,
               uint32_t catalog, uint32_t info, uint32_t outline = 0) {
  // The page tree and the catalog have the lowest numbers but are written last, when all pages and
  // the outline are known. The text spells the root's number out as 1, here and in the catalog, so
  // it must change along with kPagesRoot.
  offsets[kPagesRoot] = out.offset();
  std::string text = "1 0 obj\n<< /Type /Pages\n   /Kids [";
  for (std::size_t i = 0; i < kids.size(); ++i) {
    text += i % 8 == 0 ? "\n     " : " ";
    text += std::to_string(kids[i]);
    text += " 0 R";
    // Hands the list over in pieces of about 64 KiB, so that a long page list does not build up in
    // one string.
    if (text.size() > (1 << 16)) {
      out.Put(text);
      text.clear();
    }
  }
  text += " ]\n   /Count " + std::to_string(kids.size()) + "\n>>\nendobj\n";
  out.Put(text);
  offsets[catalog] = out.offset();
  std::string catalog_text = std::to_string(catalog) + " 0 obj\n<< /Type /Catalog\n   /Pages 1 0 R\n";
  if (outline != 0) {
    catalog_text += "   /Outlines " + std::to_string(outline) + " 0 R\n   /PageMode /UseOutlines\n";
  }
  out.Put(catalog_text + ">>\nendobj\n");

  const uint64_t table = out.offset();
  // One section starting at 0 suffices because the numbers have no gaps. Object 0 is the customary
  // head of the free list.
  out.Put("xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n");
  char line[32];
  for (std::size_t n = 1; n < offsets.size(); ++n) {
    // The format demands exactly 20 bytes per entry, so the blank before the line feed counts:
    // offset 1234 gives "0000001234 00000 n " and the line feed.
    std::snprintf(line, sizeof line, "%010" PRIu64 " 00000 n \n", offsets[n]);
    out.Put(line);
  }
  text = "trailer\n<< /Size " + std::to_string(offsets.size()) + "\n   /Root " +
         std::to_string(catalog) + " 0 R\n";
  if (info != 0) text += "   /Info " + std::to_string(info) + " 0 R\n";
  text += ">>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  out.Put(text);
}

// Writes the joined file; throws PdfSyntaxError naming the part at fault
// through `current`. The page tree root, the catalog and the information
// come first in the numbering, the parts' objects after them, so that
// each part is read once.
void Join(const std::vector<std::string>& parts, Writer& out, std::size_t& current,
          const std::vector<std::string>* titles) {
  // The header comes first in the output, so all versions are read before anything is written.
  // Comparing them as strings works for the form digit, point, digit: "1.4" < "1.7".
  std::string version = "1.4";
  for (current = 0; current < parts.size(); ++current) {
    const std::string v = VersionOf(parts[current]);
    if (version < v) version = v;
  }
  // The second line is a comment of bytes above 127, the usual sign to other programs that the
  // file is binary.
  out.Put("%PDF-" + version + "\n%\xb5\xed\xae\xfb\n");

  const uint32_t catalog = kCatalog;
  uint32_t info = 0;
  uint32_t next = 0;
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> kids;
  std::vector<std::size_t> first_kid;  // per part: its first page's index in kids
  for (current = 0; current < parts.size(); ++current) {
    // Lives for one round only, so that just one part's table and numbering are in memory at a
    // time.
    Part part(parts[current]);
    part.Open();
    if (current == 0) {
      info = part.info() != nullptr ? kInfo : 0;
      // Decided once, by the first part; the later parts go on from the number the previous Plan
      // returned.
      next = info != 0 ? kInfo + 1 : kInfo;
    }
    next = part.Plan(next, catalog, info);
    // Gives each number handed out so far a slot, including 1 and 2, which WriteTail fills at the
    // end.
    offsets.resize(next, 0);
    const std::vector<uint32_t> pages = part.PageNumbers();
    first_kid.push_back(kids.size());
    kids.insert(kids.end(), pages.begin(), pages.end());
    if (current == 0 && info != 0) {
      offsets[info] = out.offset();
      std::string text = std::to_string(info) + " 0 obj";
      part.WriteInfo(text);
      text += "\nendobj\n";
      out.Put(text);
    }
    part.CopyObjects(out, offsets);
  }
  // The loop leaves `current` at parts.size(), and JoinPdfParts uses it as an index into parts
  // when it builds a message.
  current = 0;
  const uint32_t outline =
      titles != nullptr ? WriteOutline(out, offsets, kids, first_kid, *titles) : 0;
  WriteTail(out, offsets, kids, catalog, info, outline);
}

}  // namespace

bool JoinPdfParts(const std::vector<std::string>& parts, const std::string& output,
                  std::string* error) {
  // Null titles mean no outline.
  return JoinPdfParts(parts, output, error, nullptr);
}

bool JoinPdfParts(const std::vector<std::string>& parts, const std::string& output,
                  std::string* error, const std::vector<std::string>* outline_titles) {
  auto failed = [&](const std::string& message) {
    if (error != nullptr) *error = message;
    ::unlink(output.c_str());
    return false;
  };
  if (parts.empty()) return failed("there are no PDF parts to join");
  Writer out;
  if (!out.Open(output)) return failed(out.error());
  // Lives outside the try block so that the handler can still tell which part was being read.
  std::size_t current = 0;
  try {
    Join(parts, out, current, outline_titles);
  } catch (const PdfSyntaxError& e) {
    out.Close();
    std::string message = "cannot join '" + parts[current] + "': " + e.what();
    if (e.offset() != 0) message += " (near byte " + std::to_string(e.offset()) + ")";
    return failed(message + "; it is not a complete PDF from the PDF output");
  } catch (const std::bad_alloc&) {
    out.Close();
    return failed("not enough memory to join the PDF parts; close other programs and try again");
  }
  // Writer's Put drops write errors, so success is known only once Close has agreed.
  if (!out.Close()) return failed(out.error());
  return true;
}

}  // namespace kxv::bdt

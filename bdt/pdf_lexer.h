// Reading the PDF files that the PDF output writes: a buffered file read
// at any position, the tokens of the PDF syntax, and the objects built of
// them. Every token keeps the bytes it was read from, the whitespace and
// comments before it included, so that an object written back out reads
// as it did. Malformed input throws PdfSyntaxError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kxv::bdt {

class PdfSyntaxError : public std::runtime_error {
 public:
  PdfSyntaxError(const std::string& what, uint64_t offset)
      : std::runtime_error(what), offset_(offset) {}
  uint64_t offset() const { return offset_; }  // where in the file

 private:
  uint64_t offset_;
};

// A file read through a buffer at any position. Throws PdfSyntaxError
// when the file cannot be opened or read.
class PdfSource {
 public:
  explicit PdfSource(const std::string& path);
  ~PdfSource();
  PdfSource(const PdfSource&) = delete;
  PdfSource& operator=(const PdfSource&) = delete;

  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }
  uint64_t position() const { return pos_; }
  void Seek(uint64_t position) { pos_ = position; }
  // The byte at the position, which moves on; -1 at the end of the file.
  int Get() {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  int Peek() {
    if (pos_ - buffer_start_ < buffer_len_) {  // wraps for a position before the buffer
      return static_cast<unsigned char>(buffer_[pos_ - buffer_start_]);
    }
    return Fill(pos_) == 0 ? -1 : static_cast<unsigned char>(buffer_[0]);
  }
  // Up to `count` bytes at `position`, without moving the position.
  std::string ReadAt(uint64_t position, std::size_t count);
  // Hands `count` bytes from `position` to `sink` a buffer at a time.
  // Throws when the file holds fewer.
  template <typename Sink>
  void Copy(uint64_t position, uint64_t count, Sink&& sink) {
    while (count > 0) {
      const std::size_t n = Fill(position);
      if (n == 0) throw PdfSyntaxError("the file ends inside a stream", position);
      const std::size_t take = count < n ? static_cast<std::size_t>(count) : n;
      sink(std::string_view(buffer_.data() + (position - buffer_start_), take));
      position += take;
      count -= take;
    }
  }

 private:
  // Makes the buffer hold `position`; answers the bytes from there on in it.
  std::size_t Fill(uint64_t position);

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  std::vector<char> buffer_;
  uint64_t buffer_start_ = 0;
  std::size_t buffer_len_ = 0;
};

struct PdfToken {
  enum class Kind {
    kEnd,         // end of the file
    kInteger,
    kReal,
    kName,        // "/Type"
    kString,      // "(...)" as written
    kHexString,   // "<...>" as written
    kKeyword,     // obj, R, true, stream, ...
    kDictOpen,
    kDictClose,
    kArrayOpen,
    kArrayClose,
    kBraceOpen,   // PostScript calculator functions
    kBraceClose,
  };
  Kind kind = Kind::kEnd;
  std::string leading;  // whitespace and comments before the token
  std::string text;     // the token as written
  int64_t integer = 0;  // kInteger: its value
  uint64_t start = 0;   // offset of text
  uint64_t end = 0;     // offset just past text
};

class PdfLexer {
 public:
  explicit PdfLexer(PdfSource& source) : source_(source) {}

  // Moves to `position`, dropping what was looked ahead.
  void Seek(uint64_t position);
  PdfToken Next();
  // The token `k` places ahead (0: the next), without taking it.
  const PdfToken& Peek(std::size_t k = 0);
  PdfSource& source() { return source_; }

 private:
  PdfToken Read();
  void ReadString(std::string& text);
  void ReadHexString(std::string& text);

  PdfSource& source_;
  std::deque<PdfToken> ahead_;
};

// One PDF object as read: scalars keep their token, containers their
// items (a dictionary's keys and values alternate), references the
// object they name.
struct PdfValue {
  enum class Type { kScalar, kName, kArray, kDict, kRef };
  Type type = Type::kScalar;
  PdfToken token;          // scalars and names; the opening of a container
  PdfToken close;          // containers: the closing token
  std::string ref_leading; // references: what came before the number
  uint32_t ref_number = 0;
  std::vector<PdfValue> items;

  // A dictionary's value for the name `key` ("/Pages"), or null.
  const PdfValue* Find(std::string_view key) const;
  bool IsName(std::string_view name) const { return type == Type::kName && token.text == name; }
  bool IsInteger() const {
    return type == Type::kScalar && token.kind == PdfToken::Kind::kInteger;
  }
};

// Reads one value. Throws PdfSyntaxError for anything but a well-formed
// value, and for nesting deeper than a PDF writer makes.
PdfValue ParsePdfValue(PdfLexer& lexer);

// Writes `value` as it was read, each reference renumbered by `renumber`
// (a function from the old object number to the new one), generation 0.
template <typename Renumber>
void WritePdfValue(const PdfValue& value, Renumber&& renumber, std::string& out) {
  switch (value.type) {
    case PdfValue::Type::kRef:
      out += value.ref_leading;
      out += std::to_string(renumber(value.ref_number));
      out += " 0 R";
      return;
    case PdfValue::Type::kArray:
    case PdfValue::Type::kDict:
      out += value.token.leading;
      out += value.token.text;
      for (const PdfValue& item : value.items) WritePdfValue(item, renumber, out);
      out += value.close.leading;
      out += value.close.text;
      return;
    default:
      out += value.token.leading;
      out += value.token.text;
      return;
  }
}

}  // namespace kxv::bdt

/*
 * Turns the bytes of a PDF file into objects in three layers: PdfSource serves bytes from one
 * buffer, PdfLexer cuts them into tokens, and ParseAt builds a tree of PdfValue from those.
 * Looking ahead leaves the source's position past the token last handed out. A caller that wants
 * the raw bytes after a token therefore goes by the token's end offset, and moves with
 * PdfLexer::Seek so that no stale token stays queued. Peek, Get, ReadAt and Copy share the one
 * buffer, so a call to one may replace what another loaded.
 */
#include "bdt/pdf_lexer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace kxv::bdt {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;
constexpr std::size_t kJumpBytes = 1 << 12;
// Deeper than any object a PDF writer makes; a bound keeps a hostile file
// from exhausting the stack.
constexpr int kMaxDepth = 256;

bool IsWhite(int c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(int c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// The end of the file, -1, is neither white nor a delimiter, so without the test for c >= 0 the
// loops in Read would take it for a regular byte and never stop.
bool IsRegular(int c) { return c >= 0 && !IsWhite(c) && !IsDelimiter(c); }

bool IsHexDigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `text` is a number: an integer, or a real with one point.
PdfToken::Kind NumberKind(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return PdfToken::Kind::kKeyword;
    }
  }
  // A sign or a point alone has no digit and stays a keyword. "4." and ".5" are reals, while the
  // second point of "1.2.3" has already made it a keyword above.
  if (!digits) return PdfToken::Kind::kKeyword;
  return point ? PdfToken::Kind::kReal : PdfToken::Kind::kInteger;
}

}  // namespace

PdfSource::PdfSource(const std::string& path) : path_(path), buffer_(kBufferBytes) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    throw PdfSyntaxError(std::string("cannot be opened: ") + std::strerror(errno), 0);
  }
  struct stat st {};
  // A directory can be opened for reading too, so the type is checked here. The descriptor is
  // closed by hand because the destructor does not run for an object whose constructor throws.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw PdfSyntaxError("is not a regular file", 0);
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

PdfSource::~PdfSource() {
  if (fd_ >= 0) ::close(fd_);
}

// Afterwards the byte at `position` is buffer_[position - buffer_start_]; an answer of 0 means the
// end of the file. In a large file, a first read at 0 continues the empty buffer and asks for
// 65536 bytes, a jump to 200000 asks for 4096, and reading on at 204096 asks for 65536 again.
std::size_t PdfSource::Fill(uint64_t position) {
  if (position >= buffer_start_ && position < buffer_start_ + buffer_len_) {
    return static_cast<std::size_t>(buffer_start_ + buffer_len_ - position);
  }
  // Reading on from the end of the buffer fills all of it; a jump to an
  // object elsewhere reads a little, since objects are small.
  const std::size_t want =
      position == buffer_start_ + buffer_len_ ? buffer_.size() : kJumpBytes;
  buffer_start_ = position;
  // Emptied before the read, so that if pread fails the buffer does not claim old bytes for the
  // new position.
  buffer_len_ = 0;
  if (position >= size_) return 0;
  while (buffer_len_ < want) {
    const ssize_t n = ::pread(fd_, buffer_.data() + buffer_len_, want - buffer_len_,
                              static_cast<off_t>(position + buffer_len_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PdfSyntaxError(std::string("cannot be read: ") + std::strerror(errno), position);
    // The file can end before `want` bytes are read; what was read so far still counts.
    if (n == 0) break;
    buffer_len_ += static_cast<std::size_t>(n);
  }
  return buffer_len_;
}

std::string PdfSource::ReadAt(uint64_t position, std::size_t count) {
  std::string out;
  while (out.size() < count) {
    // Each round takes what the buffer holds from there on, so a run longer than the buffer is
    // pieced together. The result is shorter than `count` when the file ends first.
    const std::size_t n = Fill(position + out.size());
    if (n == 0) break;
    const std::size_t take = std::min(n, count - out.size());
    const uint64_t at = position + out.size();
    out.append(buffer_.data() + (at - buffer_start_), take);
  }
  return out;
}

void PdfLexer::Seek(uint64_t position) {
  ahead_.clear();
  source_.Seek(position);
}

PdfToken PdfLexer::Next() {
  if (!ahead_.empty()) {
    PdfToken t = std::move(ahead_.front());
    ahead_.pop_front();
    return t;
  }
  return Read();
}

// A token stays queued until Next takes it or Seek drops it, and the reference holds as long. At
// the end of the file Read goes on answering kEnd, so any `k` gets a token.
const PdfToken& PdfLexer::Peek(std::size_t k) {
  while (ahead_.size() <= k) ahead_.push_back(Read());
  return ahead_[k];
}

PdfToken PdfLexer::Read() {
  PdfToken t;
  for (;;) {
    const int c = source_.Peek();
    if (IsWhite(c)) {
      t.leading += static_cast<char>(source_.Get());
    } else if (c == '%') {
      // The line end is left to the white space branch of the next round, so it lands in leading
      // right after the comment.
      while (source_.Peek() >= 0 && source_.Peek() != '\n' && source_.Peek() != '\r') {
        t.leading += static_cast<char>(source_.Get());
      }
    } else {
      break;
    }
  }
  t.start = source_.position();
  const int c = source_.Get();
  if (c < 0) {
    // Get does not move at the end of the file, so start equals end here, and leading still
    // carries whatever followed the last token.
    t.kind = PdfToken::Kind::kEnd;
  } else if (c == '(') {
    t.kind = PdfToken::Kind::kString;
    t.text.push_back('(');
    ReadString(t.text);
  } else if (c == '<' && source_.Peek() == '<') {
    source_.Get();
    t.kind = PdfToken::Kind::kDictOpen;
    t.text.push_back('<');
    t.text.push_back('<');
  } else if (c == '<') {
    t.kind = PdfToken::Kind::kHexString;
    t.text.push_back('<');
    ReadHexString(t.text);
  } else if (c == '>') {
    // ReadHexString takes the '>' that ends a hex string, so one met here has to be the first half
    // of ">>".
    if (source_.Get() != '>') throw PdfSyntaxError("a lone '>' stands outside a hex string", t.start);
    t.kind = PdfToken::Kind::kDictClose;
    t.text.push_back('>');
    t.text.push_back('>');
  } else if (c == '[' || c == ']' || c == '{' || c == '}') {
    t.kind = c == '[' ? PdfToken::Kind::kArrayOpen
             : c == ']' ? PdfToken::Kind::kArrayClose
             : c == '{' ? PdfToken::Kind::kBraceOpen
                        : PdfToken::Kind::kBraceClose;
    t.text.push_back(static_cast<char>(c));
  } else if (c == ')') {
    throw PdfSyntaxError("a ')' closes no string", t.start);
  } else if (c == '/') {
    t.kind = PdfToken::Kind::kName;
    t.text.push_back('/');
    while (IsRegular(source_.Peek())) t.text += static_cast<char>(source_.Get());
  } else {
    t.text.push_back(static_cast<char>(c));
    while (IsRegular(source_.Peek())) t.text += static_cast<char>(source_.Get());
    t.kind = NumberKind(t.text);
    if (t.kind == PdfToken::Kind::kInteger) {
      // from_chars accepts a minus sign but not a plus, so a plus is stepped over while text keeps
      // it. A value beyond int64_t, such as 9223372036854775808, sets ec and throws.
      const char* first = t.text.data() + (t.text[0] == '+' ? 1 : 0);
      const auto [ptr, ec] = std::from_chars(first, t.text.data() + t.text.size(), t.integer);
      if (ec != std::errc()) throw PdfSyntaxError("the number " + t.text + " is too large", t.start);
    }
  }
  t.end = source_.position();
  return t;
}

// The '(' has been read already, hence the position less one as the offset for errors. Inner
// parentheses nest: in "(a(b)c)" depth goes 1, 2, 1, 0, and the last ')' ends the string.
void PdfLexer::ReadString(std::string& text) {
  const uint64_t start = source_.position() - 1;
  int depth = 1;
  while (depth > 0) {
    const int c = source_.Get();
    if (c < 0) throw PdfSyntaxError("a string runs to the end of the file", start);
    text += static_cast<char>(c);
    // The byte after a backslash is copied without being examined, so an escaped parenthesis
    // leaves depth alone. Escapes are kept as written, not decoded.
    if (c == '\\') {
      const int escaped = source_.Get();
      if (escaped < 0) throw PdfSyntaxError("a string runs to the end of the file", start);
      text += static_cast<char>(escaped);
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    }
  }
}

void PdfLexer::ReadHexString(std::string& text) {
  const uint64_t start = source_.position() - 1;
  for (;;) {
    const int c = source_.Get();
    if (c < 0) throw PdfSyntaxError("a hex string runs to the end of the file", start);
    text += static_cast<char>(c);
    if (c == '>') return;
    if (!IsHexDigit(c) && !IsWhite(c)) {
      throw PdfSyntaxError("a hex string holds a character that is not a hex digit", start);
    }
  }
}

// Keys sit at even indexes, each followed by its value, and are compared as written, slash
// included. The first of two equal keys wins. The pointer leads into items, so it lasts only while
// that vector is unchanged.
const PdfValue* PdfValue::Find(std::string_view key) const {
  if (type != Type::kDict) return nullptr;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    if (items[i].token.text == key) return &items[i + 1];
  }
  return nullptr;
}

namespace {

// Takes one value from the lexer and calls itself for the items of a container. The outermost
// value has depth 0, so 257 levels, 0 to 256, are accepted.
PdfValue ParseAt(PdfLexer& lexer, int depth) {
  if (depth > kMaxDepth) {
    throw PdfSyntaxError("objects are nested too deeply", lexer.Peek().start);
  }
  PdfValue v;
  v.token = lexer.Next();
  using Kind = PdfToken::Kind;
  switch (v.token.kind) {
    case Kind::kInteger:
      // An integer begins a reference only if another integer and R follow: "12 0 R" is one value,
      // while in "[12 0 5]" the 12 stays a scalar. Peeking leaves the tokens queued when the match
      // fails.
      if (lexer.Peek(0).kind == Kind::kInteger && lexer.Peek(1).kind == Kind::kKeyword &&
          lexer.Peek(1).text == "R") {
        if (v.token.integer < 0 || v.token.integer > UINT32_MAX) {
          throw PdfSyntaxError("a reference names object " + v.token.text +
                                   ", which cannot exist",
                               v.token.start);
        }
        v.type = PdfValue::Type::kRef;
        v.ref_leading = v.token.leading;
        v.ref_number = static_cast<uint32_t>(v.token.integer);
        lexer.Next();
        lexer.Next();
      }
      return v;
    case Kind::kReal:
    case Kind::kString:
    case Kind::kHexString:
      return v;
    case Kind::kName:
      v.type = PdfValue::Type::kName;
      return v;
    case Kind::kKeyword:
      if (v.token.text == "true" || v.token.text == "false" || v.token.text == "null") return v;
      throw PdfSyntaxError("'" + v.token.text + "' stands where a value should", v.token.start);
    case Kind::kArrayOpen:
    case Kind::kBraceOpen: {
      v.type = PdfValue::Type::kArray;
      // Braces share the array type; the opening and closing tokens kept in the value still tell
      // the two apart when it is written.
      const Kind close = v.token.kind == Kind::kArrayOpen ? Kind::kArrayClose : Kind::kBraceClose;
      while (lexer.Peek().kind != close) {
        if (lexer.Peek().kind == Kind::kBraceClose || lexer.Peek().kind == Kind::kArrayClose) {
          throw PdfSyntaxError("an array is closed by the wrong bracket", lexer.Peek().start);
        }
        if (close == Kind::kBraceClose && lexer.Peek().kind == Kind::kKeyword) {
          // Calculator functions hold operators such as "add" and "dup".
          PdfValue op;
          op.token = lexer.Next();
          v.items.push_back(std::move(op));
          continue;
        }
        v.items.push_back(ParseAt(lexer, depth + 1));
      }
      v.close = lexer.Next();
      return v;
    }
    case Kind::kDictOpen:
      v.type = PdfValue::Type::kDict;
      while (lexer.Peek().kind != Kind::kDictClose) {
        if (lexer.Peek().kind != Kind::kName) {
          throw PdfSyntaxError("a dictionary key is not a name", lexer.Peek().start);
        }
        // Peek has shown a name, so this adds exactly one kName item, which keeps keys and values
        // in pairs.
        v.items.push_back(ParseAt(lexer, depth + 1));
        if (lexer.Peek().kind == Kind::kDictClose) {
          throw PdfSyntaxError("a dictionary key has no value", lexer.Peek().start);
        }
        v.items.push_back(ParseAt(lexer, depth + 1));
      }
      v.close = lexer.Next();
      return v;
    case Kind::kEnd:
      throw PdfSyntaxError("the file ends inside an object", v.token.start);
    // A closing token with nothing open to match it ends up here.
    default:
      throw PdfSyntaxError("'" + v.token.text + "' stands where a value should", v.token.start);
  }
}

}  // namespace

PdfValue ParsePdfValue(PdfLexer& lexer) { return ParseAt(lexer, 0); }

}  // namespace kxv::bdt

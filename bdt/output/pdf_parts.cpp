#include "bdt/output/pdf_parts.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bdt/output/output_file.h"
#include "bdt/output/pdf_writer.h"

namespace kxv::bdt {

namespace {

// A part is its magic, then for each page: 'P', its number, sheet and
// count of sheets, the content's length and bytes, the count of fonts,
// and for each font its file, index, cell's advance, 1 for one-byte codes
// (else 0), count of glyphs and each glyph with its text and width, the
// count of images and for each its width, height and compressed rows;
// then 'E'. Numbers are 32 bits, little-endian; reals the 64 bits of a
// double, low half first; strings their length then their bytes.
constexpr char kMagic[8] = {'K', 'X', 'V', 'P', 'A', 'R', 'T', '5'};

class PartWriter final : public PdfPageTarget {
 public:
  bool Open(const OutputTarget& target, std::string* error) {
    if (!file_.Open(target)) {
      *error = file_.error();
      return false;
    }
    file_.Write(kMagic, sizeof kMagic);
    return true;
  }

  void AddPage(const PdfPage& page) override {
    buffer_.clear();
    buffer_.push_back('P');
    Put32(page.number);
    Put32(page.sheet);
    Put32(page.sheets);
    PutString(page.content);
    Put32(static_cast<uint32_t>(page.fonts.size()));
    for (const PdfPageFont& font : page.fonts) {
      PutString(font.file);
      Put32(static_cast<uint32_t>(font.index));
      PutReal(font.cell);
      Put32(font.one_byte ? 1 : 0);
      Put32(static_cast<uint32_t>(font.glyphs.size()));
      for (const PdfGlyphUse& g : font.glyphs) {
        Put32(g.glyph);
        PutString(g.text);
        PutReal(g.width);
      }
    }
    Put32(static_cast<uint32_t>(page.images.size()));
    for (const PdfPageImage& image : page.images) {
      Put32(image.width);
      Put32(image.height);
      PutString(image.rows);
    }
    file_.Write(buffer_.data(), buffer_.size());
  }

  bool Finish(std::string* error) override {
    file_.Write("E", 1);
    if (!file_.Close()) {
      *error = file_.error();
      return false;
    }
    return true;
  }

 private:
  void Put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) buffer_.push_back(static_cast<char>(v >> (8 * i)));
  }
  void PutReal(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    Put32(static_cast<uint32_t>(bits));
    Put32(static_cast<uint32_t>(bits >> 32));
  }
  void PutString(std::string_view s) {
    Put32(static_cast<uint32_t>(s.size()));
    buffer_.append(s);
  }

  OutputFile file_;
  std::string buffer_;
};

class PartReader {
 public:
  explicit PartReader(const OutputTarget& part) : part_(part), path_(part.name()) {}
  ~PartReader() {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool Open(std::string* error) {
    if (part_.kind() == OutputTarget::Kind::kMemory) {
      // Read in place, as a file is: a part in memory is never empty once
      // complete, and an empty one cannot be opened so.
      std::string& bytes = *part_.bytes();
      file_ = bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
      if (file_ == nullptr) {
        *error = Broken();
        return false;
      }
    } else {
      file_ = std::fopen(path_.c_str(), "rb");
    }
    if (file_ == nullptr) {
      *error = "cannot read the part '" + path_ + "': " + std::strerror(errno);
      return false;
    }
    char magic[sizeof kMagic];
    if (std::fread(magic, 1, sizeof magic, file_) != sizeof magic ||
        std::memcmp(magic, kMagic, sizeof magic) != 0) {
      *error = Broken();
      return false;
    }
    return true;
  }

  // The next page into `page`; false at the end or, with a message, when
  // the part is broken.
  bool Next(PdfPage& page, std::string* error) {
    const int tag = std::fgetc(file_);
    if (tag == 'E') return false;
    if (tag != 'P' || !Get32(page.number) || !Get32(page.sheet) || !Get32(page.sheets) ||
        !GetString(page.content)) {
      return Fail(error);
    }
    uint32_t fonts = 0;
    if (!Get32(fonts)) return Fail(error);
    page.fonts.clear();
    for (uint32_t k = 0; k < fonts; ++k) {
      PdfPageFont& font = page.fonts.emplace_back();
      uint32_t index = 0, one_byte = 0, glyphs = 0;
      if (!GetString(font.file) || !Get32(index) || !GetReal(font.cell) || !Get32(one_byte) ||
          one_byte > 1 || !Get32(glyphs)) {
        return Fail(error);
      }
      font.index = static_cast<int32_t>(index);
      font.one_byte = one_byte == 1;
      for (uint32_t g = 0; g < glyphs; ++g) {
        PdfGlyphUse& use = font.glyphs.emplace_back();
        if (!Get32(use.glyph) || !GetString(use.text) || !GetReal(use.width)) return Fail(error);
      }
    }
    uint32_t images = 0;
    if (!Get32(images)) return Fail(error);
    page.images.clear();
    for (uint32_t k = 0; k < images; ++k) {
      PdfPageImage& image = page.images.emplace_back();
      if (!Get32(image.width) || !Get32(image.height) || !GetString(image.rows)) {
        return Fail(error);
      }
    }
    return true;
  }

  bool failed() const { return failed_; }

 private:
  std::string Broken() const {
    return "the part '" + path_ + "' of the output is incomplete or damaged";
  }
  bool Fail(std::string* error) {
    failed_ = true;
    *error = Broken();
    return false;
  }
  bool Get32(uint32_t& v) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, file_) != 4) return false;
    v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool GetReal(double& v) {
    uint32_t low = 0, high = 0;
    if (!Get32(low) || !Get32(high)) return false;
    v = std::bit_cast<double>(static_cast<uint64_t>(high) << 32 | low);
    return true;
  }
  bool GetString(std::string& s) {
    uint32_t n = 0;
    if (!Get32(n)) return false;
    // Read in steps, so that a damaged length fails at the end of the
    // file rather than asking for gigabytes.
    s.clear();
    char chunk[1 << 16];
    while (n > 0) {
      const std::size_t want = std::min<std::size_t>(n, sizeof chunk);
      if (std::fread(chunk, 1, want, file_) != want) return false;
      s.append(chunk, want);
      n -= static_cast<uint32_t>(want);
    }
    return true;
  }

  OutputTarget part_;
  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<PdfPageTarget> OpenPdfPart(const OutputTarget& target, std::string* error) {
  auto part = std::make_unique<PartWriter>();
  if (!part->Open(target, error)) return nullptr;
  return part;
}

namespace {

// The pages of `parts`, in order, into `target`; false, with a message,
// when a part cannot be read, and `target` is finished all the same.
bool CopyPages(const std::vector<OutputTarget>& parts, PdfPageTarget& target, std::string& message,
               uint64_t* pages) {
  std::vector<std::unique_ptr<PartReader>> readers;
  for (const OutputTarget& path : parts) {
    readers.push_back(std::make_unique<PartReader>(path));
    if (!readers.back()->Open(&message)) return false;
  }
  PdfPage page;
  uint64_t count = 0;
  for (auto& reader : readers) {
    while (reader->Next(page, &message)) {
      target.AddPage(page);
      ++count;
    }
    if (reader->failed()) return false;
  }
  if (pages != nullptr) *pages = count;
  return true;
}

}  // namespace

bool AddPartPages(const OutputTarget& part, PdfPageTarget& target, std::string* error) {
  PartReader reader(part);
  if (!reader.Open(error)) return false;
  PdfPage page;
  while (reader.Next(page, error)) target.AddPage(page);
  return !reader.failed();
}

namespace {

std::vector<OutputTarget> Files(const std::vector<std::string>& paths) {
  std::vector<OutputTarget> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) files.push_back(OutputTarget::File(path));
  return files;
}

}  // namespace

bool AssemblePdfParts(const std::vector<std::string>& parts, const OutputOptions& options,
                      std::string* error, std::vector<PdfOutlineEntry> outline) {
  return AssemblePdfParts(Files(parts), options, error, std::move(outline));
}

bool ConcatenatePdfParts(const std::vector<std::string>& parts, const std::string& path,
                         std::string* error, uint64_t* pages) {
  return ConcatenatePdfParts(Files(parts), path, error, pages);
}

bool AssemblePdfParts(const std::vector<OutputTarget>& parts, const OutputOptions& options,
                      std::string* error, std::vector<PdfOutlineEntry> outline) {
  std::string local;
  std::string& message = error != nullptr ? *error : local;
  // Every part is opened before the output is made, so that a missing
  // one leaves no file behind.
  for (const OutputTarget& path : parts) {
    PartReader reader(path);
    if (!reader.Open(&message)) return false;
  }
  std::unique_ptr<PdfPageTarget> writer = OpenPdfWriter(options, &message, std::move(outline));
  if (!writer) return false;
  if (!CopyPages(parts, *writer, message, nullptr)) {
    std::string ignored;
    writer->Finish(&ignored);
    OneTarget(options).Discard();
    return false;
  }
  return writer->Finish(&message);
}

bool ConcatenatePdfParts(const std::vector<OutputTarget>& parts, const std::string& path,
                         std::string* error, uint64_t* pages) {
  std::string local;
  std::string& message = error != nullptr ? *error : local;
  for (const OutputTarget& part : parts) {
    PartReader reader(part);
    if (!reader.Open(&message)) return false;
  }
  std::unique_ptr<PdfPageTarget> writer = OpenPdfPart(OutputTarget::File(path), &message);
  if (!writer) return false;
  if (!CopyPages(parts, *writer, message, pages)) {
    std::string ignored;
    writer->Finish(&ignored);
    std::remove(path.c_str());
    return false;
  }
  if (!writer->Finish(&message)) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace kxv::bdt

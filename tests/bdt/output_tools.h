// Helpers of the output tests: a scratch folder, running the poppler tools
// on what the sinks wrote, and reading the pixels pdftoppm makes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kxv::test {

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kxv-out-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command, or nothing when it failed.
inline std::optional<std::string> RunTool(const std::string& command) {
  std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The value after "Key:" in pdfinfo's report, trimmed.
inline std::string PdfInfoField(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) {
      const auto start = line.find_first_not_of(' ', key.size() + 1);
      return start == std::string::npos ? "" : line.substr(start);
    }
  }
  return "";
}

// The lines of a page's text that hold something, blanks at line ends
// removed and `drop` leading columns taken off (the left margin in
// pdftotext -fixed output). pdftotext guesses empty lines from the font's
// height, so they are left out.
inline std::vector<std::string> PageLines(const std::string& text, std::size_t drop = 0) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\f') line.pop_back();
    const auto end = line.find_last_not_of(' ');
    line = end == std::string::npos ? "" : line.substr(0, end + 1);
    if (!line.empty()) {
      const auto lead = line.find_first_not_of(' ');
      line = line.substr(std::min(drop, lead));
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// pdftotext -fixed rounds a position to the nearest column, which is a tie
// for text half a cell from the page edge; a grid a little finer than the
// pitch keeps every character in its column for lines of a few hundred.
inline double ReadingPitch(double pitch_pt) { return pitch_pt * 0.9988; }

// The columns that a left margin of `margin_pt` takes in PdfPageText.
inline std::size_t MarginColumns(double margin_pt, double pitch_pt) {
  return static_cast<std::size_t>(std::lround(margin_pt / ReadingPitch(pitch_pt)));
}

// The text of page `page` (from 1) of a PDF as pdftotext lays it out on
// the grid of `pitch_pt`.
inline std::optional<std::string> PdfPageText(const std::string& pdf, int page, double pitch_pt) {
  return RunTool("pdftotext -fixed " + std::to_string(ReadingPitch(pitch_pt)) + " -f " +
                 std::to_string(page) + " -l " + std::to_string(page) + " " + Quote(pdf) + " -");
}

struct Rgb {
  uint8_t r, g, b;
};

// A page of a PDF rendered by pdftoppm at `dpi`, as rows of pixels.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline std::optional<Raster> RenderPdfPage(const std::string& pdf, int page, int dpi) {
  const auto ppm = RunTool("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) +
                           " -l " + std::to_string(page) + " " + Quote(pdf));
  if (!ppm) return std::nullopt;
  std::istringstream in(*ppm);
  std::string magic;
  int maxval = 0;
  Raster r;
  in >> magic >> r.width >> r.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || r.width <= 0 || r.height <= 0) return std::nullopt;
  r.rgb.resize(static_cast<std::size_t>(r.width) * r.height * 3);
  in.read(reinterpret_cast<char*>(r.rgb.data()), static_cast<std::streamsize>(r.rgb.size()));
  if (!in) return std::nullopt;
  return r;
}

// Width and height from a PNG file's header, or nothing when it is none.
inline std::optional<std::pair<uint32_t, uint32_t>> PngSize(const std::string& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  auto be32 = [&](std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
  };
  return std::make_pair(be32(16), be32(20));
}

#define KXV_NEED_TOOL(name) \
  if (!::kxv::test::HaveTool(name)) GTEST_SKIP() << (name) << " is not installed"

}  // namespace kxv::test

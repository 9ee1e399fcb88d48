// kxview render: pages to PDF, SVG, PNG or plain text.
#include <fmt/format.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "bdt/output.h"
#include "viewer/commands.h"
#include "viewer/error.h"
#include "viewer/file_io.h"
#include "viewer/output_files.h"
#include "viewer/page_ranges.h"
#include "viewer/progress.h"
#include "viewer/session.h"
#include "viewer/units.h"
#include "viewer/utf.h"

namespace kxv::viewer {

namespace {

using kxv::bdt::OutputFormat;

// `file_per_page` decides more than naming: whether the sink gets one path or asks for one per
// page, whether standard output is refused, and when the output paths are checked.
struct FormatInfo {
  const char* name;
  const char* extension;
  OutputFormat format;
  bool file_per_page;
};

constexpr FormatInfo kFormats[] = {
    {"pdf", ".pdf", OutputFormat::kPdf, false},
    {"svg", ".svg", OutputFormat::kSvg, true},
    {"png", ".png", OutputFormat::kPng, true},
    {"txt", ".txt", OutputFormat::kText, false},
};

// An explicit format wins, then the output's extension, then pdf when there is no output name or
// it is "-". "out.PNG" gives png, but "report" without an extension is an error and does not fall
// back to pdf. The reference points into kFormats, so it stays valid for the whole run.
const FormatInfo& ChooseFormat(const RenderOptions& o) {
  std::string name = o.format;
  if (name.empty() && !o.output.empty() && o.output != "-") {
    std::string ext = std::filesystem::path(o.output).extension().string();
    // tolower is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatInfo& f : kFormats) {
      if (ext == f.extension) return f;
    }
    throw Error(fmt::format(
        "cannot tell the format from the name '{}'; give --format pdf, svg, png or txt",
        o.output));
  }
  if (name.empty()) name = "pdf";
  // Unlike the extension, the name is compared as written, so "PDF" is refused.
  for (const FormatInfo& f : kFormats) {
    if (name == f.name) return f;
  }
  throw Error(fmt::format("unknown format '{}'; use pdf, svg, png or txt", name));
}

// The output's path: as given, or the input's name with the format's
// extension in the current folder.
std::string TargetPath(const RenderOptions& o, const FormatInfo& f) {
  if (!o.output.empty()) return o.output;
  // Only the last extension is replaced: "logs/run.old.prn" becomes "run.old.pdf" for pdf.
  return std::filesystem::path(o.input).filename().replace_extension(f.extension).string();
}

// "out/report.png" and page 7 give "out/report-0007.png".
std::string PageFilePath(const std::string& target, const FormatInfo& f, uint32_t page) {
  std::filesystem::path p(target);
  // A target without an extension takes the format's. The number is padded to at least four
  // digits, so page 12345 keeps all five.
  const std::string ext = p.has_extension() ? p.extension().string() : f.extension;
  const std::string stem = p.stem().string();
  return (p.parent_path() / fmt::format("{}-{:04}{}", stem, page, ext)).string();
}

// The sink keeps a callback that refers to `pages`, `files` and `format`, so the caller must keep
// these alive for as long as pages may be emitted; `target` is copied.
std::unique_ptr<kxv::bdt::OutputSink> OpenSink(const RenderOptions& o,
                                               const LayoutSettings& settings,
                                               const FormatInfo& format,
                                               const std::string& target,
                                               const std::vector<uint32_t>& pages,
                                               OutputFiles& files) {
  PaperSize paper = ParsePaper(o.paper);
  if (o.landscape) paper = Landscape(paper);
  kxv::bdt::OutputOptions out;
  out.format = format.format;
  // A single-file format registers its one output now; the others register a file each time the
  // callback asks for a page's path.
  if (!format.file_per_page) out.path = files.Add(target);
  // Every page drawn is emitted, so the n-th page emitted is pages[n].
  out.page_path = [&pages, &files, &format, target](uint32_t n) {
    // `pages` counts from 0 and file names from 1. With pages {2, 6}, the second page emitted (n =
    // 1) becomes page 7 and its name ends in "-0007".
    const uint32_t page = n < pages.size() ? pages[n] + 1 : n + 1;
    return files.Add(PageFilePath(target, format, page));
  };
  out.page_width_pt = paper.width_pt;
  out.page_height_pt = paper.height_pt;
  out.dpi = o.dpi;
  out.title = std::filesystem::path(o.input).filename().string();
  out.face_name = settings.font_name.value_or("");
  std::string error;
  auto sink = kxv::bdt::OpenOutput(out, &error);
  if (!sink) throw Error(error.empty() ? "cannot start the output" : error);
  return sink;
}

// Splits the selection into runs for Session::Render. Pages {0, 1, 2, 6} become Render(0, 3) and
// Render(6, 1); a hundred consecutive pages become 64 and then 36. The page progress moves on
// between batches, so a larger batch would show it less often.
void DrawPages(Session& session, InputFile& file, const std::vector<uint32_t>& pages,
               bool quiet) {
  Progress rendering("rendering", Progress::Wanted(quiet));
  const ObservedReads reads(file, [&](uint32_t n) { rendering.AddBytes(n); });
  const auto total = static_cast<uint32_t>(pages.size());
  for (uint32_t i = 0; i < total;) {
    rendering.SetPages(i, total);
    // Consecutive pages are drawn by one call, a batch at a time.
    uint32_t n = 1;
    while (i + n < total && n < 64 && pages[i + n] == pages[i] + n) ++n;
    session.Render(pages[i], n);
    i += n;
  }
}

// Goes to standard error to keep messages apart from output. One file reports the pages drawn,
// since a PDF holds many; several files mean one page each, so their number is the page count.
void Summarize(const std::vector<std::string>& finals, std::size_t page_count) {
  if (finals.size() == 1) {
    std::fprintf(stderr, "%s: %zu page%s\n", finals.front().c_str(), page_count,
                 page_count == 1 ? "" : "s");
  } else if (!finals.empty()) {
    std::fprintf(stderr, "%s ... %s: %zu pages\n", finals.front().c_str(),
                 finals.back().c_str(), finals.size());
  }
}

}  // namespace

// The order matters: mistakes in the options are caught before the input is opened, paths are
// checked before drawing, and the files are committed only after the sink has finished. An
// exception on the way therefore leaves Commit uncalled.
int RunRender(const RenderOptions& o, const LayoutSettings& settings) {
  std::error_code ec;
  // The overload with `ec` does not throw; a path that does not exist yet simply counts as no
  // directory.
  if (!o.output.empty() && o.output != "-" && std::filesystem::is_directory(o.output, ec)) {
    throw Error(fmt::format(
        "cannot write '{}': it is a directory; give a file name with -o", o.output));
  }
  const FormatInfo& format = ChooseFormat(o);
  const std::string target = TargetPath(o, format);
  if (format.file_per_page && target == "-") {
    throw Error(fmt::format(
        "{} writes one file per page and cannot go to standard output; give -o NAME",
        format.name));
  }
  if (target == "-" && format.format == OutputFormat::kPdf && isatty(STDOUT_FILENO) == 1) {
    throw Error(
        "PDF is not for a terminal: send standard output to a file or a program "
        "('-o - > report.pdf', '-o - | lpr'), or give -o NAME");
  }
  // {1, 0} is the whole document, as a last page of 0 runs to the end.
  const std::vector<PageRange> ranges =
      o.pages.empty() ? std::vector<PageRange>{{1, 0}} : ParsePageRanges(o.pages);

  InputFile file(o.input);
  // Per-page names cannot be checked here, because the pages are not known until the input has
  // been scanned. Device and inode identify the input whatever path leads to it.
  if (target != "-" && !format.file_per_page) {
    CheckOutputPath(target, file.device(), file.inode());
  }
  OutputFiles files(target);

  // The sink outlives the session, whose rendering context draws into it.
  std::unique_ptr<kxv::bdt::OutputSink> sink;
  std::unique_ptr<Session> session;
  {
    // The session is held by pointer so that it survives this block, while the scan's progress and
    // observer end here; DrawPages sets up its own.
    Progress scanning("scanning", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { scanning.AddBytes(n); });
    session = std::make_unique<Session>(file, settings, nullptr);
  }
  const std::vector<uint32_t> pages = ResolvePages(ranges, session->page_count());
  if (format.file_per_page) {
    // All the names are checked before the first page is drawn, so a bad path for a late page
    // stops the run early.
    for (uint32_t page : pages) {
      CheckOutputPath(PageFilePath(target, format, page + 1), file.device(), file.inode());
    }
  }
  // Opened only now because the names of its page files depend on the resolved list.
  sink = OpenSink(o, settings, format, target, pages, files);
  session->set_sink(sink.get());
  if (o.highlight) {
    const auto text = Utf8ToUtf16(*o.highlight);
    if (!text || text->empty()) {
      throw Error("the --highlight text is empty or not UTF-8; give the text to mark");
    }
    session->SetHighlight(*text, o.ignore_case);
  }

  DrawPages(*session, file, pages, settings.quiet);
  std::string error;
  // Errors that surface only when the output is completed are caught here, before the commit; the
  // sink's own message is preferred when it gives one.
  if (!sink->Finish(&error)) {
    throw Error(error.empty() ? fmt::format("cannot write '{}'", target) : error);
  }
  files.Commit();
  if (!settings.quiet && target != "-") Summarize(files.Finals(), pages.size());
  return kExitOk;
}

}  // namespace kxv::viewer

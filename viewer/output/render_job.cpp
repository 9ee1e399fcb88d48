#include "viewer/output/render_job.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>

#include "viewer/common/error.h"
#include "viewer/common/page_ranges.h"
#include "viewer/common/progress.h"
#include "viewer/common/shown_text.h"
#include "viewer/common/units.h"
#include "viewer/common/utf.h"
#include "viewer/document/code_page_choice.h"
#include "viewer/document/document.h"
#include "viewer/document/file_io.h"
#include "viewer/document/file_settings.h"
#include "viewer/document/memory_budget.h"
#include "viewer/output/fit_report.h"
#include "viewer/output/join_output.h"
#include "viewer/output/ordered_join.h"
#include "viewer/output/output_files.h"
#include "viewer/output/paper_settings.h"
#include "viewer/output/parallel_render.h"

namespace kxv::viewer {

using kxv::bdt::FormatList;
using kxv::bdt::FormatWord;
using FormatInfo = kxv::bdt::OutputWriter;

const kxv::bdt::OutputWriter& ChooseFormat(const RenderJob::Options& o) {
  if (o.format.empty() && !o.output.empty() && o.output != "-") {
    const std::string ext = std::filesystem::path(o.output).extension().string();
    if (const FormatInfo* f = kxv::bdt::WriterForExtension(ext)) return *f;
    throw Error(fmt::format("cannot tell the format from the name '{}'; give --format {}", o.output,
                            FormatList(FormatWord::kName, "or")));
  }
  if (o.format.empty()) return kxv::bdt::DefaultWriter();
  if (const FormatInfo* f = kxv::bdt::FindWriter(o.format)) return *f;
  throw Error(
      fmt::format("unknown format '{}'; use {}", o.format, FormatList(FormatWord::kName, "or")));
}

void CheckTerminal(const FormatInfo& format, const std::string& target, const std::string& advice) {
  if (target == "-" && !format.to_terminal && isatty(STDOUT_FILENO) == 1) {
    throw Error(fmt::format("{} is not for a terminal: {}", format.title, advice));
  }
}

kxv::bdt::OutputOptions BaseOutput(const RenderJob::Options& o, const LayoutSettings& settings,
                                   const FormatInfo& format) {
  const PaperSettings paper = ResolvePaperSettings(
      {.paper = o.paper, .landscape = o.landscape, .fit = o.fit, .wrap = o.wrap, .dpi = o.dpi});
  kxv::bdt::OutputOptions out;
  out.format = format.format;
  out.page_width_pt = paper.paper.width_pt;
  out.page_height_pt = paper.paper.height_pt;
  out.dpi = paper.dpi;
  out.title = std::filesystem::path(o.name.empty() ? o.input : o.name).filename().string();
  out.face_name = settings.font_name.value_or("");
  out.fit = paper.fit;
  out.wrap = paper.wrap;
  out.part = o.pdf_part;
  return out;
}

namespace {

// The output's path: as given, or the input's name with the format's
// extension in the current folder.
std::string TargetPath(const RenderJob::Options& o, const FormatInfo& f) {
  if (!o.output.empty()) return o.output;
  return std::filesystem::path(o.input).filename().replace_extension(f.extension).string();
}

// "out/report.png" and page 7 give "out/report-0007.png".
std::string PageFilePath(const std::string& target, const FormatInfo& f, uint32_t page) {
  std::filesystem::path p(target);
  const std::string ext = p.has_extension() ? p.extension().string() : std::string(f.extension);
  const std::string stem = p.stem().string();
  return (p.parent_path() / fmt::format("{}-{:04}{}", stem, page, ext)).string();
}

// A page set on more than one sheet: its second sheet (index 1) of page 7
// is "out/report-0007_02.png".
std::string SheetFilePath(const std::string& target, const FormatInfo& f, uint32_t page,
                          uint32_t index) {
  return kxv::bdt::SheetPath(PageFilePath(target, f, page), index);
}

std::unique_ptr<kxv::bdt::OutputSink> Open(const kxv::bdt::OutputOptions& out) {
  std::string error;
  auto sink = kxv::bdt::OpenOutput(out, &error);
  if (!sink) throw Error(error.empty() ? "cannot start the output" : error);
  return sink;
}

std::unique_ptr<kxv::bdt::OutputSink> OpenSink(const RenderJob::Options& o,
                                               const LayoutSettings& settings,
                                               const FormatInfo& format, const std::string& target,
                                               const std::vector<uint32_t>& pages,
                                               const std::vector<kxv::bdt::PageForm>& forms,
                                               OutputFiles& files) {
  kxv::bdt::OutputOptions out = BaseOutput(o, settings, format);
  if (!format.file_per_page) out.path = files.Add(target);
  out.page_form = [&forms](uint32_t n) {
    return n < forms.size() ? forms[n] : kxv::bdt::PageForm{};
  };
  // Every page drawn is emitted, so the n-th page emitted is pages[n].
  const auto number = [&pages](uint32_t n) { return n < pages.size() ? pages[n] + 1 : n + 1; };
  out.page_number = number;
  out.page_path = [number, &files, &format, target](uint32_t n) {
    return files.Add(PageFilePath(target, format, number(n)));
  };
  out.sheet_path = [number, &files, &format, target](uint32_t n, uint32_t index) {
    return files.Add(SheetFilePath(target, format, number(n), index));
  };
  return Open(out);
}

std::u16string HighlightText(const RenderJob::Options& o) {
  const auto text = Utf8ToUtf16(*o.highlight);
  if (!text || text->empty()) {
    throw Error("the --highlight text is empty or not UTF-8; give the text to mark");
  }
  // The filter counts the text in 16 bits: a longer one would be cut.
  if (text->size() > 0xFFFF) {
    throw Error("the --highlight text is too long: keep it under 65536 units");
  }
  return *text;
}

// How many pages from pages[i] on, before `end`, one Render draws:
// consecutive pages go in one call, a batch of at most 64 at a time.
uint32_t BatchAt(const std::vector<uint32_t>& pages, std::size_t i, std::size_t end) {
  uint32_t n = 1;
  while (i + n < end && n < 64 && pages[i + n] == pages[i] + n) ++n;
  return n;
}

// Draws `pages[begin, end)` a batch at a time; stops early when `stop`
// turns true.
void DrawRange(Document& document, const std::vector<uint32_t>& pages, std::size_t begin,
               std::size_t end, const std::atomic<bool>& stop, SharedProgress& progress) {
  for (std::size_t i = begin; i < end && !stop.load(std::memory_order_relaxed);) {
    const uint32_t n = BatchAt(pages, i, end);
    document.Draw(pages[i], n);
    i += n;
    progress.pages.fetch_add(n, std::memory_order_relaxed);
  }
}

// What the threads of one render share; all of it is set before they
// start and only read while they run, but for the fallback names.
struct ChunkPlan {
  const RenderJob::Options* options = nullptr;
  const LayoutSettings* settings = nullptr;
  const FormatInfo* format = nullptr;
  const std::string* target = nullptr;
  const Document* scanned = nullptr;
  const InputFile* input = nullptr;
  const std::vector<uint32_t>* pages = nullptr;
  const std::vector<kxv::bdt::PageForm>* forms = nullptr;  // of the pages of the list
  OutputFiles* files = nullptr;
  unsigned jobs = 1;  // the threads that draw the chunks
  std::vector<PageChunk> chunks{};
  std::optional<std::u16string> highlight{};
  // PDF and text: one part per chunk, in memory when they fit there, else
  // in files.
  bool parts_in_memory = false;
  std::vector<std::string> part_bytes{};
  std::vector<std::string> part_paths{};
  std::vector<std::string> page_paths{};  // SVG and PNG: one per page of the list
  std::mutex files_lock{};                // for names beyond the list, and of further sheets
  std::vector<kxv::bdt::PageFit> fits{};  // of the pages of the list; each thread fills its own
};

// One thread's share: the file opened again, a document from the scanned
// one's records, a sink of its own made on this thread (the font map of
// the drawing library belongs to the thread that asks for it).
bool DrawChunk(ChunkPlan& plan, std::size_t index, const std::atomic<bool>& stop,
               SharedProgress& progress) {
  const RenderJob::Options& o = *plan.options;
  const PageChunk chunk = plan.chunks[index];
  InputFile file(o.input);
  if (file.device() != plan.input->device() || file.inode() != plan.input->inode() ||
      file.size() != plan.input->size()) {
    throw Error(fmt::format(
        "'{}' changed while it was read (it had {} bytes, now {}); run kxview again once "
        "nothing writes to it",
        o.input, plan.input->size(), file.size()));
  }
  kxv::bdt::OutputOptions out = BaseOutput(o, *plan.settings, *plan.format);
  if (!plan.format->file_per_page && plan.parts_in_memory) {
    out.target = kxv::bdt::OutputTarget::Memory(&plan.part_bytes[index]);
  } else if (!plan.format->file_per_page) {
    out.path = plan.part_paths[index];
  }
  out.part = true;
  out.page_path = [&plan, chunk](uint32_t n) {
    const std::size_t k = chunk.begin + n;
    if (k < chunk.end) return plan.page_paths[k];
    const std::lock_guard<std::mutex> hold(plan.files_lock);
    return plan.files->AddScratch();
  };
  const auto number = [&plan, chunk](uint32_t n) {
    const std::size_t k = chunk.begin + n;
    return k < chunk.end ? (*plan.pages)[k] + 1 : static_cast<uint32_t>(k + 1);
  };
  out.page_number = number;
  out.sheet_path = [&plan, number](uint32_t n, uint32_t index) {
    const std::lock_guard<std::mutex> hold(plan.files_lock);
    return plan.files->Add(SheetFilePath(*plan.target, *plan.format, number(n), index));
  };
  out.page_form = [&plan, chunk](uint32_t n) {
    const std::size_t k = chunk.begin + n;
    return k < chunk.end ? (*plan.forms)[k] : kxv::bdt::PageForm{};
  };
  // The sink outlives the document, whose rendering context draws into it.
  const std::unique_ptr<kxv::bdt::OutputSink> sink = Open(out);
  // The records of this chunk's pages are all it draws from; they are the
  // scanned document's own, shared.
  const std::span<const uint32_t> own_pages(plan.pages->data() + chunk.begin,
                                            chunk.end - chunk.begin);
  Document document = plan.scanned->ForThread(file, sink.get(), own_pages);
  if (plan.highlight) document.SetHighlight(*plan.highlight, o.ignore_case);
  const ObservedReads reads(
      file, [&progress](uint32_t n) { progress.bytes.fetch_add(n, std::memory_order_relaxed); });
  DrawRange(document, *plan.pages, chunk.begin, chunk.end, stop, progress);
  if (stop.load()) return false;
  std::string error;
  if (!sink->Finish(&error)) {
    throw Error(error.empty() ? fmt::format("cannot write '{}'", out.path) : error);
  }
  const std::vector<kxv::bdt::PageFit> fits = sink->Fits();
  for (std::size_t n = 0; n < fits.size() && chunk.begin + n < chunk.end; ++n) {
    plan.fits[chunk.begin + n] = fits[n];
  }
  return true;
}

void DrawInParallel(ChunkPlan& plan, const std::string& target, bool quiet) {
  const auto total = static_cast<uint32_t>(plan.pages->size());
  const bool single_file = !plan.format->file_per_page;
  std::string joined;
  if (single_file) {
    joined = plan.files->Add(target);
    if (plan.parts_in_memory) {
      plan.part_bytes.resize(plan.chunks.size());
    } else {
      for (std::size_t i = 0; i < plan.chunks.size(); ++i) {
        plan.part_paths.push_back(plan.files->AddScratch());
      }
    }
  } else {
    for (uint32_t page : *plan.pages) {
      plan.page_paths.push_back(plan.files->Add(PageFilePath(target, *plan.format, page + 1)));
    }
  }

  // The parts are joined as they are done, while the later ones are drawn.
  std::unique_ptr<OrderedJoin> join;
  if (single_file) {
    kxv::bdt::OutputOptions out = BaseOutput(*plan.options, *plan.settings, *plan.format);
    out.path = joined;
    std::vector<kxv::bdt::OutputTarget> parts;
    if (plan.parts_in_memory) {
      for (std::string& bytes : plan.part_bytes) {
        parts.push_back(kxv::bdt::OutputTarget::Memory(&bytes));
      }
    } else {
      for (const std::string& path : plan.part_paths) {
        parts.push_back(kxv::bdt::OutputTarget::File(path));
      }
    }
    join = std::make_unique<OrderedJoin>(out, std::move(parts), [&target](const std::string& e) {
      return fmt::format(
          "cannot put the parts of '{}' together: {}; render it again with "
          "--jobs 1",
          target, e);
    });
  }

  SharedProgress progress;
  {
    Progress rendering("rendering", Progress::Wanted(quiet));
    uint64_t shown_bytes = 0;
    // Each thread takes the next chunk not yet taken, so that a thread the
    // machine gives less time to draws fewer of them.
    std::atomic<std::size_t> next{0};
    RunOnThreads(
        std::min<std::size_t>(plan.jobs, plan.chunks.size()),
        [&](std::size_t, const std::atomic<bool>& stop) {
          for (std::size_t index = next++;
               index < plan.chunks.size() && !stop.load() && !(join && join->failed());
               index = next++) {
            if (DrawChunk(plan, index, stop, progress) && join) join->Ready(index);
          }
        },
        [&] {
          const uint64_t bytes = progress.bytes.load(std::memory_order_relaxed);
          rendering.AddBytes(bytes - shown_bytes);
          shown_bytes = bytes;
          rendering.SetPages(progress.pages.load(std::memory_order_relaxed), total);
        });
  }
  if (join) join->Finish();
}

void DrawPages(Document& document, InputFile& file, const std::vector<uint32_t>& pages,
               bool quiet) {
  Progress rendering("rendering", Progress::Wanted(quiet));
  const ObservedReads reads(file, [&](uint32_t n) { rendering.AddBytes(n); });
  const auto total = static_cast<uint32_t>(pages.size());
  for (uint32_t i = 0; i < total;) {
    rendering.SetPages(i, total);
    const uint32_t n = BatchAt(pages, i, total);
    document.Draw(pages[i], n);
    i += n;
  }
}

// The fewest pages worth a thread. KXV_MIN_CHUNK_PAGES changes it, so
// that the tests can draw small documents on several threads.
std::size_t MinChunkPages() {
  const char* text = std::getenv("KXV_MIN_CHUNK_PAGES");
  if (text == nullptr || *text == '\0') return kMinChunkPages;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return *end == '\0' && value > 0 ? value : kMinChunkPages;
}

// How many of `wanted` threads fit the memory budget. Throws Error when
// not even one page fits, before anything is drawn.
unsigned JobsFitting(const RenderJob::Options& o, const LayoutSettings& settings,
                     const FormatInfo& format, const Document& document,
                     const std::vector<uint32_t>& pages, unsigned wanted) {
  const uint64_t budget = document.memory_budget();
  const uint64_t records = RecordBytes(document.page_count());
  uint64_t image = 0;
  if (format.raster) {
    const kxv::bdt::OutputOptions out = BaseOutput(o, settings, format);
    image = PageImageBytes(out.page_width_pt, out.page_height_pt, out.dpi);
    if (records + image > budget) {
      throw Error(fmt::format(
          "a page at {} dpi is an image of {}, which with the page records ({}) passes "
          "the memory budget of {}; give a lower --dpi, or --max-memory {}M or more if the "
          "machine has it",
          o.dpi, MemoryText(image), MemoryText(records), MemoryText(budget),
          (records + image) / (1 << 20) + 1));
    }
  }
  return JobsWithinBudget(pages, wanted, MinChunkPages(), budget, records, image);
}

// The pages are split into this many chunks for each thread: a thread
// that is done takes the next one, and the threads end close together
// however the machine shares its time among them.
constexpr unsigned kChunksPerThread = 4;

// The parts of a document of up to this many bytes are drawn into memory
// and assembled from there, with no files to write, read back and
// remove; a longer document's go to files, so that what it holds stays
// what its threads need, whatever its length.
constexpr uint64_t kMemoryPartsInput = uint64_t{48} << 20;

// Whether the parts of `file` fit in memory beside the page records: a
// part takes about as many bytes as the text it draws, or a few times as
// many for text whose characters take several bytes in UTF-8; four times
// is allowed for.
bool PartsFitInMemory(const InputFile& file, const Document& document) {
  const uint64_t size = file.size();
  return size <= kMemoryPartsInput &&
         RecordBytes(document.page_count()) + 4 * size <= document.memory_budget() / 2;
}

// Scans, draws and commits the output, and tells `result` of it.
void Draw(const RenderJob::Options& o, const LayoutSettings& settings, const FormatInfo& format,
          const std::string& target, const std::vector<PageRange>& ranges, InputFile& file,
          OutputFiles& files, RenderJob::Result& result) {
  // The sink outlives the document, whose rendering context draws into it.
  std::unique_ptr<kxv::bdt::OutputSink> sink;
  std::unique_ptr<Document> document;
  // The font configuration loads while the file is scanned, which draws
  // nothing; where no thread can be had for it, it loads after the scan.
  std::future<void> fonts;
  try {
    fonts = std::async(std::launch::async, [] { kxv::bdt::PrepareOutput(); });
  } catch (const std::system_error&) {
  }
  {
    Progress scanning("scanning", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { scanning.AddBytes(n); });
    document = std::make_unique<Document>(file, settings, nullptr);
  }
  const std::vector<uint32_t> pages = ResolvePages(ranges, document->page_count());
  if (format.file_per_page) {
    for (uint32_t page : pages) {
      CheckOutputPath(PageFilePath(target, format, page + 1), file.device(), file.inode(),
                      OutputUse::kPageFile);
    }
  }
  // The trace is one stream of the filter's steps: it is written from one
  // thread only.
  const unsigned wanted = JobsWithinAddressSpace(!settings.trace_path.empty() ? 1
                                                 : o.jobs != 0                ? o.jobs
                                                                              : DefaultJobs());
  const unsigned jobs = JobsFitting(o, settings, format, *document, pages, wanted);
  // Loaded here, before any thread draws: a configuration that failed to
  // load is loaded again by each thread that uses it, which fontconfig
  // does not survive.
  if (fonts.valid()) fonts.wait();
  if (std::string error; !kxv::bdt::LoadFonts(&error)) throw Error(error);
  std::vector<PageChunk> chunks =
      SplitPages(pages.size(), jobs > 1 ? jobs * kChunksPerThread : 1, MinChunkPages());
  std::vector<kxv::bdt::PageForm> forms;
  forms.reserve(pages.size());
  const auto record_of = [&document](uint32_t k) { return document->Record(k); };
  for (uint32_t page : pages) {
    forms.push_back(FormOfPage(page, document->page_count(), record_of));
  }
  std::vector<kxv::bdt::PageFit> fits;
  if (chunks.size() > 1) {
    ChunkPlan plan{.options = &o,
                   .settings = &settings,
                   .format = &format,
                   .target = &target,
                   .scanned = document.get(),
                   .input = &file,
                   .pages = &pages,
                   .forms = &forms,
                   .files = &files,
                   .jobs = jobs,
                   .chunks = std::move(chunks),
                   .highlight = o.highlight ? std::optional(HighlightText(o)) : std::nullopt,
                   .parts_in_memory = PartsFitInMemory(file, *document),
                   .fits = std::vector<kxv::bdt::PageFit>(pages.size())};
    DrawInParallel(plan, target, settings.quiet);
    fits = std::move(plan.fits);
  } else {
    sink = OpenSink(o, settings, format, target, pages, forms, files);
    document->SetSink(sink.get());
    if (o.highlight) document->SetHighlight(HighlightText(o), o.ignore_case);

    DrawPages(*document, file, pages, settings.quiet);
    std::string error;
    if (!sink->Finish(&error)) {
      throw Error(error.empty() ? fmt::format("cannot write '{}'", target) : error);
    }
    fits = sink->Fits();
  }
  files.Commit();
  result.pages = pages.size();
  result.sheets = pages.size();
  if (fits.size() == pages.size()) {
    for (const kxv::bdt::PageFit& f : fits) result.sheets += f.sheets - 1;
  }
  result.outputs = files.Finals();
  // The files of pages set on several sheets in the order of the pages,
  // wherever the threads that drew them named them.
  if (format.file_per_page && fits.size() == pages.size()) {
    result.outputs.clear();
    for (std::size_t k = 0; k < pages.size(); ++k) {
      result.outputs.push_back(PageFilePath(target, format, pages[k] + 1));
      for (uint32_t sheet = 1; sheet < fits[k].sheets; ++sheet) {
        result.outputs.push_back(SheetFilePath(target, format, pages[k] + 1, sheet));
      }
    }
  }
  const std::string of = o.warn_as.empty() ? std::string() : "'" + ShownText(o.warn_as) + "': ";
  if (const std::string fitted = FitMessage(pages, fits); !fitted.empty()) {
    result.warnings.push_back(of + fitted);
  }
  if (const uint64_t count = document->undecodable(); count > 0) {
    result.warnings.push_back(UndecodableMessage(count, document->code_page(), o.warn_as));
  }
}

}  // namespace

}  // namespace kxv::viewer

namespace kxv {

RenderJob::Result RenderJob::Run() const {
  using namespace kxv::viewer;
  const Options& o = options_;
  Result result;
  try {
    std::error_code ec;
    if (!o.output.empty() && o.output != "-" && std::filesystem::is_directory(o.output, ec)) {
      throw Error(
          fmt::format("cannot write '{}': it is a directory; give a file name with -o", o.output));
    }
    const FormatInfo& format = ChooseFormat(o);
    const std::string target = TargetPath(o, format);
    if (!format.to_stream && target == "-") {
      if (format.file_per_page) {
        throw Error(fmt::format(
            "{} writes one file per page and cannot go to standard output; give -o NAME",
            format.name));
      }
      throw Error(fmt::format("{} cannot go to standard output; give -o NAME", format.name));
    }
    CheckTerminal(format, target,
                  fmt::format("send standard output to a file or a program ('-o - > report{}', "
                              "'-o - | lpr'), or give -o NAME",
                              format.extension));
    const std::vector<PageRange> ranges =
        o.pages.empty() ? std::vector<PageRange>{{1, 0}} : ParsePageRanges(o.pages);

    InputFile file(o.input);
    const FileSettings resolved = SettingsForFile(file, layout_);
    const LayoutSettings& settings = resolved.settings;
    if (!resolved.code_page.warning.empty()) {
      const std::string of = o.warn_as.empty() ? std::string() : "'" + ShownText(o.warn_as) + "': ";
      result.warnings.push_back(of + resolved.code_page.warning);
    }
    if (target != "-") {
      CheckOutputPath(target, file.device(), file.inode(),
                      format.file_per_page ? OutputUse::kPageFile : OutputUse::kOneFile);
    }
    OutputFiles files(target);
    try {
      Draw(o, settings, format, target, ranges, file, files, result);
    } catch (const Error& e) {
      // The files being written have private names; the user knows others.
      throw Error(files.Explain(e.what()));
    }
    if (target == "-") result.outputs.clear();
  } catch (const Error& e) {
    result = Result{};
    result.error = e.what();
  }
  return result;
}

}  // namespace kxv

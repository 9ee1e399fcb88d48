// SVG: one file per page, each to the options' PageTarget.
#include <cairo-svg.h>
#include <cairo.h>

#include <memory>
#include <string>

#include "bdt/include/kxv/output.h"
#include "bdt/output/cairo_page.h"
#include "bdt/output/output_file.h"

namespace kxv::bdt {

namespace {

// `closure` is the page's OutputFile, as OpenPageSurface passes it. A failed write becomes a cairo
// error that stays on the surface until ClosePageSurface reads it.
cairo_status_t WriteOut(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<OutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                : CAIRO_STATUS_WRITE_ERROR;
}

class SvgSink final : public CairoPageSink {
 public:
  SvgSink(const OutputOptions& options, OutputTarget first)
      : CairoPageSink(options, 1, false, false), first_(std::move(first)) {}
  // A surface is left here when a page was opened but not closed. Destroying it may still call
  // WriteOut, so it happens in the body, while file_ is alive.
  ~SvgSink() override {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }

 private:
  cairo_surface_t* OpenPageSurface(uint32_t n) override {
    const OutputTarget target = n == 0 ? first_ : PageTarget(options(), n);
    file_ = std::make_unique<OutputFile>();
    if (!file_->Open(target)) {
      Fail(file_->error());
      return nullptr;
    }
    AddFile(target.name());
    surface_ = cairo_svg_surface_create_for_stream(WriteOut, file_.get(), options().page_width_pt,
                                                   options().page_height_pt);
    // cairo answers a failed creation with an error surface, not null, hence the status test. The
    // member goes back to null so that the destructor does not destroy it again.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      Fail(Problem(cairo_surface_status(surface_)));
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    return surface_;
  }

  void ClosePageSurface(uint32_t /*n*/) override {
    // Finishing sends the rest of the SVG through WriteOut, so the status is read only after it,
    // and the file must stay open until then.
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) Fail(Problem(status));
    if (!file_->Close()) Fail(file_->error());
    file_.reset();
  }

  void FinishOutput() override {
    // The first page's file was made in advance; without pages it goes.
    if (PagesEmitted() == 0) first_.Discard();
  }

  std::string Problem(cairo_status_t status) const {
    // The file's own error comes before cairo's general write error. file_ must be set here, so
    // callers come before it is reset.
    if (!file_->error().empty()) return file_->error();
    return "could not make the SVG file '" + file_->path() +
           "': " + cairo_status_to_string(status) +
           ". Check the free memory and disk space, then try again.";
  }

  OutputTarget first_;
  std::unique_ptr<OutputFile> file_;
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace

std::unique_ptr<OutputSink> MakeSvgSink(const OutputOptions& options, std::string* error) {
  // The first page's file is made now, so that a folder that cannot take
  // it is reported before any work is done.
  OutputTarget first = PageTarget(options, 0);
  OutputFile probe;
  if (!probe.Open(first)) {
    *error = probe.error();
    return nullptr;
  }
  // Closed before the sink exists, as page 0 opens the same target again.
  probe.Close();
  return std::make_unique<SvgSink>(options, std::move(first));
}

}  // namespace kxv::bdt

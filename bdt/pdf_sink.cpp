// PDF: one file holding every page, its text extractable, its title set.
// A document that ends without a page gets one blank page from cairo, so
// that the file is still one a reader opens.
#include <cairo-pdf.h>
#include <cairo.h>

#include <memory>
#include <string>

#include "bdt/cairo_page.h"
#include "bdt/output_backends.h"
#include "bdt/output_file.h"

namespace kxv::bdt {

namespace {

// cairo calls this with the bytes it has ready. A failed write becomes an error status on the
// surface, where Check finds it.
cairo_status_t WriteOut(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<OutputFile*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                 : CAIRO_STATUS_WRITE_ERROR;
}

class PdfSink final : public CairoPageSink {
 public:
  explicit PdfSink(const OutputOptions& options) : CairoPageSink(options, 1, false, true) {}
  // Destroying an unfinished surface can still write through WriteOut, so it happens in the body,
  // while file_ is alive. surface_ is null if Open failed at the file.
  ~PdfSink() override {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
  }

  bool Open(std::string* error) {
    const OutputOptions& o = options();
    if (!file_.Open(o.path)) {
      *error = file_.error();
      return false;
    }
    AddFile(o.path);
    // cairo keeps the address of file_, so the sink must stay where it is in memory from here on.
    surface_ = cairo_pdf_surface_create_for_stream(WriteOut, &file_, o.page_width_pt,
                                                   o.page_height_pt);
    // cairo reports failure through a surface in an error state, not through a null pointer.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      *error = Problem(cairo_surface_status(surface_));
      return false;
    }
    if (!o.title.empty()) {
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, o.title.c_str());
    }
    return true;
  }

 private:
  // One surface serves all pages, so the size is set before anything is drawn on the new page.
  cairo_surface_t* OpenPageSurface(uint32_t /*n*/) override {
    cairo_pdf_surface_set_size(surface_, options().page_width_pt, options().page_height_pt);
    return surface_;
  }

  void ClosePageSurface(uint32_t /*n*/) override {
    cairo_surface_show_page(surface_);
    Check();
  }

  void FinishOutput() override {
    // Finishing writes the rest of the PDF through file_, so it has to come before Close.
    cairo_surface_finish(surface_);
    Check();
    if (!file_.Close()) Fail(file_.error());
  }

  void Check() {
    const cairo_status_t status = cairo_surface_status(surface_);
    if (status != CAIRO_STATUS_SUCCESS) Fail(Problem(status));
  }

  std::string Problem(cairo_status_t status) const {
    // The file's own message goes first, since cairo learns from WriteOut only that a write
    // failed.
    if (!file_.error().empty()) return file_.error();
    return "could not make the PDF file '" + file_.path() + "': " +
           cairo_status_to_string(status) + ". Check the free memory and disk space, then try again.";
  }

  OutputFile file_;
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace

std::unique_ptr<OutputSink> MakePdfSink(const OutputOptions& options, std::string* error) {
  auto sink = std::make_unique<PdfSink>(options);
  if (!sink->Open(error)) return nullptr;
  return sink;
}

}  // namespace kxv::bdt

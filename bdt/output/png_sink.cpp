// PNG: one file per page, each to the options' PageTarget, at the
// options' resolution on a white background (see bdt/png_write.h).
#include <cairo.h>

#include <cmath>
#include <memory>
#include <string>

#include "bdt/include/kxv/output.h"
#include "bdt/output/cairo_page.h"
#include "bdt/output/output_file.h"
#include "bdt/output/png_write.h"

namespace kxv::bdt {

namespace {

// The largest image side cairo draws.
constexpr double kMaxPixels = 32767;

// Rounds half away from zero, as std::round does in MakePngSink, so the side checked there is the
// side the image gets: 612 points at 300 dpi is 612 * 300 / 72 = 2550 pixels.
int Pixels(double points, double dpi) { return static_cast<int>(std::lround(points * dpi / 72)); }

class PngSink final : public CairoPageSink {
 public:
  // Takes over `image`, which the destructor destroys. `first` is the target MakePngSink has
  // already opened once; it serves page 0.
  PngSink(const OutputOptions& options, OutputTarget first, cairo_surface_t* image)
      : CairoPageSink(options, options.dpi / 72, true, false),
        first_(std::move(first)),
        image_(image) {}
  ~PngSink() override { cairo_surface_destroy(image_); }

 private:
  // One image serves every page, so memory stays the same however many
  // pages there are.
  cairo_surface_t* OpenPageSurface(uint32_t /*n*/) override { return image_; }

  void ClosePageSurface(uint32_t n) override {
    // Cairo may hold drawing back, so the surface is flushed before its bytes are read directly
    // below.
    cairo_surface_flush(image_);
    const OutputTarget target = n == 0 ? first_ : PageTarget(options(), n);
    OutputFile file;
    if (!file.Open(target)) {
      Fail(file.error());
      return;
    }
    AddFile(target.name());
    const PageImage page{
        cairo_image_surface_get_data(image_), cairo_image_surface_get_width(image_),
        cairo_image_surface_get_height(image_), cairo_image_surface_get_stride(image_)};
    std::string error;
    const bool written = WritePng(page, options().dpi, file, &error);
    // Closed before the error is looked at, so that a failure to write the last bytes counts too.
    // The file's own message wins; the PNG message is used only when the file has none.
    const bool closed = file.Close();
    if (!file.error().empty()) {
      Fail(file.error());
    } else if (!written || !closed) {
      Fail("could not make the PNG file '" + target.name() + "': " + error +
           ". Check the free memory and disk space, then try again.");
    }
  }

  void FinishOutput() override {
    // The probe in MakePngSink opened this target, and without a page nothing has been written to
    // it.
    if (PagesEmitted() == 0) first_.Discard();
  }

  OutputTarget first_;
  cairo_surface_t* image_;
};

}  // namespace

std::unique_ptr<OutputSink> MakePngSink(const OutputOptions& options, std::string* error) {
  // Checked as doubles, before Pixels converts to int: 612 points at 4000 dpi would be 34000
  // pixels and is refused here.
  const double width = std::round(options.page_width_pt * options.dpi / 72);
  const double height = std::round(options.page_height_pt * options.dpi / 72);
  if (width < 1 || height < 1 || width > kMaxPixels || height > kMaxPixels) {
    *error = "a page of " + std::to_string(std::lround(width)) + " x " +
             std::to_string(std::lround(height)) +
             " pixels cannot be made into a PNG image; choose a resolution or page size "
             "that gives 1 to 32767 pixels a side";
    return nullptr;
  }
  OutputTarget first = PageTarget(options, 0);
  // Opening the first page's target now reports an unusable path before any page is drawn.
  OutputFile probe;
  if (!probe.Open(first)) {
    *error = probe.error();
    return nullptr;
  }
  probe.Close();
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, Pixels(options.page_width_pt, options.dpi),
                                 Pixels(options.page_height_pt, options.dpi));
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot make a page image for the PNG output: ") +
             cairo_status_to_string(cairo_surface_status(image)) +
             ". Choose a lower resolution or a smaller page.";
    // Cairo answers a failure with a surface in an error state, not null, and that is released
    // like any other. The probed target is given up as well.
    cairo_surface_destroy(image);
    first.Discard();
    return nullptr;
  }
  return std::make_unique<PngSink>(options, std::move(first), image);
}

}  // namespace kxv::bdt

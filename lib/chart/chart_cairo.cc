/*
 * Draws chart pictures with cairo into PNG or PDF bytes in memory, and measures text in the same
 * font. Both formats go through drawPicture, which paints the paper and then the layers in order,
 * so later shapes cover earlier ones. Coordinates stay in page units; only the PNG path scales
 * them. Cairo keeps an error in the object it struck, so the status is asked for once after a page
 * is drawn and passed on as words.
 */
#include "chart/chart_cairo.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <numbers>

namespace vesk {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Cairo hands over the file in pieces; closure must be the std::string that gathers them, alive
// until the surface is finished or destroyed.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string failureOf(cairo_status_t status) {
  return "cannot be drawn (" + std::string(cairo_status_to_string(status)) + ")";
}

void setColour(cairo_t* cr, const Colour& colour) {
  cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
}

void setFont(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, chartFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

void fillAndStroke(cairo_t* cr, const std::optional<Colour>& fill,
                   const std::optional<Stroke>& stroke) {
  if (fill) {
    setColour(cr, *fill);
    // A plain fill would use up the path and leave nothing for the stroke.
    if (stroke) {
      cairo_fill_preserve(cr);
    } else {
      cairo_fill(cr);
    }
  }
  if (stroke) {
    setColour(cr, stroke->colour);
    cairo_set_line_width(cr, stroke->width);
    // The dashes grow with the line: a width of 2 gives 8 on and 6 off. A count of 0 turns dashing
    // off, which also clears a pattern left by an earlier stroke.
    const double dash[] = {4 * stroke->width, 3 * stroke->width};
    cairo_set_dash(cr, dash, stroke->dashed ? 2 : 0, 0);
    cairo_stroke(cr);
  }
  // With neither fill nor stroke the path would still be there and join the next shape.
  cairo_new_path(cr);
}

void drawShape(cairo_t* cr, const PathShape& path) {
  if (path.points.empty()) return;
  cairo_move_to(cr, path.points.front().x, path.points.front().y);
  for (std::size_t i = 1; i < path.points.size(); ++i) {
    cairo_line_to(cr, path.points[i].x, path.points[i].y);
  }
  if (path.closed) cairo_close_path(cr);
  fillAndStroke(cr, path.fill, path.stroke);
}

void drawShape(cairo_t* cr, const CircleShape& circle) {
  // Without this, cairo would join the current point, if there is one, to the start of the arc by
  // a line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, circle.centre.x, circle.centre.y, circle.radius, 0, 2 * std::numbers::pi);
  fillAndStroke(cr, circle.fill, circle.stroke);
}

void drawShape(cairo_t* cr, const TextShape& text) {
  setFont(cr, text.size, text.bold);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.text.c_str(), &extents);
  // Cairo draws from the left end, so the anchor is turned into one: at 100 with an advance of 30,
  // middle starts at 85 and end at 70.
  double x = text.at.x;
  if (text.anchor == TextAnchor::middle) x -= extents.x_advance / 2;
  if (text.anchor == TextAnchor::end) x -= extents.x_advance;
  // The halo goes first, as its stroke lies half inside the letters and the text must cover that
  // half.
  if (text.halo) {
    cairo_move_to(cr, x, text.at.y);
    cairo_text_path(cr, text.text.c_str());
    setColour(cr, *text.halo);
    cairo_set_line_width(cr, text.haloWidth);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
  }
  // The text itself as text, so that a PDF's can be searched and copied.
  setColour(cr, text.colour);
  cairo_move_to(cr, x, text.at.y);
  cairo_show_text(cr, text.text.c_str());
  cairo_new_path(cr);
}

void drawPicture(cairo_t* cr, const ChartPicture& picture) {
  setColour(cr, picture.paper);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (const Layer& layer : picture.layers) {
    // A clip can only be made smaller, so the restore is what frees the next layer from this
    // one's.
    cairo_save(cr);
    if (layer.clipped) {
      const PageBox& plot = picture.plot;
      cairo_rectangle(cr, plot.left, plot.top, plot.right - plot.left, plot.bottom - plot.top);
      cairo_clip(cr);
    }
    for (const Shape& shape : layer.shapes) {
      std::visit([cr](const auto& each) { drawShape(cr, each); }, shape);
    }
    cairo_restore(cr);
  }
}

}  // namespace

struct TextMeter::Cairo {
  Surface surface;
  Context context;
};

TextMeter::TextMeter() : cairo_(std::make_unique<Cairo>()) {
  cairo_->surface.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  cairo_->context.reset(cairo_create(cairo_->surface.get()));
}

TextMeter::~TextMeter() = default;

TextMeasure TextMeter::measure(const std::string& text, double size, bool bold) const {
  cairo_t* cr = cairo_->context.get();
  setFont(cr, size, bold);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return {extents.x_advance, extents.x_bearing, extents.y_bearing,
          extents.x_bearing + extents.width, extents.y_bearing + extents.height};
}

std::string pngOfPicture(const ChartPicture& picture, double scale, std::string& bytes) {
  bytes.clear();
  const Surface surface(cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(picture.width * scale)),
      static_cast<int>(std::lround(picture.height * scale))));
  {
    const Context context(cairo_create(surface.get()));
    cairo_scale(context.get(), scale, scale);
    drawPicture(context.get(), picture);
    if (const cairo_status_t status = cairo_status(context.get()); status != CAIRO_STATUS_SUCCESS) {
      return failureOf(status);
    }
  }
  cairo_surface_flush(surface.get());
  // Gathered aside first, so that bytes stays empty when cairo fails half way.
  std::string written;
  if (const cairo_status_t status =
          cairo_surface_write_to_png_stream(surface.get(), appendBytes, &written);
      status != CAIRO_STATUS_SUCCESS) {
    return failureOf(status);
  }
  bytes = std::move(written);
  return {};
}

struct PdfCharts::Cairo {
  // Declared before the surface and so destroyed after it: a surface that was never finished still
  // writes its last bytes here when it goes.
  std::string written;
  Surface surface;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
};

PdfCharts::PdfCharts(std::string& bytes, const std::string& title, const std::string& subject,
                     const std::string& creator)
    : cairo_(std::make_unique<Cairo>()), bytes_(bytes) {
  bytes_.clear();
  // Each page sets its own size.
  cairo_->surface.reset(
      cairo_pdf_surface_create_for_stream(appendBytes, &cairo_->written, 595.0, 842.0));
  cairo_pdf_surface_set_metadata(cairo_->surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(cairo_->surface.get(), CAIRO_PDF_METADATA_SUBJECT,
                                 subject.c_str());
  cairo_pdf_surface_set_metadata(cairo_->surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                 creator.c_str());
}

PdfCharts::~PdfCharts() = default;

void PdfCharts::page(const ChartPicture& picture) {
  // After a failed page, later ones are skipped and the first cause is kept for finish.
  if (cairo_->status != CAIRO_STATUS_SUCCESS) return;
  cairo_pdf_surface_set_size(cairo_->surface.get(), picture.width, picture.height);
  const Context context(cairo_create(cairo_->surface.get()));
  drawPicture(context.get(), picture);
  cairo_show_page(context.get());
  cairo_->status = cairo_status(context.get());
}

std::string PdfCharts::finish() {
  // Finishing writes the end of the file into written, so it comes before the move. A page's
  // earlier failure takes precedence over the surface's status. The surface is gone afterwards, so
  // this is the last call.
  cairo_surface_finish(cairo_->surface.get());
  if (cairo_->status == CAIRO_STATUS_SUCCESS)
    cairo_->status = cairo_surface_status(cairo_->surface.get());
  cairo_->surface.reset();
  if (cairo_->status != CAIRO_STATUS_SUCCESS) return failureOf(cairo_->status);
  bytes_ = std::move(cairo_->written);
  return {};
}

void releaseChartFonts() {
  // Cairo goes first: its font caches hold fontconfig objects, which must be let go before FcFini.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace vesk

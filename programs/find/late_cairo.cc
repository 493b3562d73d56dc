// cairo's and fontconfig's functions that vesk-find's charts call, loaded on
// first use.

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "find/late_library.h"

// Fixes the library for the entries below, so that each gives just its return type, name,
// parameter list and argument list. Both lists stand in parentheses because the preprocessor
// splits macro arguments at bare commas; (cr, x, y) counts as one argument and reaches
// VESK_LATE_FUNCTION whole. The return type has no such protection and must not contain a comma.
// The cairo_clip entry, for example, becomes VESK_LATE_FUNCTION(VESK_CAIRO_SONAME, void,
// cairo_clip, (cairo_t * cr), (cr)). A function without parameters gives (void) as the first list
// and () as the second.
#define VESK_CAIRO(returned, name, parameters, arguments) \
  VESK_LATE_FUNCTION(VESK_CAIRO_SONAME, returned, name, parameters, arguments)

// The argument list must repeat the parameter names in the same order. cairo_arc takes five
// doubles in a row, so two swapped names would still compile and draw the wrong arc. The PDF and
// SVG stream surfaces hold on to write and closure and may call them until the surface is
// finished, so whatever closure points to must live that long. cairo_debug_reset_static_data may
// be called only when no cairo objects are left in use. FcFini, at the end, uses
// VESK_LATE_FUNCTION directly because it belongs to fontconfig's library, and VESK_CAIRO would
// name cairo's instead.
VESK_CAIRO(void, cairo_arc,
           (cairo_t * cr, double x, double y, double radius, double from, double to),
           (cr, x, y, radius, from, to))
VESK_CAIRO(void, cairo_clip, (cairo_t * cr), (cr))
VESK_CAIRO(cairo_t*, cairo_create, (cairo_surface_t * target), (target))
VESK_CAIRO(void, cairo_debug_reset_static_data, (void), ())
VESK_CAIRO(void, cairo_destroy, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_fill, (cairo_t * cr), (cr))
VESK_CAIRO(cairo_surface_t*, cairo_image_surface_create,
           (cairo_format_t format, int width, int height), (format, width, height))
VESK_CAIRO(void, cairo_line_to, (cairo_t * cr, double x, double y), (cr, x, y))
VESK_CAIRO(void, cairo_move_to, (cairo_t * cr, double x, double y), (cr, x, y))
VESK_CAIRO(void, cairo_new_sub_path, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_paint, (cairo_t * cr), (cr))
VESK_CAIRO(cairo_surface_t*, cairo_pdf_surface_create_for_stream,
           (cairo_write_func_t write, void* closure, double width, double height),
           (write, closure, width, height))
VESK_CAIRO(void, cairo_pdf_surface_set_metadata,
           (cairo_surface_t * surface, cairo_pdf_metadata_t metadata, const char* text),
           (surface, metadata, text))
VESK_CAIRO(void, cairo_rectangle, (cairo_t * cr, double x, double y, double width, double height),
           (cr, x, y, width, height))
VESK_CAIRO(void, cairo_restore, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_save, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_select_font_face,
           (cairo_t * cr, const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight),
           (cr, family, slant, weight))
VESK_CAIRO(void, cairo_set_font_size, (cairo_t * cr, double size), (cr, size))
VESK_CAIRO(void, cairo_set_line_join, (cairo_t * cr, cairo_line_join_t join), (cr, join))
VESK_CAIRO(void, cairo_set_line_width, (cairo_t * cr, double width), (cr, width))
VESK_CAIRO(void, cairo_set_source_rgb, (cairo_t * cr, double red, double green, double blue),
           (cr, red, green, blue))
VESK_CAIRO(void, cairo_show_text, (cairo_t * cr, const char* text), (cr, text))
VESK_CAIRO(cairo_status_t, cairo_status, (cairo_t * cr), (cr))
VESK_CAIRO(const char*, cairo_status_to_string, (cairo_status_t status), (status))
VESK_CAIRO(void, cairo_stroke, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_surface_destroy, (cairo_surface_t * surface), (surface))
VESK_CAIRO(void, cairo_surface_finish, (cairo_surface_t * surface), (surface))
VESK_CAIRO(void, cairo_surface_flush, (cairo_surface_t * surface), (surface))
VESK_CAIRO(cairo_status_t, cairo_surface_status, (cairo_surface_t * surface), (surface))
VESK_CAIRO(cairo_status_t, cairo_surface_write_to_png_stream,
           (cairo_surface_t * surface, cairo_write_func_t write, void* closure),
           (surface, write, closure))
VESK_CAIRO(cairo_surface_t*, cairo_svg_surface_create_for_stream,
           (cairo_write_func_t write, void* closure, double width, double height),
           (write, closure, width, height))
VESK_CAIRO(void, cairo_svg_surface_set_document_unit,
           (cairo_surface_t * surface, cairo_svg_unit_t unit), (surface, unit))
VESK_CAIRO(void, cairo_text_extents,
           (cairo_t * cr, const char* text, cairo_text_extents_t* extents), (cr, text, extents))

VESK_CAIRO(void, cairo_close_path, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_fill_preserve, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_new_path, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_pdf_surface_set_size,
           (cairo_surface_t * surface, double width, double height), (surface, width, height))
VESK_CAIRO(void, cairo_scale, (cairo_t * cr, double x, double y), (cr, x, y))
VESK_CAIRO(void, cairo_set_dash, (cairo_t * cr, const double* dashes, int count, double offset),
           (cr, dashes, count, offset))
VESK_CAIRO(void, cairo_set_line_cap, (cairo_t * cr, cairo_line_cap_t cap), (cr, cap))
VESK_CAIRO(void, cairo_show_page, (cairo_t * cr), (cr))
VESK_CAIRO(void, cairo_text_path, (cairo_t * cr, const char* text), (cr, text))

VESK_LATE_FUNCTION(VESK_FONTCONFIG_SONAME, void, FcFini, (void), ())

// The Cairo and pixman runtimes the canvas draws with, loaded on the first drawing (see platform/RuntimeLibrary.h):
// gfx::Cairo().move_to(cr, x, y) calls cairo_move_to. A missing library raises plat::ERuntimeLibrary.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <pixman.h>

#include "platform/RuntimeLibrary.h"

// An X-macro list: QV_RUNTIME_TABLE below and QV_RUNTIME_LOADER in CairoRuntime.cpp are both given
// it, so that the table and its loading cannot drift apart. X takes the prefix and the rest of the
// name separately because callers use the rest alone: X(cairo_, move_to) is cairo_move_to, called
// as Cairo().move_to. A function has to be listed here before canvas code can call it through
// Cairo(). Every line but the last needs its closing backslash, or the list ends early.
#define QV_CAIRO_ENTRIES(X) \
  X(cairo_, append_path) X(cairo_, arc) X(cairo_, arc_negative) X(cairo_, clip) X(cairo_, close_path) \
  X(cairo_, copy_path) X(cairo_, create) X(cairo_, destroy) X(cairo_, fill) X(cairo_, font_face_destroy) \
  X(cairo_, font_face_status) X(cairo_, font_options_create) X(cairo_, font_options_destroy) \
  X(cairo_, font_options_set_antialias) X(cairo_, font_options_set_hint_metrics) \
  X(cairo_, ft_font_face_create_for_pattern) X(cairo_, get_scaled_font) X(cairo_, glyph_free) \
  X(cairo_, glyph_path) X(cairo_, image_surface_create) X(cairo_, image_surface_create_for_data) \
  X(cairo_, image_surface_get_data) X(cairo_, image_surface_get_format) X(cairo_, image_surface_get_height) \
  X(cairo_, image_surface_get_stride) X(cairo_, image_surface_get_width) X(cairo_, line_to) \
  X(cairo_, matrix_init) X(cairo_, matrix_init_scale) X(cairo_, matrix_invert) X(cairo_, move_to) \
  X(cairo_, new_path) X(cairo_, new_sub_path) X(cairo_, paint) X(cairo_, path_destroy) \
  X(cairo_, pattern_add_color_stop_rgb) X(cairo_, pattern_add_color_stop_rgba) \
  X(cairo_, pattern_create_for_surface) X(cairo_, pattern_create_linear) X(cairo_, pattern_create_radial) \
  X(cairo_, pattern_create_rgb) X(cairo_, pattern_create_rgba) X(cairo_, pattern_destroy) \
  X(cairo_, pattern_set_extend) X(cairo_, pattern_set_filter) X(cairo_, pattern_set_matrix) \
  X(cairo_, rectangle) X(cairo_, reset_clip) X(cairo_, restore) X(cairo_, rotate) X(cairo_, save) \
  X(cairo_, scale) X(cairo_, scaled_font_glyph_extents) X(cairo_, scaled_font_status) \
  X(cairo_, scaled_font_text_to_glyphs) X(cairo_, set_antialias) X(cairo_, set_dash) X(cairo_, set_fill_rule) \
  X(cairo_, set_font_face) X(cairo_, set_font_matrix) X(cairo_, set_font_options) X(cairo_, set_line_cap) \
  X(cairo_, set_line_join) X(cairo_, set_line_width) X(cairo_, set_miter_limit) X(cairo_, set_operator) \
  X(cairo_, set_source) X(cairo_, set_source_rgb) X(cairo_, show_glyphs) X(cairo_, stroke) \
  X(cairo_, surface_destroy) X(cairo_, surface_flush) X(cairo_, surface_get_type) X(cairo_, surface_mark_dirty) \
  X(cairo_, surface_reference) X(cairo_, surface_status) X(cairo_, translate)

// Only pixman_ is split off as the prefix, so region32_ stays in the member name:
// pixman_region32_union is called as Pixman().region32_union. The list holds nothing but functions
// on 32-bit regions.
#define QV_PIXMAN_ENTRIES(X) \
  X(pixman_, region32_contains_point) X(pixman_, region32_copy) X(pixman_, region32_equal) \
  X(pixman_, region32_extents) X(pixman_, region32_fini) X(pixman_, region32_init) \
  X(pixman_, region32_init_rect) X(pixman_, region32_init_rects) X(pixman_, region32_intersect) \
  X(pixman_, region32_not_empty) X(pixman_, region32_rectangles) X(pixman_, region32_subtract) \
  X(pixman_, region32_translate) X(pixman_, region32_union)

namespace gfx {

// The type, list and accessor name given here have to agree with the QV_RUNTIME_LOADER line in
// CairoRuntime.cpp, which adds the library's file name.
QV_RUNTIME_TABLE(TCairoApi, QV_CAIRO_ENTRIES, Cairo)
QV_RUNTIME_TABLE(TPixmanApi, QV_PIXMAN_ENTRIES, Pixman)

}  // namespace gfx

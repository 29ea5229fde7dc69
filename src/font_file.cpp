#include "font_file.h"

#include <allegro5/allegro_ttf.h>
#include <cstdint>
#include <cstdio>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace {

// Why a font is refused.
constexpr const char *unreadable_font = "not a usable TrueType font";
constexpr const char *not_outline = "not a scalable TrueType or OpenType font";
constexpr const char *oversized = "a character it would draw is over twice the font size";
constexpr const char *unrenderable = "a character it would draw cannot be rendered";

// The glyph cache's pages hold this many ems each way, plus a 4-pixel border
// per glyph: the page Allegro picks for an ordinary font's first glyph.
constexpr int page_ems = 16;
constexpr int glyph_border = 4;

// FreeType's reader for a stream over an open file: reads count bytes at
// offset. A count of 0 is a seek, which always succeeds here since FreeType
// checks the offset itself.
unsigned long read_at(FT_Stream stream, unsigned long offset, unsigned char *buffer,
                      unsigned long count) {
  if (count == 0)
    return 0;
  ALLEGRO_FILE *file = static_cast<ALLEGRO_FILE *>(stream->descriptor.pointer);
  if (!al_fseek(file, static_cast<int64_t>(offset), ALLEGRO_SEEK_SET))
    return 0;
  return al_fread(file, buffer, count);
}

// A 26.6 fixed-point extent in whole pixels, its ends rounded outwards as
// the renderer does: the width or height of the bitmap it would make.
int64_t pixel_extent(FT_Pos low, FT_Pos high) {
  const int64_t first = static_cast<int64_t>(low) >> 6;
  const int64_t last = (static_cast<int64_t>(high) + 63) >> 6;
  return last - first;
}

// What is wrong with the glyph for a character, if anything: whether, loaded
// as the TTF addon loads it, it would render within limit pixels each way,
// and then whether it renders. Only a glyph of a sane size is rendered here,
// so the check itself stays quick. A glyph that fails to render must be
// refused, not left blank: the addon takes the bitmap's size from FreeType
// even when rendering failed, and FreeType can leave a size there with no
// pixels behind it (a glyph placed beyond its rasteriser's reach), which
// the addon would then read from a null pointer.
const char *glyph_problem(FT_Face face, FT_ULong code, int64_t limit) {
  const FT_UInt index = FT_Get_Char_Index(face, code);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0)
    return unrenderable;
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    if (pixel_extent(box.xMin, box.xMax) > limit || pixel_extent(box.yMin, box.yMax) > limit)
      return oversized;
  }
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0)
    return unrenderable;
  return nullptr;
}

// What is wrong with the characters in text at size pixels per em, if
// anything: each must render, within largest_glyph_ems. This bounds both
// the time FreeType takes to render them and the glyph cache they fill.
const char *characters_problem(FT_Face face, int size, const char *text) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0)
    return unreadable_font;
  const int64_t limit = static_cast<int64_t>(largest_glyph_ems) * size;
  ALLEGRO_USTR_INFO info;
  const ALLEGRO_USTR *characters = al_ref_cstr(&info, text);
  int position = 0;
  for (int32_t code; (code = al_ustr_get_next(characters, &position)) >= 0;)
    if (const char *problem = glyph_problem(face, static_cast<FT_ULong>(code), limit))
      return problem;
  return nullptr;
}

// Asks FreeType what the file holds; returns why it is unusable, or null if
// it is a scalable outline font in an sfnt container (TrueType or OpenType)
// whose characters in text render, at a sane size, at size pixels per em.
// Bitmap-only fonts (BDF, PCF, bitmap-only sfnt) would load, but draw only
// unreadable specks at the text size this program uses.
const char *font_problem(ALLEGRO_FILE *file, int size, const char *text) {
  const int64_t file_size = al_fsize(file);
  if (file_size < 0)
    return unreadable_font;
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0)
    return unreadable_font;
  FT_StreamRec stream{};
  stream.size = static_cast<unsigned long>(file_size);
  stream.descriptor.pointer = file;
  stream.read = read_at;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &stream;

  const char *problem = unreadable_font;
  FT_Face face;
  if (FT_Open_Face(library, &args, 0, &face) == 0) {
    if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face))
      problem = not_outline;
    else
      problem = characters_problem(face, size, text);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return problem;
}

// Makes every page of the glyph cache one size, set here rather than by the
// first glyph drawn or by an Allegro configuration file beside the program:
// page_ems ems plus the borders, rounded up to a power of two as Allegro
// rounds. Characters of up to largest_glyph_ems then all share one page.
// Nothing is cached ahead of drawing, so only checked characters are.
void set_glyph_pages(int size) {
  int page = 1;
  while (page < page_ems * (size + glyph_border))
    page *= 2;
  char text[16];
  std::snprintf(text, sizeof text, "%d", page);
  ALLEGRO_CONFIG *config = al_get_system_config();
  al_set_config_value(config, "ttf", "min_page_size", text);
  al_set_config_value(config, "ttf", "max_page_size", text);
  al_set_config_value(config, "ttf", "cache_text", "");
  al_set_config_value(config, "ttf", "skip_cache_misses", "false");
}

} // namespace

ALLEGRO_FONT *load_font_file(ALLEGRO_FILE *file, const char *name, int size, const char *text,
                             const char **why) {
  const char *problem = font_problem(file, size, text);
  if (!problem && !al_fseek(file, 0, ALLEGRO_SEEK_SET))
    problem = unreadable_font;
  if (problem) {
    al_fclose(file);
    *why = problem;
    return nullptr;
  }
  set_glyph_pages(size);
  ALLEGRO_FONT *font = al_load_ttf_font_f(file, name, size, 0);
  if (!font)
    *why = unreadable_font;
  return font;
}

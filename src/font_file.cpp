#include "font_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform.h"

namespace {

constexpr const char *unreadable_font = "not a usable TrueType font";
constexpr const char *not_outline = "not a scalable TrueType or OpenType font";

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

// Asks FreeType what the file holds; returns why it is unusable, or null if
// it is a scalable outline font in an sfnt container (TrueType or OpenType).
// Bitmap-only fonts (BDF, PCF, bitmap-only sfnt) would load, but draw only
// unreadable specks at the text size this program uses.
const char *outline_font_problem(ALLEGRO_FILE *file) {
  const int64_t size = al_fsize(file);
  if (size < 0)
    return unreadable_font;
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0)
    return unreadable_font;
  FT_StreamRec stream{};
  stream.size = static_cast<unsigned long>(size);
  stream.descriptor.pointer = file;
  stream.read = read_at;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &stream;

  const char *problem = unreadable_font;
  FT_Face face;
  if (FT_Open_Face(library, &args, 0, &face) == 0) {
    problem = FT_IS_SFNT(face) && FT_IS_SCALABLE(face) ? nullptr : not_outline;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return problem;
}

} // namespace

ALLEGRO_FILE *open_font_file(const char *name, const char **why) {
  ALLEGRO_FILE *file = open_regular_file(name, why);
  if (!file)
    return nullptr;
  const char *problem = outline_font_problem(file);
  if (!problem && !al_fseek(file, 0, ALLEGRO_SEEK_SET))
    problem = unreadable_font;
  if (problem) {
    al_fclose(file);
    *why = problem;
    return nullptr;
  }
  return file;
}

#include "font_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

namespace {

constexpr const char *not_regular = "not a regular file";
constexpr const char *unreadable_font = "not a usable TrueType font";
constexpr const char *not_outline = "not a scalable TrueType or OpenType font";

// FreeType's reader for a stream over a descriptor: reads count bytes at
// offset without moving the descriptor's own offset. A count of 0 is a seek,
// which always succeeds here since FreeType checks the offset itself.
unsigned long read_at(FT_Stream stream, unsigned long offset, unsigned char *buffer,
                      unsigned long count) {
  if (count == 0)
    return 0;
  const ssize_t got =
      pread(static_cast<int>(stream->descriptor.value), buffer, count, static_cast<off_t>(offset));
  return got < 0 ? 0 : static_cast<unsigned long>(got);
}

// Asks FreeType what the file holds; returns why it is unusable, or null if
// it is a scalable outline font in an sfnt container (TrueType or OpenType).
// Bitmap-only fonts (BDF, PCF, bitmap-only sfnt) would load, but draw only
// unreadable specks at the text size this program uses.
const char *outline_font_problem(int fd, off_t size) {
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0)
    return unreadable_font;
  FT_StreamRec stream{};
  stream.size = static_cast<unsigned long>(size);
  stream.descriptor.value = fd;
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

int open_font_file(const char *name, const char **why) {
  // O_NONBLOCK keeps a FIFO or a device under this name from blocking the
  // open; only a regular file is read, and for one the flag changes nothing.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  const char *problem = nullptr;
  if (fstat(fd, &st) != 0)
    problem = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    problem = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode))
    problem = not_regular;
  else
    problem = outline_font_problem(fd, st.st_size);
  if (problem) {
    close(fd);
    *why = problem;
    return -1;
  }
  return fd;
}

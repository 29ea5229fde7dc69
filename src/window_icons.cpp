#include "window_icons.h"

#include <cstring>

// The icon's pixels at each size, rendered at build time from the SVG.
#include "window_icons_rgba.h"

namespace {

constexpr int icon_count = sizeof window_icons / sizeof window_icons[0];

// Makes a memory bitmap holding one size of the icon, or null.
ALLEGRO_BITMAP *make_icon(const embedded_picture &picture) {
  const int old_flags = al_get_new_bitmap_flags();
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *icon = al_create_bitmap(picture.size, picture.size);
  al_set_new_bitmap_flags(old_flags);
  if (!icon)
    return nullptr;
  ALLEGRO_LOCKED_REGION *region =
      al_lock_bitmap(icon, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
  if (!region) {
    al_destroy_bitmap(icon);
    return nullptr;
  }
  const int row_bytes = picture.size * 4;
  for (int y = 0; y < picture.size; ++y)
    std::memcpy(static_cast<unsigned char *>(region->data) + y * region->pitch,
                picture.rgba + y * row_bytes, row_bytes);
  al_unlock_bitmap(icon);
  return icon;
}

} // namespace

void set_window_icons(ALLEGRO_DISPLAY *display) {
  ALLEGRO_BITMAP *icons[icon_count];
  int made = 0;
  for (const embedded_picture &picture : window_icons)
    if (ALLEGRO_BITMAP *icon = make_icon(picture))
      icons[made++] = icon;
  if (made > 0)
    al_set_display_icons(display, made, icons);
  for (int i = 0; i < made; ++i)
    al_destroy_bitmap(icons[i]);
}

// Reading a 64-bit Windows program file's headers and sections.
#include "pe_file.h"

#include "window_harness.h"

// Little-endian numbers in a file's bytes; 0 where they would run past its end.
uint32_t u16_at(const std::string &bytes, size_t at) {
  return at + 2 <= bytes.size()
             ? static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8
             : 0u;
}
uint32_t u32_at(const std::string &bytes, size_t at) {
  return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16;
}

// Where the image address lies in the file, or npos outside every
// section's data in the file.
size_t file_offset(const pe_file &pe, uint32_t rva) {
  for (const pe_file::section &s : pe.sections)
    if (rva >= s.rva && rva - s.rva < s.size)
      return s.offset + (rva - s.rva);
  return std::string::npos;
}

// Reads a 64-bit Windows program's headers: the DOS stub points to the PE
// signature, which the file header, the optional header (PE32+) with its
// data directories, and the section table follow. Returns false, saying
// why, if the file is not such a program.
bool read_pe(const std::string &path, pe_file &pe, std::string &why) {
  // clang-format off
  constexpr size_t   pe_offset_at     = 0x3C;   // in the DOS header
  constexpr uint32_t pe_signature     = 0x4550; // "PE\0\0"
  constexpr size_t   file_header_size = 20;
  constexpr uint32_t pe32_plus        = 0x20B;
  constexpr size_t   subsystem_at     = 68;     // in the optional header
  constexpr size_t   directories_at   = 112;
  constexpr size_t   resource_entry   = 2;      // IMAGE_DIRECTORY_ENTRY_RESOURCE
  constexpr size_t   section_size     = 40;
  // clang-format on
  pe.bytes = harness::read_file(path);
  const std::string &b = pe.bytes;
  const size_t signature = u32_at(b, pe_offset_at);
  if (u32_at(b, signature) != pe_signature)
    return why = "no PE signature", false;
  const size_t file_header = signature + 4, optional = file_header + file_header_size;
  if (u16_at(b, optional) != pe32_plus)
    return why = "not a PE32+ (64-bit) program", false;
  pe.subsystem = u16_at(b, optional + subsystem_at);
  pe.resource_rva = u32_at(b, optional + directories_at + 8 * resource_entry);
  const size_t table = optional + u16_at(b, file_header + 16);
  for (size_t i = 0; i < u16_at(b, file_header + 2); ++i) {
    const size_t at = table + i * section_size;
    // Its name (up to 8 bytes, NUL-padded), its address in the image, the
    // size of its data in the file, where that data starts, and its flags.
    const std::string name = b.substr(at, 8);
    pe.sections.push_back({name.substr(0, name.find('\0')), u32_at(b, at + 12), u32_at(b, at + 16),
                           u32_at(b, at + 20), at, u32_at(b, at + section_flags_at)});
  }
  if (pe.sections.empty())
    return why = "no sections", false;
  return true;
}

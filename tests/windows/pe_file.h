// Reading a 64-bit Windows program file as the loader does: its headers,
// its sections and where its image addresses lie in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Little-endian numbers in a file's bytes; 0 where they would run past its end.
uint32_t u16_at(const std::string &bytes, size_t at);
uint32_t u32_at(const std::string &bytes, size_t at);

// A Windows program file as the loader reads it: the subsystem it asks for,
// where its resources are, and its sections, which place the image's
// addresses in the file and say how the loader maps each.
struct pe_file {
  std::string bytes;
  uint32_t subsystem = 0;
  uint32_t resource_rva = 0;
  struct section {
    std::string name;
    uint32_t rva, size, offset;
    // Where its header is in the file, and the header's flags
    // (IMAGE_SCN_*), which hold the page protection it is mapped with.
    size_t header_at;
    uint32_t flags;
  };
  std::vector<section> sections;
};

// Where the section header's flags are, from the header's start.
constexpr size_t section_flags_at = 36;
// The flag that maps a section writable (IMAGE_SCN_MEM_WRITE).
constexpr uint32_t section_writable = 0x80000000;

// Where the image address lies in the file, or npos outside every
// section's data in the file.
size_t file_offset(const pe_file &pe, uint32_t rva);

// Reads a 64-bit Windows program's headers from the file. Returns false,
// saying why, if the file is not such a program.
bool read_pe(const std::string &path, pe_file &pe, std::string &why);

// One entry per reader that takes outside bytes: the fuzz targets call them with generated
// input, the regression tests with the inputs that once broke a reader. Each returns an empty
// string when the reader behaved, else what went wrong (a crash needs no report: it is one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pnfuzz {

// Quiet logs and a private scratch folder; safe to call more than once.
void setUp();

std::string textTable(const uint8_t* data, size_t size);
std::string sheet(const uint8_t* data, size_t size);
std::string skeleton(const uint8_t* data, size_t size);
std::string atlas(const uint8_t* data, size_t size);
// Story page files; the reader's promises about the numbers it hands out must hold.
std::string page(const uint8_t* data, size_t size);
// Input that starts with "PK" is taken as a zip file; anything else describes entries of a
// zip built here (see Entries.cpp). Either way the zip is unpacked into a fresh folder and
// nothing may appear outside it.
std::string unpack(const uint8_t* data, size_t size);

// The entry for a target name ("text_table", "sheet", ...), or null.
using Entry = std::string (*)(const uint8_t*, size_t);
Entry entryFor(const std::string& target);

}  // namespace pnfuzz

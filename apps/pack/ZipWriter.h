// Writes a zip archive the unpacker reads: deflated (or stored, when deflating gains nothing)
// entries with CRCs, Unix attributes and one fixed time, so the same content always gives the
// same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ZipWriter {
  public:
    ZipWriter() = default;
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool open(const std::string& path);
    // The name is written as given, so tests can build packages the unpacker must refuse.
    bool addDirectory(const std::string& name);
    bool addFile(const std::string& name, const std::string& bytes, uint32_t mode = 0100644);
    // Writes the bytes deflated but declares `declaredSize` as their size, as a hostile package
    // does: for the tests of what reads packages.
    bool addFileDeclaring(const std::string& name, const std::string& bytes, uint32_t declaredSize);
    // Writes the central directory and closes the file; false when any write failed.
    bool close();

  private:
    struct Central {
        std::string name;
        uint16_t method = 0;
        uint32_t crc = 0, compressed = 0, size = 0, offset = 0, attributes = 0;
    };
    bool add(const std::string& name, const std::string& bytes, uint32_t attributes,
             const uint32_t* declaredSize = nullptr);
    bool put(const void* data, size_t size);
    static void entryFields(std::string& header, const Central& c);

    FILE* _file = nullptr;
    uint64_t _offset = 0;
    bool _failed = false;
    std::vector<Central> _entries;
};

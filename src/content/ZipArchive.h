// Reads a zip archive from its central directory (zip64 sizes and offsets included) and hands
// out each entry's bytes, inflated and checked: stored and deflated entries only, the bytes
// produced must be exactly the declared size and match the declared CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct libdeflate_decompressor;

namespace pn {

struct ZipEntry {
    std::string name;
    uint16_t madeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t externalAttributes = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localHeaderOffset = 0;

    bool isDirectory() const { return !name.empty() && name.back() == '/'; }
    bool isSymlink() const;
    bool isEncrypted() const { return flags & 1; }
};

class ZipArchive {
  public:
    enum Method : uint16_t { Stored = 0, Deflated = 8 };

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the file and reads its central directory; false (with a log line) when it is not a
    // sound single-volume zip or two of its entries overlap.
    bool open(const std::string& path);
    const std::vector<ZipEntry>& entries() const { return _entries; }
    uint64_t fileSize() const { return _fileSize; }

    // Receives an entry's bytes in order, in blocks of at least 64 KB except the last; false
    // stops the extraction.
    using Sink = std::function<bool(const char* data, size_t size)>;
    // Streams the entry to the sink; false (logged) on an unsupported method, encryption, a
    // stream longer or shorter than declared, corrupt data or a CRC mismatch. Bytes already
    // handed to the sink are then not to be trusted.
    bool extract(const ZipEntry& entry, const Sink& sink);
    // The same checks, for an entry that fitsWhole: its bytes into out, which has room for
    // entry.size bytes.
    bool readWhole(const ZipEntry& entry, char* out);
    // readWhole in steps, so that the last two can run on other threads. First the checks
    // before any byte is read (method, encryption, stored sizes, where the data is), which give
    // where the entry's compressed bytes start; false (logged) when one fails.
    bool begin(const ZipEntry& entry, uint64_t& start);
    // Then those bytes read (entry.compressedSize of them from start): any thread, the file's
    // own reads never move a shared position.
    bool readAt(uint64_t offset, void* out, size_t size) const;
    // Then inflated (or copied) into out, with room for entry.size bytes (out may be in itself
    // for a stored entry), and the size and CRC checked; false (logged) when they do not match.
    // Any thread, each with a decompressor of its own.
    static bool decode(const ZipEntry& entry, const unsigned char* in, char* out,
                       libdeflate_decompressor* inflater);

    // Entries up to this size (both sizes) are inflated in one call into one buffer; larger
    // ones are streamed.
    static constexpr uint64_t kWholeEntryLimit = 32u << 20;
    static bool fitsWhole(const ZipEntry& e) {
        return e.size <= kWholeEntryLimit && e.compressedSize <= kWholeEntryLimit;
    }

  private:
    // size bytes at offset, from the read-ahead window when they fit in it.
    const unsigned char* view(uint64_t offset, size_t size);
    // The same when the window holds them, else null.
    const unsigned char* windowed(uint64_t offset, size_t size) const;
    bool findEnd(uint64_t& cdOffset, uint64_t& cdSize, uint64_t& count);
    bool readCentralDirectory(uint64_t cdOffset, uint64_t cdSize, uint64_t count);
    // False (logged) when two entries share a local header or bytes of their data.
    bool checkLayout();
    bool dataStart(const ZipEntry& entry, uint64_t& start);
    static bool checkCrc(const ZipEntry& entry, uint32_t crc);
    bool copyStored(const ZipEntry& entry, uint64_t start, const Sink& sink, uint32_t& crc);
    bool inflateStream(const ZipEntry& entry, uint64_t start, const Sink& sink, uint32_t& crc);

    int _fd = -1;
    std::string _path;
    uint64_t _fileSize = 0;
    uint64_t _dataEnd = 0;  // where the central directory starts: no entry data beyond
    std::vector<ZipEntry> _entries;
    std::vector<unsigned char> _window;
    uint64_t _windowOffset = 0;
    size_t _windowSize = 0;
    std::vector<unsigned char> _input;
    std::vector<char> _output;
    libdeflate_decompressor* _inflater = nullptr;
};

}  // namespace pn

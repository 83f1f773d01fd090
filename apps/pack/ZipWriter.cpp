/*
 * Writes a zip from front to back: each add puts a header and its data straight into the file, and
 * close adds the central directory and the end record. `_offset` counts the bytes so far and so
 * gives each header's position, while `_entries` keeps what the central directory must repeat. A
 * failed write sets `_failed` for good, and later adds are refused. The calls go open, adds,
 * close.
 */
#include "ZipWriter.h"

#include <libdeflate.h>

#include <memory>

namespace {

// 1980-01-01 00:00, the earliest time a zip can hold.
constexpr uint16_t kDosTime = 0, kDosDate = (0 << 9) | (1 << 5) | 1;
// The Unix half matters: it tells readers to take the upper 16 bits of the attributes as a file
// mode.
constexpr uint16_t kMadeBy = (3 << 8) | 20;  // Unix, version 2.0
constexpr uint16_t kNeeded = 20;
// The largest value a 32-bit size or offset field can hold; no zip64 records are written for more.
constexpr uint64_t kMaxClassic = 0xFFFFFFFFu;

void le16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void le32(std::string& s, uint32_t v) {
    le16(s, static_cast<uint16_t>(v & 0xFFFF));
    le16(s, static_cast<uint16_t>(v >> 16));
}

}  // namespace

// The fields local and central headers share, from "version needed" to the name's length.
void ZipWriter::entryFields(std::string& h, const Central& c) {
    le16(h, kNeeded);
    le16(h, 0);  // flags
    le16(h, c.method);
    le16(h, kDosTime);
    le16(h, kDosDate);
    le32(h, c.crc);
    le32(h, c.compressed);
    le32(h, c.size);
    le16(h, static_cast<uint16_t>(c.name.size()));
}

ZipWriter::~ZipWriter() {
    // Reached with an open file only when close was not called; the archive then has no central
    // directory and is not a usable zip.
    if (_file) std::fclose(_file);
}

bool ZipWriter::open(const std::string& path) {
    _file = std::fopen(path.c_str(), "wb");
    return _file != nullptr;
}

bool ZipWriter::put(const void* data, size_t size) {
    if (size && std::fwrite(data, 1, size, _file) != size) _failed = true;
    _offset += size;
    return !_failed;
}

bool ZipWriter::addDirectory(const std::string& name) {
    // Upper half: the Unix mode of a folder, rwxr-xr-x. Lower half: the DOS directory bit.
    return add(name, std::string(), (040755u << 16) | 0x10);
}

bool ZipWriter::addFile(const std::string& name, const std::string& bytes, uint32_t mode) {
    return add(name, bytes, mode << 16);
}

bool ZipWriter::addFileDeclaring(const std::string& name, const std::string& bytes,
                                 uint32_t declaredSize) {
    return add(name, bytes, 0100644u << 16, &declaredSize);
}

bool ZipWriter::add(const std::string& name, const std::string& bytes, uint32_t attributes,
                    const uint32_t* declaredSize) {
    if (!_file || _failed) return false;
    // Checked before the casts below, which would silently cut larger values. A refusal here does
    // not set `_failed`, so close can still succeed without the entry; the caller has to keep this
    // result, as buildPackage does.
    if (bytes.size() > kMaxClassic || _offset > kMaxClassic || name.size() > 0xFFFF) return false;
    Central c;
    c.name = name;
    c.size = static_cast<uint32_t>(bytes.size());
    c.offset = static_cast<uint32_t>(_offset);
    c.attributes = attributes;
    c.crc = static_cast<uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
    std::string data;
    if (!bytes.empty()) {
        std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> deflater(
            libdeflate_alloc_compressor(6), libdeflate_free_compressor);
        if (!deflater) return _failed = true, false;
        data.resize(libdeflate_deflate_compress_bound(deflater.get(), bytes.size()));
        const size_t n = libdeflate_deflate_compress(deflater.get(), bytes.data(), bytes.size(),
                                                     data.data(), data.size());
        // 100 bytes that deflate to 60 are written as method 8; at 100 or more they are stored as
        // they are, with method 0. n is 0 when the result does not fit the buffer.
        if (n > 0 && n < bytes.size()) {
            data.resize(n);
            c.method = 8;
        } else {
            data = bytes;
        }
    }
    c.compressed = static_cast<uint32_t>(data.size());
    if (declaredSize) c.size = *declaredSize;
    std::string h;
    // Written low byte first, so the file gets 50 4b 03 04, "PK" followed by 3 and 4.
    le32(h, 0x04034b50);
    entryFields(h, c);
    le16(h, 0);  // extra
    h += name;
    if (!put(h.data(), h.size()) || !put(data.data(), data.size())) return false;
    _entries.push_back(std::move(c));
    return true;
}

bool ZipWriter::close() {
    if (!_file) return false;
    const uint64_t start = _offset;
    for (const Central& c : _entries) {
        std::string h;
        le32(h, 0x02014b50);
        le16(h, kMadeBy);
        entryFields(h, c);
        le16(h, 0);  // extra
        le16(h, 0);  // comment
        le16(h, 0);  // disk
        le16(h, 0);  // internal attributes
        le32(h, c.attributes);
        le32(h, c.offset);
        h += c.name;
        put(h.data(), h.size());
    }
    const uint64_t size = _offset - start;
    // The end record counts entries in 16 bits, so 65536 of them would be written as 0.
    if (_entries.size() > 0xFFFF || start > kMaxClassic) _failed = true;
    std::string e;
    le32(e, 0x06054b50);
    le16(e, 0);
    le16(e, 0);
    le16(e, static_cast<uint16_t>(_entries.size()));
    le16(e, static_cast<uint16_t>(_entries.size()));
    le32(e, static_cast<uint32_t>(size));
    le32(e, static_cast<uint32_t>(start));
    le16(e, 0);
    put(e.data(), e.size());
    // Buffered bytes may reach the disk only here, so a full disk can first show as a failing
    // fclose.
    const bool closed = std::fclose(_file) == 0;
    // Keeps the destructor from closing the file twice and makes any later add or close return
    // false.
    _file = nullptr;
    return closed && !_failed;
}

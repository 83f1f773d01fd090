/*
 * Turns a zip file on disk into a checked list of entries and then into their verified bytes.
 * Opening finds the end record, loads the central directory in one read and refuses archives whose
 * entries overlap; extraction relies on the entry list and the data limit set there. An entry then
 * takes one of two paths: a single decode into one buffer or, when large, a block-by-block stream
 * into the caller's sink. The extracting methods share a read-ahead window, scratch buffers and
 * one decompressor, so on one archive they must not run at the same time. Positioned reads and the
 * static decode touch none of these.
 */
#include "content/ZipArchive.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Log.h"

namespace pn {

namespace {

// Values as read little-endian: 0x02014b50 is stored as the bytes 50 4b 01 02.
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
// Sizes of the fixed parts only; names, extra fields and comments come after them and have their
// own lengths.
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// The comment length is a 16-bit field, which bounds the search for the end record to the last 22
// + 65535 = 65557 bytes.
constexpr size_t kMaxComment = 0xFFFF;
// A directory of more than this many bytes (about a million entries) is not a package.
constexpr uint64_t kMaxCentralDirectory = 64u << 20;
constexpr size_t kWindow = 1u << 20;
constexpr size_t kBlock = 1u << 20;

// Built byte by byte, so the pointer needs no alignment and the host's byte order does not matter:
// the bytes 50 4b give 0x4b50.
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const unsigned char* p) {
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// Fills the sizes and offset that the central record marked as "in the zip64 extra field", in
// the field's fixed order; false when the field is missing or too short for them.
bool readZip64Extra(const unsigned char* extra, size_t size, ZipEntry& e, bool needSize,
                    bool needCompressed, bool needOffset) {
    // The extra field is a chain of blocks, each a 2-byte id, a 2-byte length and that many bytes.
    // Blocks with other ids are stepped over.
    size_t at = 0;
    while (at + 4 <= size) {
        const uint16_t id = le16(extra + at);
        const uint16_t len = le16(extra + at + 2);
        // A block claiming more bytes than remain makes the whole field unusable, as no later
        // block could be located.
        if (at + 4 + len > size) return false;
        if (id == kZip64ExtraId) {
            const unsigned char* p = extra + at + 4;
            size_t left = len;
            // Only the values marked as missing are present in the block, so the cursor moves only
            // for those. If just the offset is needed, it is the first 8 bytes, not the third
            // group of 8.
            auto take = [&](uint64_t& out) {
                if (left < 8) return false;
                out = le64(p);
                p += 8;
                left -= 8;
                return true;
            };
            return (!needSize || take(e.size)) && (!needCompressed || take(e.compressedSize)) &&
                   (!needOffset || take(e.localHeaderOffset));
        }
        at += 4 + len;
    }
    return false;
}

}  // namespace

// The high byte of madeBy names the host system, and only for Unix do the upper 16 attribute bits
// hold a file mode. For example, madeBy 0x031E gives host 3, and attributes 0xA1FF0000 give mode
// 0xA1FF, whose type bits 0xA000 mean a symlink.
bool ZipEntry::isSymlink() const {
    constexpr unsigned kUnixHost = 3;
    const unsigned mode = (externalAttributes >> 16) & 0xFFFF;
    return (madeBy >> 8) == kUnixHost && (mode & S_IFMT) == S_IFLNK;
}

ZipArchive::~ZipArchive() {
    if (_fd >= 0) ::close(_fd);
    if (_inflater) libdeflate_free_decompressor(_inflater);
}

bool ZipArchive::readAt(uint64_t offset, void* out, size_t size) const {
    // Compared by subtraction because offset + size could wrap round and pass the test.
    if (offset > _fileSize || size > _fileSize - offset) return false;
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped. It
        // takes its offset as an argument, which lets several threads read through the same
        // descriptor.
        ssize_t n = ::pread(_fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early, for instance because it shrank after its size was
        // taken; a partly filled buffer counts as failure.
        if (n <= 0) return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

// With a window of 500 bytes at offset 1000, a request for 100 bytes at 1400 is served and one for
// 101 is not. The first test keeps the subtractions from wrapping.
const unsigned char* ZipArchive::windowed(uint64_t offset, size_t size) const {
    if (offset >= _windowOffset && offset - _windowOffset <= _windowSize &&
        size <= _windowSize - (offset - _windowOffset))
        return _window.data() + (offset - _windowOffset);
    return nullptr;
}

// The pointer returned leads into the window and holds only until a later call misses and refills
// it. Null means the range lies outside the file or the read failed.
const unsigned char* ZipArchive::view(uint64_t offset, size_t size) {
    if (const unsigned char* p = windowed(offset, size)) return p;
    if (offset > _fileSize || size > _fileSize - offset) return nullptr;
    // Entries lie one after the other, so reading ahead serves the next headers and small
    // entries without another call.
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(std::max(size, kWindow), _fileSize - offset));
    // The buffer only grows here, so its length can exceed the valid bytes; _windowSize tells how
    // many of them count.
    if (_window.size() < want) _window.resize(want);
    if (!readAt(offset, _window.data(), want)) {
        // A failed read may have overwritten part of the buffer, so the old offset no longer
        // describes it. Size zero forces the next request to read again.
        _windowSize = 0;
        return nullptr;
    }
    _windowOffset = offset;
    _windowSize = want;
    return _window.data();
}

// The order matters: the end record locates the directory, and reading the directory sets
// _dataEnd, which the layout check needs to judge where entry data may lie. After a failure the
// descriptor stays open until the destructor closes it.
bool ZipArchive::open(const std::string& path) {
    _path = path;
    _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (_fd < 0 || ::fstat(_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        pn::log("can not open downloaded zip file %s", path.c_str());
        return false;
    }
    _fileSize = static_cast<uint64_t>(st.st_size);
    uint64_t cdOffset = 0, cdSize = 0, count = 0;
    if (!findEnd(cdOffset, cdSize, count)) {
        pn::log("can not open downloaded zip file %s", path.c_str());
        return false;
    }
    if (!readCentralDirectory(cdOffset, cdSize, count)) {
        pn::log("can not read file global info of %s", path.c_str());
        return false;
    }
    return checkLayout();
}

bool ZipArchive::checkLayout() {
    struct Span {
        uint64_t begin, end;
        size_t entry;
    };
    std::vector<Span> spans;
    spans.reserve(_entries.size());
    for (size_t i = 0; i < _entries.size(); ++i) {
        const ZipEntry& e = _entries[i];
        uint64_t start = 0;
        // An unreadable local header still claims its own bytes; reading the entry fails later.
        const uint64_t end =
            dataStart(e, start)
                ? start + e.compressedSize
                : std::min(e.localHeaderOffset, UINT64_MAX - kLocalSize) + kLocalSize;
        spans.push_back({e.localHeaderOffset, end, i});
    }
    // Once sorted by start, comparing neighbours is enough: if each span ends before the next
    // begins, no two spans further apart can meet.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    // Records that share a header or data would unpack the same bytes many times over.
    for (size_t i = 1; i < spans.size(); ++i) {
        // Touching is allowed: a span of 0 to 130 may be followed by one starting at 130, but not
        // at 129.
        if (spans[i].begin >= spans[i - 1].end) continue;
        pn::log("refusing %s: entries %s and %s overlap in the archive", _path.c_str(),
                _entries[spans[i - 1].entry].name.c_str(), _entries[spans[i].entry].name.c_str());
        return false;
    }
    return true;
}

bool ZipArchive::findEnd(uint64_t& cdOffset, uint64_t& cdSize, uint64_t& count) {
    if (_fileSize < kEndSize) return false;
    const size_t tailSize =
        static_cast<size_t>(std::min<uint64_t>(_fileSize, kEndSize + kMaxComment));
    const uint64_t tailStart = _fileSize - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (!readAt(tailStart, tail.data(), tailSize)) return false;
    // The last end record whose comment fits in what follows it.
    size_t at = tailSize - kEndSize + 1;
    bool found = false;
    // Scans backwards. The decrement in the condition makes the first position tried tailSize -
    // 22, the last place a whole end record fits, and the last one tried 0.
    while (at-- > 0) {
        // The signature bytes may also turn up by chance inside a comment, so a match counts only
        // if its own comment length fits in the tail.
        if (le32(&tail[at]) == kEndSignature && at + kEndSize + le16(&tail[at + 20]) <= tailSize) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    const unsigned char* end = &tail[at];
    const uint64_t endOffset = tailStart + at;
    const uint16_t disk = le16(end + 4), cdDisk = le16(end + 6);
    count = le16(end + 10);
    cdSize = le32(end + 12);
    cdOffset = le32(end + 16);
    uint64_t cdEnd = endOffset;
    // A zip64 writer may mark the disk fields too; only the zip64 end record says what they are.
    const bool zip64 = count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF ||
                       disk == 0xFFFF || cdDisk == 0xFFFF;
    if (!zip64 && (disk != 0 || cdDisk != 0)) {
        pn::log("%s spans several volumes", _path.c_str());
        return false;
    }
    if (zip64) {
        // The real values are in the zip64 end record that the locator points at.
        unsigned char locator[kZip64LocatorSize];
        unsigned char end64[kZip64EndSize];
        // The locator is expected directly before the end record, so its place follows from
        // endOffset alone.
        if (endOffset < kZip64LocatorSize ||
            !readAt(endOffset - kZip64LocatorSize, locator, sizeof locator) ||
            le32(locator) != kZip64LocatorSignature)
            return false;
        const uint64_t end64Offset = le64(locator + 8);
        if (end64Offset > endOffset - kZip64LocatorSize ||
            !readAt(end64Offset, end64, sizeof end64) || le32(end64) != kZip64EndSignature)
            return false;
        // The locator's disk of the record and its count of disks, then the record's own two.
        if (le32(locator + 4) != 0 || le32(locator + 16) > 1 || le32(end64 + 16) != 0 ||
            le32(end64 + 20) != 0) {
            pn::log("%s spans several volumes", _path.c_str());
            return false;
        }
        count = le64(end64 + 32);
        cdSize = le64(end64 + 40);
        cdOffset = le64(end64 + 48);
        // With zip64 the directory must stop at the zip64 end record, not at the classic one. If
        // that record is at 5300 and the directory starts at 5000, only a size of 300 is accepted.
        cdEnd = end64Offset;
    }
    // The directory ends where the end records begin; anything else (data glued before the
    // archive, a directory pointing elsewhere) is not a package this library made sense of.
    return cdOffset <= cdEnd && cdSize == cdEnd - cdOffset && cdSize <= kMaxCentralDirectory;
}

bool ZipArchive::readCentralDirectory(uint64_t cdOffset, uint64_t cdSize, uint64_t count) {
    std::vector<unsigned char> cd(static_cast<size_t>(cdSize));
    if (!readAt(cdOffset, cd.data(), cd.size())) return false;
    // Checked before the reserve below, so a false count cannot ask for a huge allocation. A
    // directory of 1000 bytes holds at most 1000 / 46 = 21 records.
    if (count > cd.size() / kCentralSize) return false;
    // Entry data must end at or before this point; dataStart enforces it.
    _dataEnd = cdOffset;
    _entries.clear();
    _entries.reserve(static_cast<size_t>(count));
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (cd.size() - at < kCentralSize) return false;
        const unsigned char* r = &cd[at];
        if (le32(r) != kCentralSignature) return false;
        const size_t nameLen = le16(r + 28), extraLen = le16(r + 30), commentLen = le16(r + 32);
        // The three variable parts must fit in what is left, since the name and extra field are
        // read straight from the buffer.
        if (cd.size() - at - kCentralSize < nameLen + extraLen + commentLen) return false;
        ZipEntry e;
        e.madeBy = le16(r + 4);
        e.flags = le16(r + 8);
        e.method = le16(r + 10);
        e.crc = le32(r + 16);
        e.compressedSize = le32(r + 20);
        e.size = le32(r + 24);
        e.externalAttributes = le32(r + 38);
        e.localHeaderOffset = le32(r + 42);
        e.name.assign(reinterpret_cast<const char*>(r + kCentralSize), nameLen);
        // A 32-bit field with all bits set means the real value is in the zip64 extra field. The
        // flags are taken before that call overwrites the fields.
        const bool needSize = e.size == 0xFFFFFFFF;
        const bool needCompressed = e.compressedSize == 0xFFFFFFFF;
        const bool needOffset = e.localHeaderOffset == 0xFFFFFFFF;
        if ((needSize || needCompressed || needOffset) &&
            !readZip64Extra(r + kCentralSize + nameLen, extraLen, e, needSize, needCompressed,
                            needOffset))
            return false;
        _entries.push_back(std::move(e));
        at += kCentralSize + nameLen + extraLen + commentLen;
    }
    return true;
}

bool ZipArchive::dataStart(const ZipEntry& e, uint64_t& start) {
    // From the read-ahead window when it holds the header; else the header alone, so that a
    // pass over every header (the layout check, an unpacker that reads the data on other
    // threads) does not read the whole file.
    unsigned char header[kLocalSize];
    const unsigned char* h = windowed(e.localHeaderOffset, kLocalSize);
    if (!h) {
        if (!readAt(e.localHeaderOffset, header, kLocalSize)) return false;
        h = header;
    }
    if (le32(h) != kLocalSignature) return false;
    // Uses the local header's own name and extra lengths, which may differ from those in the
    // central record. A header at 1000 with an 8-byte name and 4 extra bytes puts the data at 1000
    // + 30 + 12 = 1042.
    start = e.localHeaderOffset + kLocalSize + le16(h + 26) + le16(h + 28);
    // The first test protects the subtraction in the second from wrapping. On false, start may
    // already be written and must not be used.
    return start <= _dataEnd && e.compressedSize <= _dataEnd - start;
}

bool ZipArchive::begin(const ZipEntry& e, uint64_t& start) {
    if (e.isEncrypted()) {
        pn::log("can not read zip file %s: it is encrypted", e.name.c_str());
        return false;
    }
    if (e.method != Stored && e.method != Deflated) {
        pn::log(
            "can not read zip file %s: compression method %u is not supported (only stored "
            "and deflated)",
            e.name.c_str(), static_cast<unsigned>(e.method));
        return false;
    }
    // Later code depends on this equality: readWhole reads compressedSize bytes into a buffer
    // sized for e.size, and copyStored counts by e.size alone.
    if (e.method == Stored && e.compressedSize != e.size) {
        pn::log("can not read zip file %s: stored with %llu bytes for %llu declared",
                e.name.c_str(), static_cast<unsigned long long>(e.compressedSize),
                static_cast<unsigned long long>(e.size));
        return false;
    }
    if (!dataStart(e, start)) {
        pn::log("can not open file %s", e.name.c_str());
        return false;
    }
    return true;
}

bool ZipArchive::checkCrc(const ZipEntry& e, uint32_t crc) {
    if (crc == e.crc) return true;
    pn::log("crc error in zip file %s", e.name.c_str());
    return false;
}

bool ZipArchive::extract(const ZipEntry& e, const Sink& sink) {
    // A whole entry is fully checked before the sink sees a byte, while a streamed one is handed
    // over first and its CRC compared at the end.
    if (fitsWhole(e)) {
        const size_t size = static_cast<size_t>(e.size);
        if (_output.size() < size) _output.resize(size);
        // An empty entry still goes through the checks, but the sink is not called for it.
        return readWhole(e, _output.data()) && (size == 0 || sink(_output.data(), size));
    }
    uint64_t start = 0;
    if (!begin(e, start)) return false;
    uint32_t crc = 0;
    const bool ok =
        e.method == Stored ? copyStored(e, start, sink, crc) : inflateStream(e, start, sink, crc);
    return ok && checkCrc(e, crc);
}

bool ZipArchive::readWhole(const ZipEntry& e, char* out) {
    uint64_t start = 0;
    if (!fitsWhole(e) || !begin(e, start)) return false;
    const size_t inSize = static_cast<size_t>(e.compressedSize);
    const unsigned char* in = nullptr;
    if (inSize <= kWindow) {
        in = view(start, inSize);
    } else if (e.method == Stored) {
        // A large stored entry is read straight into the caller's buffer; decode sees that input
        // and output are the same and skips the copy.
        if (readAt(start, out, inSize)) in = reinterpret_cast<const unsigned char*>(out);
    } else {
        if (_input.size() < inSize) _input.resize(inSize);
        if (readAt(start, _input.data(), inSize)) in = _input.data();
    }
    if (!in) {
        pn::log("can not read zip file %s", e.name.c_str());
        return false;
    }
    // Made on first need and kept for later entries. If the allocation fails it stays null, which
    // decode reports.
    if (e.method != Stored && !_inflater) _inflater = libdeflate_alloc_decompressor();
    return decode(e, in, out, _inflater);
}

bool ZipArchive::decode(const ZipEntry& e, const unsigned char* in, char* out,
                        libdeflate_decompressor* inflater) {
    const size_t inSize = static_cast<size_t>(e.compressedSize);
    const size_t outSize = static_cast<size_t>(e.size);
    if (e.method == Stored) {
        // memcpy must not be given overlapping buffers, so data already in place is left alone.
        if (in != reinterpret_cast<const unsigned char*>(out)) std::memcpy(out, in, outSize);
        return checkCrc(e, libdeflate_crc32(0, out, outSize));
    }
    if (!inflater) {
        pn::log("can not read zip file %s: out of memory", e.name.c_str());
        return false;
    }
    // Without an actual-size result the call succeeds only when the stream makes exactly the
    // declared number of bytes.
    const libdeflate_result r =
        libdeflate_deflate_decompress(inflater, in, inSize, out, outSize, nullptr);
    if (r != LIBDEFLATE_SUCCESS) {
        pn::log("can not read zip file %s: %s", e.name.c_str(),
                r == LIBDEFLATE_SHORT_OUTPUT         ? "its data ends before the declared size"
                : r == LIBDEFLATE_INSUFFICIENT_SPACE ? "its data is longer than declared"
                                                     : "its data is corrupt");
        return false;
    }
    return checkCrc(e, libdeflate_crc32(0, out, outSize));
}

bool ZipArchive::copyStored(const ZipEntry& e, uint64_t start, const Sink& sink, uint32_t& crc) {
    uint64_t left = e.size;
    uint64_t at = start;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kBlock));
        const unsigned char* p = view(at, n);
        if (!p) {
            pn::log("can not read zip file %s", e.name.c_str());
            return false;
        }
        // The previous result is passed back in, so the checksum runs on across blocks: an entry
        // of 2.5 MB takes three rounds, the last of half a block.
        crc = libdeflate_crc32(crc, p, n);
        if (!sink(reinterpret_cast<const char*>(p), n)) return false;
        at += n;
        left -= n;
    }
    return true;
}

bool ZipArchive::inflateStream(const ZipEntry& e, uint64_t start, const Sink& sink, uint32_t& crc) {
    z_stream z{};
    // Negative window bits select raw deflate, since zip entries carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        pn::log("can not read zip file %s", e.name.c_str());
        return false;
    }
    if (_output.size() < kBlock) _output.resize(kBlock);
    uint64_t inLeft = e.compressedSize;
    uint64_t at = start;
    uint64_t produced = 0;
    size_t filled = 0;  // of the output block, handed on when full or at the end
    bool ended = false;
    const char* problem = nullptr;
    while (!ended && !problem) {
        // Refilled only once zlib has used up its input, because next_in points into the window
        // and another view may overwrite it.
        if (z.avail_in == 0) {
            if (inLeft == 0) {
                problem = "its data ends before the declared size";
                break;
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(inLeft, kBlock));
            const unsigned char* p = view(at, n);
            if (!p) {
                problem = "it can not be read";
                break;
            }
            z.next_in = const_cast<Bytef*>(p);
            z.avail_in = static_cast<uInt>(n);
            at += n;
            inLeft -= n;
        }
        // Output is appended after what the block already holds, so the sink gets full blocks
        // however little each inflate call makes.
        z.next_out = reinterpret_cast<Bytef*>(_output.data() + filled);
        z.avail_out = static_cast<uInt>(kBlock - filled);
        const int r = inflate(&z, Z_NO_FLUSH);
        const size_t made = kBlock - filled - z.avail_out;
        if (r == Z_STREAM_END)
            ended = true;
        else if (r != Z_OK && !(r == Z_BUF_ERROR && made == 0 && z.avail_in == 0))
            problem = "its data is corrupt";
        // produced never exceeds e.size, so the subtraction cannot wrap. With 100 bytes declared
        // and 90 produced, a step that makes 11 is refused.
        if (made > e.size - produced) {
            // Nothing past the declared size reaches the sink.
            problem = "its data is longer than declared";
            break;
        }
        produced += made;
        filled += made;
        if (filled > 0 && (filled == kBlock || ended)) {
            crc = libdeflate_crc32(crc, _output.data(), filled);
            if (!sink(_output.data(), filled)) {
                // zlib's state must be released on this early exit too. The sink stopped the work
                // itself, so nothing is logged.
                inflateEnd(&z);
                return false;
            }
            filled = 0;
        }
    }
    inflateEnd(&z);
    // Catches a stream that ends properly but makes fewer bytes than declared; an earlier problem
    // keeps its own message.
    if (!problem && produced != e.size) problem = "its data ends before the declared size";
    if (problem) {
        pn::log("can not read zip file %s: %s", e.name.c_str(), problem);
        return false;
    }
    return true;
}

}  // namespace pn

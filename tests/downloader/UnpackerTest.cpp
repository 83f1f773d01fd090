// The unpacker on real zip files written byte by byte here, so that each case can hold exactly
// the record a hostile or broken package would: overlapping entries, counts, marked zip64
// fields, and whatever was planted in the writable folder before the package arrived.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/UserDefault.h"
#include "content/MyDownloader.h"
#include "content/PackageUnpacker.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;

namespace {

void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
    put32(s, static_cast<uint32_t>(v));
    put32(s, static_cast<uint32_t>(v >> 32));
}

std::string rawDeflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zip written record by record. Each central record can be bent after add() (sizes, offset)
// and the end can be written as zip64 with its disk fields marked.
class ZipWriter {
  public:
    struct Record {
        std::string name;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint64_t compressedSize = 0, size = 0, offset = 0;
    };

    Record& add(const std::string& name, const std::string& data, bool deflated = true) {
        const std::string body = deflated ? rawDeflate(data) : data;
        return addRaw(name, body, data, deflated ? 8 : 0);
    }
    // An entry whose stored bytes are `body` as given (for streams made by hand).
    Record& addRaw(const std::string& name, const std::string& body, const std::string& data,
                   uint16_t method) {
        Record r;
        r.name = name;
        r.method = method;
        r.crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        r.compressedSize = body.size();
        r.size = data.size();
        r.offset = _bytes.size();
        put32(_bytes, 0x04034b50);
        put16(_bytes, 20);
        put16(_bytes, 0);
        put16(_bytes, method);
        put32(_bytes, 0);
        put32(_bytes, r.crc);
        put32(_bytes, static_cast<uint32_t>(r.compressedSize));
        put32(_bytes, static_cast<uint32_t>(r.size));
        put16(_bytes, static_cast<uint32_t>(name.size()));
        put16(_bytes, 0);
        _bytes += name;
        _bytes += body;
        _records.push_back(r);
        return _records.back();
    }
    // A second central record for the bytes of an earlier entry.
    void alias(const std::string& name, size_t of) {
        Record r = _records.at(of);
        r.name = name;
        _records.push_back(r);
    }
    Record& record(size_t i) { return _records.at(i); }

    std::string finish(bool zip64 = false, uint16_t disk = 0) const {
        std::string out = _bytes;
        const uint64_t cdOffset = out.size();
        for (const Record& r : _records) {
            put32(out, 0x02014b50);
            put16(out, (3 << 8) | 20);
            put16(out, 20);
            put16(out, 0);
            put16(out, r.method);
            put32(out, 0);
            put32(out, r.crc);
            put32(out, static_cast<uint32_t>(r.compressedSize));
            put32(out, static_cast<uint32_t>(r.size));
            put16(out, static_cast<uint32_t>(r.name.size()));
            put32(out, 0);  // extra and comment lengths
            put32(out, 0);  // disk, internal attributes
            const bool folder = !r.name.empty() && r.name.back() == '/';
            put32(out, (folder ? 040755u : 0100644u) << 16);
            put32(out, static_cast<uint32_t>(r.offset));
            out += r.name;
        }
        const uint64_t cdSize = out.size() - cdOffset;
        if (zip64) {
            const uint64_t end64 = out.size();
            put32(out, 0x06064b50);
            put64(out, 44);
            put16(out, 45);
            put16(out, 45);
            put32(out, 0);
            put32(out, 0);
            put64(out, _records.size());
            put64(out, _records.size());
            put64(out, cdSize);
            put64(out, cdOffset);
            put32(out, 0x07064b50);
            put32(out, 0);
            put64(out, end64);
            put32(out, 1);
        }
        put32(out, 0x06054b50);
        put16(out, zip64 ? 0xFFFF : disk);
        put16(out, zip64 ? 0xFFFF : disk);
        put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(_records.size()));
        put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(_records.size()));
        put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(cdSize));
        put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(cdOffset));
        put16(out, 0);
        return out;
    }

  private:
    std::string _bytes;
    std::vector<Record> _records;
};

// A writable folder of its own with the package file in it, and the log of each unpack.
class Unpack {
  public:
    explicit Unpack(const std::string& top = "game_t") : dest(tmp.path() + "/w/"), top(top) {
        fs::create_directories(dest);
        outside = tmp.path() + "/outside.txt";
        std::ofstream(outside) << "outside";
        pn::setLogToStderr(false);
        _sink = pn::addLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(_mutex);
            _lines.push_back(line);
        });
    }
    ~Unpack() {
        pn::removeLogSink(_sink);
        pn::setLogToStderr(true);
    }

    bool run(const std::string& zipBytes, pn::UnpackLimits limits = {}) {
        const std::string zip = dest + top + ".zip";
        std::ofstream(zip, std::ios::binary) << zipBytes;
        pn::UnpackRequest r;
        r.zipPath = zip;
        r.destination = dest;
        r.topFolder = top;
        r.ownedFiles = {zip};
        r.limits = limits;
        return pn::unpackPackage(r);
    }
    size_t logged(const std::string& text) {
        std::lock_guard<std::mutex> lock(_mutex);
        return static_cast<size_t>(std::count_if(_lines.begin(), _lines.end(), [&](auto& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    // Files whose name shows they were left half-way (the fresh names files are written under).
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dest))
            if (e.path().filename().string().rfind(".pn-unpack", 0) == 0)
                out.push_back(e.path().string());
        return out;
    }
    std::string path(const std::string& rel) const { return dest + rel; }

    pn::test::TempDir tmp{"pn_unpack"};
    std::string dest, top, outside;

  private:
    int _sink = 0;
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

std::string smallPackage(const std::string& top = "game_t") {
    ZipWriter z;
    z.add(top + "/", "", false);
    z.add(top + "/a.txt", "alpha alpha alpha\n");
    return z.finish();
}

}  // namespace

// --- what stands in the writable folder ---------------------------------------------------

// Whatever an earlier run or another app left at an entry's name is replaced by the entry's
// own new file; nothing is written through it, and nothing waits on it.
TEST(PackageUnpacker, WhatStandsAtAnEntrysNameIsReplacedNotWrittenThrough) {
    const char* kinds[] = {"stale file", "hard link to outside", "link to outside", "fifo"};
    for (const std::string kind : kinds) {
        SCOPED_TRACE(kind);
        Unpack u;
        const std::string target = u.path("game_t/a.txt");
        fs::create_directories(u.path("game_t"));
        if (kind == "stale file") std::ofstream(target) << "an older, longer text than the entry's";
        if (kind == "hard link to outside") fs::create_hard_link(u.outside, target);
        if (kind == "link to outside") fs::create_symlink(u.outside, target);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        }
        bool ok = false;
        {
            pn::test::FifoWatchdog watchdog(target, 10);
            ok = u.run(smallPackage());
            EXPECT_FALSE(watchdog.stuck()) << "the unpacker waited on what stood at the name";
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(pn::test::readFile(u.outside), "outside");
        struct stat st;
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));  // else reading it below could wait for ever
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(pn::test::readFile(target), "alpha alpha alpha\n");
        EXPECT_TRUE(u.leftovers().empty());
    }
}

TEST(PackageUnpacker, AFolderAtAnEntrysNameFailsWithAClearLine) {
    Unpack u;
    fs::create_directories(u.path("game_t/a.txt/inside"));
    EXPECT_FALSE(u.run(smallPackage()));
    EXPECT_EQ(u.logged("a folder stands at its name"), 1u);
    EXPECT_TRUE(fs::is_directory(u.path("game_t/a.txt/inside")));
    EXPECT_TRUE(u.leftovers().empty());
}

// An entry that fails its check never reaches the real name: the file there keeps its bytes,
// for an entry read whole and for one streamed in blocks (over 32 MB).
TEST(PackageUnpacker, AnEntryThatFailsLeavesTheFileAtItsNameAsItWas) {
    for (size_t size : {size_t(20), size_t(33) << 20}) {
        SCOPED_TRACE(size);
        Unpack u;
        fs::create_directories(u.path("game_t"));
        std::ofstream(u.path("game_t/a.txt")) << "from the last good package";
        ZipWriter z;
        z.add("game_t/a.txt", std::string(size, 'n'), false).crc ^= 1;
        EXPECT_FALSE(u.run(z.finish()));
        EXPECT_EQ(u.logged("crc error"), 1u);
        EXPECT_EQ(pn::test::readFile(u.path("game_t/a.txt")), "from the last good package");
        EXPECT_TRUE(u.leftovers().empty());
    }
}

// Many files in several folders are inflated, checked and written on as many threads as the
// process has cores, or by the caller alone on one core; both ways give the same tree. A name
// that comes twice keeps its later bytes; an entry that fails its check in the middle fails the
// package and leaves the file at its name as it was, whichever thread read it.
TEST(PackageUnpacker, ManyFilesUnpackAlikeOnOneCoreAndOnAll) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    struct Case {
        const char* what;
        const char* bend;  // what is wrong with entry 151 (deflated), or nothing
        const char* line;  // the line that says so
    };
    const Case cases[] = {
        {"a sound package", nullptr, nullptr},
        {"a CRC that does not match", "crc", "crc error in zip file game_t/d3/f151.txt"},
        {"a stream shorter than declared", "size", "its data ends before the declared size"},
    };
    auto text = [](int i) { return "file " + std::to_string(i) + std::string(i % 7 * 100, 'x'); };
    for (const bool oneCore : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (oneCore ? ", one core" : ", all cores"));
            Unpack u;
            fs::create_directories(u.path("game_t/d3"));
            std::ofstream(u.path("game_t/d3/f151.txt")) << "from the last good package";
            ZipWriter z;
            for (int i = 0; i < 300; ++i) {
                // Stored and deflated, empty files among them; each folder's files in a run.
                ZipWriter::Record& r =
                    z.add("game_t/d" + std::to_string(i / 50) + "/f" + std::to_string(i) + ".txt",
                          i % 50 == 49 ? "" : text(i), i % 3 != 0);
                if (i == 151 && c.bend && std::string(c.bend) == "crc") r.crc ^= 1;
                if (i == 151 && c.bend && std::string(c.bend) == "size") r.size += 1;
            }
            z.add("game_t/d0/f1.txt", "the later bytes");
            ASSERT_EQ(::sched_setaffinity(0, sizeof(cpu_set_t), oneCore ? &one : &all), 0);
            const bool ok = u.run(z.finish());
            ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
            EXPECT_TRUE(u.leftovers().empty());
            if (!c.bend) {
                ASSERT_TRUE(ok);
                for (int i = 0; i < 300; ++i) {
                    const std::string name =
                        "game_t/d" + std::to_string(i / 50) + "/f" + std::to_string(i) + ".txt";
                    const std::string want = i == 1         ? "the later bytes"
                                             : i % 50 == 49 ? ""
                                                            : text(i);
                    ASSERT_EQ(pn::test::readFile(u.path(name)), want) << name;
                }
                continue;
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(u.logged(c.line), 1u);
            EXPECT_EQ(pn::test::readFile(u.path("game_t/d3/f151.txt")),
                      "from the last good package");
        }
    }
}

// Folders are 0755 under the process's creation mask, never opened up for every user.
TEST(PackageUnpacker, FoldersFollowTheCreationMask) {
    const std::pair<mode_t, mode_t> cases[] = {{022, 0755}, {077, 0700}, {0, 0755}};
    for (auto [mask, mode] : cases) {
        SCOPED_TRACE(mask);
        Unpack u;
        ZipWriter z;
        z.add("game_t/sub/", "", false);
        z.add("game_t/deep/er/f.txt", "f");
        const mode_t old = ::umask(mask);
        const bool ok = u.run(z.finish());
        ::umask(old);
        ASSERT_TRUE(ok);
        for (const char* dir : {"game_t", "game_t/sub", "game_t/deep", "game_t/deep/er"}) {
            struct stat st;
            ASSERT_EQ(::stat(u.path(dir).c_str(), &st), 0) << dir;
            EXPECT_EQ(st.st_mode & 07777, mode) << dir;
        }
    }
}

// --- what a package may claim ---------------------------------------------------------------

// Records that share bytes would unpack one stream many times over (1,500 records on one
// 1 MiB stream make 1.5 GB); every such layout is refused before anything is written.
TEST(PackageUnpacker, EntriesThatShareBytesAreRefused) {
    struct Case {
        const char* what;
        std::string zip;
    };
    std::vector<Case> cases;
    {
        ZipWriter z;
        z.add("game_t/a.bin", std::string(1 << 20, 'a'));
        for (int i = 0; i < 1500; ++i)
            z.alias("game_t/copy" + std::to_string(i) + ".bin", 0);
        cases.push_back({"many records on one local header", z.finish()});
    }
    {
        ZipWriter z;
        z.add("game_t/a.txt", std::string(300, 'x'), false);
        z.add("game_t/b.txt", "b", false);
        // The second record points into the first entry's data.
        z.record(1).offset = z.record(0).offset + 40;
        cases.push_back({"a header inside another entry's data", z.finish()});
    }
    {
        ZipWriter z;
        z.add("game_t/a.txt", "aaaa", false);
        z.add("game_t/b.txt", "bbbb", false);
        // The first entry claims bytes up to and into the second's header.
        z.record(0).compressedSize = z.record(0).size = 20;
        cases.push_back({"data running into the next header", z.finish()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unpack u;
        EXPECT_FALSE(u.run(c.zip));
        EXPECT_EQ(u.logged("overlap"), 1u);
        EXPECT_FALSE(fs::exists(u.path("game_t")));
    }
}

// Exactly the ratio limit is accepted; one byte more is refused. The stream is padded with
// empty stored blocks to make the compressed size exactly a thousandth of the size.
TEST(PackageUnpacker, TheRatioLimitItselfIsAcceptedAndOneByteMoreIsNot) {
    std::string stream, data;
    for (size_t c = 2000;; ++c) {
        data.assign(c * 1000, '\0');
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, data.size()) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_SYNC_FLUSH);  // ends on a byte with a block still to come
        out.resize(z.total_out);
        deflateEnd(&z);
        if (out.size() + 5 > c || (c - out.size()) % 5 != 0) continue;
        const std::string empty("\x00\x00\x00\xff\xff", 5), last("\x01\x00\x00\xff\xff", 5);
        while (out.size() + 5 < c)
            out += empty;
        stream = out + last;
        break;
    }
    ASSERT_EQ(stream.size() * 1000, data.size());
    for (bool oneMore : {false, true}) {
        SCOPED_TRACE(oneMore ? "one byte more" : "exactly 1000:1");
        Unpack u;
        ZipWriter z;
        ZipWriter::Record& r = z.addRaw("game_t/zeros.bin", stream, data, 8);
        if (oneMore) ++r.size;
        EXPECT_EQ(u.run(z.finish()), !oneMore);
        EXPECT_EQ(u.logged("more than 1000:1"), oneMore ? 1u : 0u);
        if (!oneMore) {
            EXPECT_EQ(fs::file_size(u.path("game_t/zeros.bin")), data.size());
        }
    }
}

TEST(PackageUnpacker, AStoredEntryWhoseTwoSizesDifferIsRefused) {
    for (int delta : {-1, 1}) {
        SCOPED_TRACE(delta);
        Unpack u;
        ZipWriter z;
        z.add("game_t/ok.txt", "ok");
        ZipWriter::Record& r = z.add("game_t/s.txt", "stored bytes", false);
        r.size = static_cast<uint64_t>(static_cast<int64_t>(r.size) + delta);
        EXPECT_FALSE(u.run(z.finish()));
        EXPECT_EQ(u.logged("can not read zip file game_t/s.txt: stored with"), 1u);
        EXPECT_FALSE(fs::exists(u.path("game_t/s.txt")));
    }
}

// Each folder and empty file costs a block of the file system, counted against the size limit
// and against the ratio of the total to the package's own size.
TEST(PackageUnpacker, FoldersAndEmptyFilesCostABlockEach) {
    const auto withFolders = [](int folders, int emptyFiles) {
        ZipWriter z;
        for (int i = 0; i < folders; ++i)
            z.add("game_t/d" + std::to_string(i) + "/", "", false);
        for (int i = 0; i < emptyFiles; ++i)
            z.add("game_t/e" + std::to_string(i), "", false);
        z.add("game_t/a.txt", "a", false);
        return z.finish();
    };
    struct Case {
        const char* what;
        int folders, emptyFiles;
        pn::UnpackLimits limits;
        bool ok;
        const char* line;
    };
    Unpack probe;
    struct statvfs fsInfo {};
    ASSERT_EQ(::statvfs(probe.dest.c_str(), &fsInfo), 0);
    pn::UnpackLimits tenBlocks;
    tenBlocks.maxTotalBytes = 10 * static_cast<uint64_t>(fsInfo.f_frsize);
    pn::UnpackLimits ratioTwo;
    ratioTwo.maxRatio = 2;
    const Case cases[] = {
        {"eight folders under ten blocks", 8, 0, tenBlocks, true, nullptr},
        {"ten folders and a file over ten blocks", 10, 0, tenBlocks, false, "more than the limit"},
        {"empty files too", 4, 6, tenBlocks, false, "more than the limit"},
        {"folders outweigh a small package", 20, 0, ratioTwo, false, "for a package of"},
        {"the same under the default ratio", 20, 0, pn::UnpackLimits{}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unpack u;
        EXPECT_EQ(u.run(withFolders(c.folders, c.emptyFiles), c.limits), c.ok);
        if (c.line) {
            EXPECT_EQ(u.logged(c.line), 1u);
        }
    }
}

TEST(PackageUnpacker, TheEntryCountIsBounded) {
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        Unpack u;
        ZipWriter z;
        for (int i = 0; i < 5 + extra; ++i)
            z.add("game_t/f" + std::to_string(i), "x");
        pn::UnpackLimits limits;
        limits.maxEntries = 5;
        EXPECT_EQ(u.run(z.finish(), limits), extra == 0);
        EXPECT_EQ(u.logged("holds 6 entries, more than the limit of 5"), extra == 0 ? 0u : 1u);
        EXPECT_EQ(fs::exists(u.path("game_t")), extra == 0);
    }
}

TEST(PackageUnpacker, TheLimitsComeFromTheSettings) {
    pn::test::TempDir dir("pn_unpack_settings");
    pn::UserDefault* store = pn::UserDefault::getInstance();
    store->reset();
    store->setStorePath(dir.file("UserDefault.xml"));
    EXPECT_EQ(pn::MyDownloader::limitsFromSettings().maxEntries, 65535u);
    store->setIntegerForKey(pn::MyDownloader::kMaxEntriesKey, 7);
    store->setIntegerForKey(pn::MyDownloader::kMaxRatioKey, 20);
    EXPECT_EQ(pn::MyDownloader::limitsFromSettings().maxEntries, 7u);
    EXPECT_EQ(pn::MyDownloader::limitsFromSettings().maxRatio, 20u);
    store->reset();
}

// A million stray entries must not make a million log lines.
TEST(PackageUnpacker, SkippedEntriesAreNamedUpToTenThenCounted) {
    for (int strays : {10, 25}) {
        SCOPED_TRACE(strays);
        Unpack u;
        ZipWriter z;
        for (int i = 0; i < strays; ++i)
            z.add("__MACOSX/._f" + std::to_string(i), "x");
        z.add("game_t/a.txt", "a");
        EXPECT_TRUE(u.run(z.finish()));
        EXPECT_EQ(u.logged("skipping entry __MACOSX/"), 10u);
        EXPECT_EQ(u.logged("skipped 15 more entries"), strays == 25 ? 1u : 0u);
        EXPECT_EQ(u.logged("more entries"), strays == 25 ? 1u : 0u);
    }
}

// The top folder is the package's name exactly: a sibling content's folder that starts with
// the same letters is not the package's.
TEST(PackageUnpacker, OnlyTheFolderNamedExactlyLikeThePackageIsUnpacked) {
    Unpack u("game_Zubi01_01");
    ZipWriter z;
    z.add("game_Zubi01_01_EN/", "", false);
    z.add("game_Zubi01_01_EN/strings.json", "{}");
    z.add("game_Zubi01_01/strings.json", "{\"a\":1}");
    z.add("game_Zubi01_010/x.txt", "x");
    EXPECT_TRUE(u.run(z.finish()));
    EXPECT_EQ(pn::test::readFile(u.path("game_Zubi01_01/strings.json")), "{\"a\":1}");
    EXPECT_FALSE(fs::exists(u.path("game_Zubi01_01_EN")));
    EXPECT_FALSE(fs::exists(u.path("game_Zubi01_010")));
    EXPECT_EQ(u.logged("skipping entry game_Zubi01_01_EN/"), 2u);
}

TEST(PackageUnpacker, APackageThatWritesNoFileFails) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"only the top folder", {"game_t/"}},
        {"folders alone", {"game_t/", "game_t/img/", "game_t/snd/"}},
        {"files outside only", {"game_t/", "other/a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unpack u;
        ZipWriter z;
        for (const std::string& n : c.names)
            z.add(n, n.back() == '/' ? "" : "x", false);
        EXPECT_FALSE(u.run(z.finish()));
        EXPECT_EQ(u.logged("has no entries under game_t/"), 1u);
    }
}

// --- zip64 ---------------------------------------------------------------------------------

// A zip64 writer may mark the classic end record's disk fields as 0xFFFF; the zip64 end record
// says the archive is on one disk. A real second volume is still refused.
TEST(PackageUnpacker, Zip64EndRecordDecidesTheDiskNumbers) {
    struct Case {
        const char* what;
        bool zip64;
        uint16_t disk;
        bool ok;
    };
    const Case cases[] = {
        {"zip64 with marked disk fields", true, 0, true},
        {"classic on disk 0", false, 0, true},
        {"classic on disk 1", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unpack u;
        ZipWriter z;
        z.add("game_t/a.txt", "alpha");
        EXPECT_EQ(u.run(z.finish(c.zip64, c.disk)), c.ok);
        EXPECT_EQ(u.logged("spans several volumes"), c.ok ? 0u : 1u);
        if (c.ok) {
            EXPECT_EQ(pn::test::readFile(u.path("game_t/a.txt")), "alpha");
        }
    }
    // The zip64 end record itself on another disk.
    Unpack u;
    ZipWriter z;
    z.add("game_t/a.txt", "alpha");
    std::string zip = z.finish(true);
    const size_t end64 = zip.rfind(std::string("PK\x06\x06", 4));
    ASSERT_NE(end64, std::string::npos);
    zip[end64 + 16] = 1;
    EXPECT_FALSE(u.run(zip));
    EXPECT_EQ(u.logged("spans several volumes"), 1u);
}

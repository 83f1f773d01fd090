/*
 * Serves asset reads straight out of a zip archive. Opening indexes the entries once into a file
 * map and a folder set; lookups use these unchanged, and reading an entry's data takes the lock
 * around the shared zip reader. Mounting opens an archive, checks that it holds the expected
 * folder and only then registers it and makes it the default root, so a refused archive leaves
 * nothing mounted.
 */
#include "host/ZipAssetSource.h"

#include <filesystem>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace pn::host {

std::shared_ptr<ZipAssetSource> ZipAssetSource::open(const std::string& zipPath) {
    std::shared_ptr<ZipAssetSource> source(new ZipAssetSource());
    if (!source->_zip.open(zipPath)) return nullptr;
    const auto& entries = source->_zip.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name = entries[i].name;
        if (entries[i].isDirectory())
            name.pop_back();
        else if (!entries[i].isSymlink())
            source->_files.emplace(name, i);
        // A zip may list files without listing their folders, so each prefix is recorded:
        // "a/b/c.png" adds "a" and "a/b".
        for (size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1))
            source->_directories.insert(name.substr(0, slash));
        if (entries[i].isDirectory()) source->_directories.insert(name);
    }
    return source;
}

bool ZipAssetSource::isFile(const std::string& name) const {
    return _files.count(name) > 0;
}

bool ZipAssetSource::isDirectory(const std::string& name) const {
    std::string n = name;
    while (!n.empty() && n.back() == '/')
        n.pop_back();
    // Nothing left after the slashes are gone means the archive's root, so "" and "/" are folders
    // too.
    return n.empty() || _directories.count(n) > 0;
}

long ZipAssetSource::fileSize(const std::string& name) const {
    auto it = _files.find(name);
    return it == _files.end() ? -1 : static_cast<long>(_zip.entries()[it->second].size);
}

bool ZipAssetSource::read(const std::string& name, size_t most, std::string& out,
                          bool& whole) const {
    out.clear();
    whole = false;
    auto it = _files.find(name);
    if (it == _files.end()) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    const ZipEntry& entry = _zip.entries()[it->second];
    if (entry.size <= most && ZipArchive::fitsWhole(entry)) {
        out.resize(entry.size);
        if (!_zip.readWhole(entry, out.data())) {
            out.clear();
            return false;
        }
        whole = true;
        return true;
    }
    // A large entry, or only its start (a picture's header): streamed, stopped once enough came.
    bool enough = false;
    bool ok = _zip.extract(entry, [&](const char* data, size_t size) {
        // The append is cut to the room left: with most at 10 and blocks of 8 bytes, it takes 8,
        // then 2, and the false return ends the stream.
        out.append(data, std::min(size, most - out.size()));
        enough = out.size() >= most;
        return !enough;
    });
    whole = ok && !enough;
    if (!ok && !enough) out.clear();
    // A stop the callback asked for counts as success, whatever extract returns for it.
    return ok || enough;
}

bool isZipPath(const std::string& path) {
    // The name needs something before the suffix, and case counts: "a.zip" passes, ".zip" and
    // "a.ZIP" do not.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".zip") == 0;
}

std::string mountZipAssets(const std::string& zipPath, std::string& why) {
    std::error_code ec;
    std::string root = std::filesystem::absolute(zipPath, ec).lexically_normal().string() + "/";
    auto source = ZipAssetSource::open(zipPath);
    if (!source) {
        why = zipPath + " is not a zip archive the library can read";
        return "";
    }
    if (!source->isDirectory("minigame_assets")) {
        why = "no minigame_assets/ in " + zipPath;
        return "";
    }
    FileUtils::mountAssetSource(root, source);
    FileUtils::getInstance()->setDefaultResourceRoot(root);
    return root;
}

}  // namespace pn::host

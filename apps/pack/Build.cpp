/*
 * Turns a folder into the zip that a content key is downloaded as, and maps between keys and
 * package file names. The tree is first listed in full and in name order, then written entry by
 * entry below the top folder derived from the package's file name. Output goes to a temporary name
 * beside the target, which is renamed only after the archive has closed well. Failure travels back
 * as an empty path, with the reason in a reference argument.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Package.h"
#include "ZipWriter.h"
#include "content/ContentKeys.h"
#include "content/PackageUnpacker.h"

namespace fs = std::filesystem;

namespace pack {

std::string packageFile(const std::string& key) {
    return pn::router::packagePrefix(key) + pn::router::packageName(key) + ".zip";
}

std::string keyOfPackage(const std::string& packageFileName) {
    std::string key = pn::topFolderOf(packageFileName);
    // The prefix is five characters long: a top folder game_Zubi01_01 gives the key Zubi01_01, and
    // a name without the prefix stays as it is.
    if (key.rfind("game_", 0) == 0) key = key.substr(5);
    // The quiz's eight keys share one package that no key of its own names: it plays as the
    // first of them.
    if (key == pn::router::packageName("BobuQuiz_01")) key = "BobuQuiz_01";
    return key;
}

namespace {

// Every folder and file below `dir`, relative to it, in name order (a folder before its
// contents).
bool listTree(const fs::path& root, const fs::path& dir,
              std::vector<std::pair<std::string, bool>>& out, std::string& error) {
    std::vector<fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    if (ec) {
        error = "cannot read " + dir.string() + ": " + ec.message();
        return false;
    }
    std::sort(children.begin(), children.end());
    for (const fs::path& p : children) {
        const std::string rel = p.lexically_relative(root).generic_string();
        // The status of the entry itself is needed here: fs::status would follow a link, and the
        // test below would not see it.
        const fs::file_status st = fs::symlink_status(p);
        if (fs::is_symlink(st)) {
            error = rel + " is a link; the device does not unpack links, copy the file instead";
            return false;
        }
        if (fs::is_directory(st)) {
            out.push_back({rel + "/", true});
            if (!listTree(root, p, out, error)) return false;
        } else if (fs::is_regular_file(st)) {
            out.push_back({rel, false});
        }
    }
    return true;
}

}  // namespace

std::string buildPackage(const std::string& folder, const std::string& key,
                         const std::string& outDir, std::string& error) {
    if (key.empty() || key.find('/') != std::string::npos) {
        error = "a content key is a name without slashes";
        return "";
    }
    if (!fs::is_directory(folder)) {
        error = folder + " is not a folder";
        return "";
    }
    const std::string file = packageFile(key);
    const std::string top = pn::topFolderOf(file);
    std::vector<std::pair<std::string, bool>> tree;
    if (!listTree(folder, folder, tree, error)) return "";
    std::error_code ec;
    fs::create_directories(outDir, ec);
    const std::string path = (fs::path(outDir) / file).string();
    const std::string tmp = path + ".tmp";
    ZipWriter zip;
    bool ok = zip.open(tmp) && zip.addDirectory(top + "/");
    for (const auto& [rel, isDir] : tree) {
        if (!ok) break;
        if (isDir) {
            ok = zip.addDirectory(top + "/" + rel);
            continue;
        }
        std::ifstream in(fs::path(folder) / rel, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // An empty file sets the fail bit on bytes, not on in, so it still counts as read; a file
        // that did not open fails here.
        ok = in.good() || in.eof();
        if (!ok) {
            error = "cannot read " + rel;
            break;
        }
        ok = zip.addFile(top + "/" + rel, bytes.str());
    }
    // close() stands on the left so that it runs even when ok is already false; the other way
    // round, && would skip it.
    ok = zip.close() && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        if (error.empty()) error = "cannot write " + path;
        return "";
    }
    return path;
}

}  // namespace pack

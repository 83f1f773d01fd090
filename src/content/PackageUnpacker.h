// Unpacks a content package into the writable directory, under the one top folder its key
// owns. What a package may do:
//   - entries outside the top folder ("__MACOSX/", stray files) are skipped with a log line;
//   - an absolute name, a ".." component, a backslash or a link entry fails the package;
//   - no file the library owns (the settings store, its temporary file, the package itself) is
//     written or shadowed by a directory;
//   - directories are walked from the destination without following links, so a link planted
//     in the destination never leads a directory or a file outside it;
//   - the entry count, the declared total, the total over the package's size and each entry's
//     compression ratio stay under the limits, and no entry writes more than it declared;
//   - a file is written under a fresh name in its folder and renamed over its target when
//     complete: nothing standing at the target (a hard link, a FIFO) is ever opened;
//   - a package that writes no file fails.
// The zip is deleted whatever the outcome; a half-written file is removed. Folders are made
// 0755 under the process's creation mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pn {

struct UnpackLimits {
    // What all entries together may take: their declared sizes, and a block of the file
    // system for each folder and empty file.
    uint64_t maxTotalBytes = 2ull << 30;
    // Declared size over compressed size, per entry; the total over the package's own size.
    uint64_t maxRatio = 1000;
    uint64_t maxEntries = 65535;  // records in the central directory, skipped ones included
};

struct UnpackRequest {
    std::string zipPath;
    std::string destination;              // ends with a slash
    std::string topFolder;                // e.g. "game_Kitoki03_11", without slashes
    std::vector<std::string> ownedFiles;  // absolute paths never written
    UnpackLimits limits;
};

// True when every entry under the top folder was unpacked and checked.
bool unpackPackage(const UnpackRequest& request);

// The top folder a package file's entries belong under: its name without ".zip".
std::string topFolderOf(const std::string& packageFileName);

}  // namespace pn

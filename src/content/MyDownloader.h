// Fetches one content package (a zip) over HTTP or HTTPS into a destination directory, resuming
// an earlier partial download of the same package, and unpacks it there (src/content/README.md
// lists what the transport promises). The transfer and the unpacking run on a detached worker;
// every result reaches the delegate through the engine's main-thread queue.
#pragma once

#include <memory>
#include <string>

#include "content/PackageUnpacker.h"

namespace pn {

class MyDownloaderDelegate;

class MyDownloader {
  public:
    enum ErrorCode {
        CreateFile = 0,  // the destination (directory or zip file) cannot be created or written
        Network = 1,     // the transfer failed (transport error, time-out, stall, under the speed
                         // floor, refused resume or redirect, untrusted certificate, too large)
        Uncompress = 2,  // the downloaded file cannot be unpacked
    };

    // Stores both strings (a missing trailing slash is added to the directory); nothing starts.
    MyDownloader(const std::string& packageUrl, const std::string& storagePath);
    // Cancels: no delegate call is made after this, a running transfer is aborted soon after and
    // the detached worker finishes on its own. Never waits for the worker.
    ~MyDownloader();
    MyDownloader(const MyDownloader&) = delete;
    MyDownloader& operator=(const MyDownloader&) = delete;

    // Main thread only; the delegate is not owned.
    void setDelegate(MyDownloaderDelegate* delegate);
    MyDownloaderDelegate* getDelegate() const;

    // Creates the destination directory and starts the worker. Failures are reported through the
    // delegate like every other result. A downloader runs at most one worker: a second call while
    // one runs is ignored.
    void download();
    // Stops the transfer without reporting its outcome; the partial zip stays for a later resume.
    void pause();
    // Stops the transfer and drops every queued delegate call (the destructor calls this).
    void cancel();

    // The worker's whole job, run on the calling thread: fetch, then unpack.
    void downloadAndUncompress();
    // The transfer alone, on the calling thread: true when the whole package is on disk (it
    // stays there). Progress reaches the delegate as usual; no final result is reported.
    bool fetch();
    // Unpacks storagePath + fileName into storagePath on the calling thread (only entries under
    // the folder named like the file without ".zip"; see PackageUnpacker.h); deletes the zip
    // whatever the outcome; true on success.
    bool uncompress(const std::string& fileName);
    // Creates one directory level, 0755 under the creation mask; true when it was created or
    // already exists as a directory.
    static bool createDirectory(const std::string& path);

    const std::string& getPackageUrl() const;
    const std::string& getStoragePath() const;
    // Where the package is stored while incomplete: storagePath + the URL's last path component.
    std::string getZipPath() const;

    // Settings that bound what a package may cost: its size in megabytes, downloaded and
    // declared unpacked (default 2048; folders and empty files count a file-system block each),
    // the ratio of each entry's size to its compressed size and of the total to the package's
    // size (default 1000), and its number of entries (default 65,535). A value of 0 or below
    // means the default.
    static constexpr const char* kMaxMegabytesKey = "packageMaxMegabytes";
    static constexpr const char* kMaxRatioKey = "packageMaxRatio";
    static constexpr const char* kMaxEntriesKey = "packageMaxEntries";
    static UnpackLimits limitsFromSettings();
    // The floor under a transfer's average speed, taken over 60 s: slower fails as Network with
    // the partial kept (default 1024 bytes a second; 0 or below means the default).
    static constexpr const char* kMinBytesPerSecondKey = "downloadMinBytesPerSecond";
    static constexpr uint64_t kDefaultMinBytesPerSecond = 1024;
    static uint64_t minBytesPerSecondFromSettings();
    // Redirects followed per transfer; never from HTTPS to plain HTTP.
    static constexpr long kMaxRedirects = 5;
    // Beside a partial zip: the ETag (else Last-Modified) of the package it holds, which a
    // resume sends as If-Range.
    static constexpr const char* kValidatorSuffix = ".validator";

    // Certificate authorities (a PEM file) that HTTPS servers are checked against instead of
    // the system's, for a private server; empty restores the system's. Verification stays on.
    // Main thread; applies to downloaders made afterwards.
    static void setCaFile(const std::string& path);

    // Workers that have not finished yet, over the whole process (a worker counts itself out as
    // its very last step, after its final queued call).
    static int runningWorkers();

    // The worker's state, shared with the queued calls so that they outlive this object safely.
    struct Job;

  private:
    std::shared_ptr<Job> _job;
};

class MyDownloaderDelegate {
  public:
    virtual ~MyDownloaderDelegate() = default;
    virtual void onError(MyDownloader::ErrorCode code) {}
    // The share of the whole package on disk, 0-100; rises strictly from call to call.
    virtual void onProgress(int percent) {}
    virtual void onSuccess() {}
};

}  // namespace pn

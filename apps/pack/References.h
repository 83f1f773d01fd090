// The references of a story folder, resolved without playing: every file its pages name, every
// animation against the skeleton it is played on, every character and prop number, each miss
// reported with the page and field it comes from and what a child would meet on a device.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Package.h"

namespace pack {

// Collects the log lines the library writes while `fn` runs.
std::vector<std::string> captureLog(const std::function<void()>& fn);

// `folder` holds the unpacked story; `top` is its entry prefix ("Aesop_crow") in findings.
std::vector<Finding> checkStoryReferences(const std::string& folder, const std::string& top);

// The page number of a page file name ("story12_data.json" -> 12), 0 for any other name.
int pageOfFile(const std::string& fileName);

}  // namespace pack

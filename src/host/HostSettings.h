// The stored settings a host writes before it starts the library: name, type, default and who
// reads each. The host API checks a write against it (a bool written as text would read as
// its default), and docs/host-integration.md shows it (a test keeps the two the same).
#pragma once

#include <string>
#include <vector>

namespace pn::host {

struct HostSetting {
    enum class Type { String, Bool, Int };
    std::string key;
    Type type;
    std::string defaultValue;  // as the host guide shows it; "" for the empty string
    std::string readBy;
};

const std::vector<HostSetting>& hostSettings();
// The entry of `key`, or null for a key the host does not write.
const HostSetting* findHostSetting(const std::string& key);
const char* typeName(HostSetting::Type type);

}  // namespace pn::host

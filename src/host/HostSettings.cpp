/*
 * Builds one table of the settings a host may store and answers lookups by key from it. The
 * setters in the host API look a key up here before writing, refuse a write of another type, and
 * put the type's name in the error. Defaults come from the constants and limits of the code that
 * owns them.
 */
#include "host/HostSettings.h"

#include "shell/ContentRouter.h"
#include "content/PackageUnpacker.h"
#include "content/MyDownloader.h"
#include "common/Util.h"

namespace pn::host {

const std::vector<HostSetting>& hostSettings() {
    using T = HostSetting::Type;
    // Built on the first call and constant afterwards, so pointers into it from findHostSetting
    // stay valid.
    static const std::vector<HostSetting> table = [] {
        const UnpackLimits limits;
        std::vector<HostSetting> t = {
            {keys::kGameKey, T::String, "(required)",
             "launch, loading scene, story and game scenes"},
            {keys::kIsSever, T::Bool, "false", "launch (download decision), asset root"},
            {keys::kAvatarName, T::String, "", "launch, story title"},
        };
        // Key and default are paired by index, so both arrays need at least five entries in the
        // same order.
        for (int i = 0; i < 5; ++i)
            t.push_back({keys::kFacePathKeys[i], T::String, keys::kFacePathDefaults[i],
                         "launch (a missing file falls back), story title"});
        t.push_back({keys::kIsBackSound, T::Bool, "true", "first use of Util (sound switch)"});
        t.push_back({keys::kIsNarration, T::Bool, "true", "first use of Util (narration)"});
        t.push_back({router::kDomesticServerKey, T::String, router::kDefaultDomesticServer,
                     "loading scene, when the English flag is off"});
        t.push_back({router::kGlobalServerKey, T::String, router::kDefaultGlobalServer,
                     "loading scene, when the English flag is on (always after a launch)"});
        // Bytes to whole megabytes, rounded down: 1572864 >> 20 gives "1".
        t.push_back({MyDownloader::kMaxMegabytesKey, T::Int,
                     std::to_string(limits.maxTotalBytes >> 20), "downloader (unpacking)"});
        t.push_back({MyDownloader::kMaxRatioKey, T::Int, std::to_string(limits.maxRatio),
                     "downloader (unpacking)"});
        return t;
    }();
    return table;
}

// Exact, case-sensitive match; on null the host API skips its type check and still writes the key.
const HostSetting* findHostSetting(const std::string& key) {
    for (const HostSetting& s : hostSettings())
        if (s.key == key) return &s;
    return nullptr;
}

const char* typeName(HostSetting::Type type) {
    switch (type) {
        case HostSetting::Type::String:
            return "string";
        case HostSetting::Type::Bool:
            return "bool";
        case HostSetting::Type::Int:
            return "int";
    }
    return "?";
}

}  // namespace pn::host

// The content library's version, so the library has a translation unit of its own while its
// folders fill up.
namespace playnest {
const char* version() {
    return "0.1.0";
}
}  // namespace playnest

// The one JSON writer of the player: the trace, the node dump and the key list use it.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace player {

inline std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// JSON has no infinity or NaN: they are written as null.
inline std::string jsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

inline std::string jsonPoint(double x, double y) {
    return "[" + jsonNumber(x) + "," + jsonNumber(y) + "]";
}

// Builds one JSON object field by field.
class JsonObject {
  public:
    JsonObject& str(const char* k, const std::string& v) { return raw(k, jsonString(v)); }
    JsonObject& num(const char* k, double v) { return raw(k, jsonNumber(v)); }
    JsonObject& boolean(const char* k, bool v) { return raw(k, v ? "true" : "false"); }
    JsonObject& raw(const char* k, const std::string& json) {
        if (!_body.empty()) _body += ',';
        _body += jsonString(k) + ':' + json;
        return *this;
    }
    // Appends the fields of another object.
    JsonObject& merge(const JsonObject& o) {
        if (!_body.empty() && !o._body.empty()) _body += ',';
        _body += o._body;
        return *this;
    }
    std::string text() const { return '{' + _body + '}'; }
    // The fields without the braces, to join into another object.
    const std::string& body() const { return _body; }

  private:
    std::string _body;
};

}  // namespace player

"""Text tables (dict/key/string XML) and JSON files."""

import json
from xml.sax.saxutils import escape


def text_table(entries):
    # The readers take the document's own "dict" element, so it is the root.
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<dict>"]
    for k, v in entries.items():
        lines.append(f"  <key>{escape(str(k))}</key>")
        lines.append(f"  <string>{escape(str(v))}</string>")
    lines += ["</dict>", ""]
    return "\n".join(lines).encode("utf-8")


def json_bytes(data):
    return (json.dumps(data, ensure_ascii=False, indent=2) + "\n").encode("utf-8")

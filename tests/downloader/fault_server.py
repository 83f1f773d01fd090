#!/usr/bin/env python3
"""A small HTTP server that misbehaves on purpose, for the downloader tests.

usage: fault_server.py ROOT PORT_FILE
Serves ROOT/<path> under /<mode>/<path>; binds 127.0.0.1 on a free port and writes the port to
PORT_FILE. Modes:
  drop          Content-Length of the whole answer, half of the body, then the connection closes
  stall_body    part of the body, then one byte every 2.5 s (below 1 byte/s)
  stall_headers the headers, then nothing
  stall_before  reads the request and answers nothing
  drip          the first 14 bytes at 2 bytes/s, then the rest at once
  status404     an HTML error page with status 404 (status500: 500)
  ignore_range  the whole file with status 200 whatever the Range header asks
  ignore_range_drop  the same, dropped halfway like drop
  chunked       the file in chunks, without a length
  wrong_offset  a resume answered 206 from 500 bytes before the asked offset (Content-Range says so)
  redirectN     302 to /redirect<N-1>/...; redirect0 serves the file
  to            302 to the absolute URL after /to/Interactive_data/
  endless       status 200 without a length, then zeros until the client leaves
  huge_length   a Content-Length of 3 GiB, the file, then the connection closes
  trickle       part of the body, then 3 bytes a second (above the 1 byte/s rule) for 70 s,
                then the connection closes
  changed       the file under another validator, as if it had been replaced
  lastmod_drop  like drop, with Last-Modified and no ETag
Files carry nginx's validators (the same ETag and Last-Modified for the same file), and an
If-Range that matches neither is answered with the whole file. Every mode except ignore_range
honours "Range: bytes=N-". Every wait is bounded (20 s, 70 s for trickle), so a forgotten client
never keeps a thread for long.
"""
import email.utils
import http.server
import os
import re
import socketserver
import sys
import time

ROOT = sys.argv[1]
PORT_FILE = sys.argv[2]
MAX_WAIT = 20.0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        parts = self.path.split("/", 2)
        mode = parts[1] if len(parts) > 1 else ""
        rel = parts[2] if len(parts) > 2 else ""
        path = os.path.normpath(os.path.join(ROOT, rel))
        if mode == "to":
            self.send_response(302)
            self.send_header("Location", rel.split("/", 1)[1])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode.startswith("status"):
            return self.error_page(int(mode[6:]))
        if not path.startswith(os.path.abspath(ROOT) + os.sep) or not os.path.isfile(path):
            return self.error_page(404)
        if mode.startswith("redirect") and mode != "redirect0":
            self.send_response(302)
            self.send_header("Location", "/redirect%d/%s" % (int(mode[8:]) - 1, rel))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            body = f.read()
        st = os.stat(path)
        etag = '"%x-%x"' % (int(st.st_mtime), st.st_size)
        if mode == "changed":
            etag = '"%x-%x"' % (int(st.st_mtime) + 1, st.st_size)
        modified = email.utils.formatdate(int(st.st_mtime), usegmt=True)
        if mode.startswith("lastmod"):
            etag = None
        start = 0
        m = re.match(r"bytes=(\d+)-$", self.headers.get("Range", ""))
        if_range = self.headers.get("If-Range")
        if if_range is not None and if_range not in (etag, modified):
            m = None
        if m and not mode.startswith("ignore_range"):
            start = int(m.group(1))
        if start >= len(body) and start > 0:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % len(body))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "wrong_offset" and start:
            start = max(0, start - 500)
        part = body[start:]
        if mode == "stall_before":
            time.sleep(MAX_WAIT)
            return
        self.send_response(206 if start else 200)
        if start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
        self.send_header("Content-Type", "application/zip")
        if etag:
            self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        if mode == "endless":
            self.end_headers()
            self.close_connection = True
            deadline = time.time() + MAX_WAIT
            while time.time() < deadline:
                self.wfile.write(bytes(65536))
            return
        if mode == "huge_length":
            self.send_header("Content-Length", str(3 << 30))
            self.end_headers()
            self.wfile.write(part)
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(part), 4096):
                chunk = part[i:i + 4096]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                time.sleep(0.01)
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_header("Content-Length", str(len(part)))
        self.end_headers()
        self.wfile.flush()
        if mode.endswith("drop"):
            self.wfile.write(part[: len(part) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "stall_headers":
            time.sleep(MAX_WAIT)
            return
        if mode == "stall_body":
            return self.trickle(part, 1, 2.5, MAX_WAIT)
        if mode == "trickle":
            self.trickle(part, 3, 1, 70)
            self.close_connection = True
            return
        if mode == "drip":
            for i in range(14):
                self.wfile.write(part[i:i + 1])
                self.wfile.flush()
                time.sleep(0.5)
            self.wfile.write(part[14:])
            return
        self.wfile.write(part)

    def trickle(self, part, step, every, seconds):
        """The first 100 bytes, then `step` bytes every `every` seconds for `seconds`."""
        self.wfile.write(part[:100])
        self.wfile.flush()
        deadline = time.time() + seconds
        i = 100
        while time.time() < deadline and i < len(part):
            time.sleep(every)
            self.wfile.write(part[i:i + step])
            self.wfile.flush()
            i += step

    def error_page(self, status):
        page = b"<html><body><h1>%d</h1></body></html>\n" % status
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
tmp = PORT_FILE + ".tmp"
with open(tmp, "w") as f:
    f.write(str(server.server_address[1]))
os.rename(tmp, PORT_FILE)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass

#!/usr/bin/env python3
"""Builds the zip packages the downloader tests fetch: sound ones and broken or hostile ones.

usage: make_fixtures.py OUT_DIR ABSOLUTE_ENTRY_PATH
Writes OUT_DIR/Interactive_data/*.zip and OUT_DIR/expected/<package>/... (the sound packages'
files as they must appear after unpacking).
"""
import os
import random
import struct
import sys
import zipfile

out, absolute_entry = sys.argv[1], sys.argv[2]
pkg_dir = os.path.join(out, "Interactive_data")
exp_dir = os.path.join(out, "expected")
os.makedirs(pkg_dir, exist_ok=True)
rng = random.Random(20240611)


def noise(n):
    return bytes(rng.getrandbits(8) for _ in range(n))


def write_zip(name, entries, expected=True):
    """entries: list of (ZipInfo-or-name, bytes, compression)."""
    path = os.path.join(pkg_dir, name)
    with zipfile.ZipFile(path, "w") as z:
        for info, data, comp in entries:
            if isinstance(info, str):
                info = zipfile.ZipInfo(info, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = comp
            z.writestr(info, data)
    if expected:
        for info, data, _ in entries:
            n = info if isinstance(info, str) else info.filename
            target = os.path.join(exp_dir, n)
            if n.endswith("/"):
                os.makedirs(target, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(data)
    return path


D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED

# A sound package with directory entries, text and incompressible data (about 40 KB, so that
# the rate-limited transfer reports several percentages).
write_zip("game_ok.zip", [
    ("game_ok/", b"", S),
    ("game_ok/strings.json", b'{"opText": "hello", "edText": "bye"}\n' * 20, D),
    ("game_ok/img/", b"", S),
    ("game_ok/img/pic.bin", noise(40000), D),
    ("game_ok/sound/voice.bin", noise(3000), S),
])
# Only files, no directory entries, nested three deep.
write_zip("game_nodirs.zip", [
    ("game_nodirs/a/b/c/deep.txt", b"deep\n", D),
    ("game_nodirs/top.txt", b"top\n", D),
])
# A bigger file entry that compresses to almost nothing (for the disk-full case).
write_zip("game_big.zip", [("game_big/zeros.bin", bytes(1 << 20), D)])
# A zip without entries.
write_zip("game_empty.zip", [])

# Hostile names; the first entry is sound, so the failure comes at the hostile one.
write_zip("game_slip.zip", [("game_slip/ok.txt", b"ok\n", D), ("../slip_evil.txt", b"x", D)], False)
write_zip("game_abs.zip", [("game_abs/ok.txt", b"ok\n", D), (absolute_entry, b"x", D)], False)
write_zip("game_bs.zip", [("game_bs\\..\\..\\bs_evil.txt", b"x", D)], False)
write_zip("game_self.zip", [("./", b"", S), ("game_self/a.txt", b"a", D)], False)
write_zip("game_dotdir.zip", [("game_dotdir/../../dotdir_evil.txt", b"x", D)], False)
link = zipfile.ZipInfo("game_link/escape", date_time=(2024, 1, 1, 0, 0, 0))
link.create_system = 3
link.external_attr = (0o120777 << 16)
write_zip("game_link.zip", [(link, b"../../", S), ("game_link/escape/evil.txt", b"x", D)], False)
write_zip("game_longname.zip", [("game_longname/" + "n" * 499, b"x", D)], False)  # 513 bytes

# Half of a sound package: no central directory.
with open(os.path.join(pkg_dir, "game_ok.zip"), "rb") as f:
    whole = f.read()
with open(os.path.join(pkg_dir, "game_half.zip"), "wb") as f:
    f.write(whole[: len(whole) // 2])

# Flipped bytes inside a deflated entry's data.
path = write_zip("game_flip.zip", [("game_flip/data.txt", b"the quick brown fox " * 500, D)], False)
with zipfile.ZipFile(path) as z:
    info = z.infolist()[0]
data = bytearray(open(path, "rb").read())
name_len, extra_len = struct.unpack("<HH", data[info.header_offset + 26: info.header_offset + 30])
start = info.header_offset + 30 + name_len + extra_len
for i in range(start + info.compress_size // 3, start + info.compress_size // 3 + 8):
    data[i] ^= 0xFF
open(path, "wb").write(bytes(data))

# A stored entry whose recorded CRC is wrong (local and central header alike).
path = write_zip("game_crc.zip", [("game_crc/data.txt", b"checked bytes\n" * 100, S)], False)
data = bytearray(open(path, "rb").read())
with zipfile.ZipFile(path) as z:
    info = z.infolist()[0]
crc = struct.pack("<I", info.CRC)
bad = struct.pack("<I", info.CRC ^ 0x5A5A5A5A)
assert data.count(crc) == 2
data = data.replace(crc, bad)
open(path, "wb").write(bytes(data))

# A package of 16 KB for the resume cases (stored, so its size is known exactly).
write_zip("game_res.zip", [("game_res/", b"", S), ("game_res/blob.bin", noise(16000), S)])
# A package of about 2 KB: a 1,000-byte partial of it is half of the whole.
write_zip("game_small.zip", [("game_small/blob.bin", noise(1800), S)])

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
import zlib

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
# A bigger file entry of 1 MB that compresses well, within the ratio limit (disk-full case).
write_zip("game_big.zip", [("game_big/data.bin", noise(4096) * 256, D)])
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


def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def hand_zip(name, entries, zip64=False):
    """Writes a zip by hand, for what zipfile will not write. entries: dicts with name, method,
    payload (the bytes stored), crc, size (declared), optionally csize (declared, default the
    payload's length). zip64: sizes and offsets in the zip64 extra fields of the local and
    central headers and the zip64 end records, with 0xFFFFFFFF in the 32-bit fields."""
    out = bytearray()
    central = bytearray()
    for e in entries:
        fname = e["name"].encode()
        csize = e.get("csize", len(e["payload"]))
        offset = len(out)
        if zip64:
            local_extra = struct.pack("<HHQQ", 1, 16, e["size"], csize)
            cs32 = us32 = 0xFFFFFFFF
        else:
            local_extra = b""
            cs32, us32 = csize, e["size"]
        out += struct.pack("<IHHHHHIIIHH", 0x04034b50, 45 if zip64 else 20, 0, e["method"], 0,
                           0x21, e["crc"], cs32, us32, len(fname), len(local_extra))
        out += fname + local_extra + e["payload"]
        if zip64:
            extra = struct.pack("<HHQQQ", 1, 24, e["size"], csize, offset)
            off32 = 0xFFFFFFFF
        else:
            extra, off32 = b"", offset
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, (3 << 8) | 45, 45 if zip64 else 20,
                               0, e["method"], 0, 0x21, e["crc"], cs32, us32, len(fname),
                               len(extra), 0, 0, 0, 0o100644 << 16, off32)
        central += fname + extra
    cd_offset = len(out)
    out += central
    n = len(entries)
    if zip64:
        end64 = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, n, n, len(central),
                           cd_offset)
        out += struct.pack("<IIQI", 0x07064b50, 0, end64, 1)
        out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, n, n, len(central), cd_offset, 0)
    path = os.path.join(pkg_dir, name)
    with open(path, "wb") as f:
        f.write(out)
    return path


def expect(top, files):
    for rel, data in files.items():
        target = os.path.join(exp_dir, top, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)


# Entries whose stream ends before the declared size, with the CRC of the whole declared data:
# deflated (the stream of the first half), and stored (the archive holds only the first half).
text = b"".join(b"line %05d of a longer story text\n" % i for i in range(2700))[:90000]
hand_zip("game_short_deflate.zip", [dict(name="game_short_deflate/story.txt", method=8,
         payload=deflate(text[:45000]), crc=zlib.crc32(text), size=90000)])
hand_zip("game_short_stored.zip", [dict(name="game_short_stored/story.txt", method=0,
         payload=text[:45000], csize=90000, crc=zlib.crc32(text), size=90000)])
# A stream longer than declared (the CRC of the declared part): nothing past it is written.
hand_zip("game_long.zip", [dict(name="game_long/story.txt", method=8,
         payload=deflate(text), crc=zlib.crc32(text[:45000]), size=45000)])
# Methods other than stored and deflated: bzip2 (12) and lzma (14), as zipfile writes them.
poem = b"Twinkle, twinkle, little star, how I wonder what you are.\n" * 16
write_zip("game_bzip2.zip", [("game_bzip2/poem.txt", poem, zipfile.ZIP_BZIP2)], False)
write_zip("game_lzma.zip", [("game_lzma/poem.txt", poem, zipfile.ZIP_LZMA)], False)

# Valid zip64: sizes and offsets only in the zip64 extra fields and end records.
z64 = {"a.txt": b"sixty-four\n" * 300, "img/b.bin": noise(5000)}
hand_zip("game_zip64.zip", [
    dict(name="game_zip64/a.txt", method=8, payload=deflate(z64["a.txt"]),
         crc=zlib.crc32(z64["a.txt"]), size=len(z64["a.txt"])),
    dict(name="game_zip64/img/b.bin", method=0, payload=z64["img/b.bin"],
         crc=zlib.crc32(z64["img/b.bin"]), size=len(z64["img/b.bin"])),
], zip64=True)
expect("game_zip64", z64)
with zipfile.ZipFile(os.path.join(pkg_dir, "game_zip64.zip")) as z:
    assert z.testzip() is None and z.read("game_zip64/a.txt") == z64["a.txt"]
# What zipfile writes when told to: zip64 extra fields in the local headers only.
with zipfile.ZipFile(os.path.join(pkg_dir, "game_zip64py.zip"), "w") as z:
    with z.open("game_zip64py/c.txt", "w", force_zip64=True) as f:
        f.write(b"forced\n" * 100)
expect("game_zip64py", {"c.txt": b"forced\n" * 100})

# Entries outside the top folder, among them files named like the settings store and its
# temporary file, and a folder from a desktop's archiver: skipped, the rest unpacked.
write_zip("game_layout.zip", [
    ("__MACOSX/game_layout/._a.txt", b"resource fork", D),
    ("UserDefault.xml", b"<broken/>", D),
    ("UserDefault.xml.tmp/x", b"x", D),
    ("readme.txt", b"stray", D),
    ("game_layout/a.txt", b"inside\n", D),
    ("game_layout", b"a file where the folder belongs", D),
], False)
expect("game_layout", {"a.txt": b"inside\n"})
# Only entries outside the top folder: nothing to unpack is a failure.
write_zip("game_elsewhere.zip", [("other_top/a.txt", b"a", D)], False)
# An entry that would replace a file the library owns inside the top folder.
write_zip("game_own.zip", [("game_own/settings.xml", b"<evil/>", D), ("game_own/b.txt", b"b", D)],
          False)

# Expansion: ten entries of 20 MB of zeros from a zip of about 200 KB (refused by the ratio),
# and 3 MB of compressible data in three entries (under the ratio; for the total limit).
write_zip("game_bomb.zip", [("game_bomb/%d.bin" % i, bytes(20 << 20), D) for i in range(10)],
          False)
block = noise(4096)
write_zip("game_total.zip", [("game_total/%d.bin" % i, block * 256, D) for i in range(3)])
# An entry of 40 MB, above the size inflated in one call: streamed; and the same stream cut to
# its first half with the declared size and CRC of the whole.
large = block * (10 << 10)
expect("game_large", {"large.bin": large})
large_z = deflate(large)
hand_zip("game_large.zip", [dict(name="game_large/large.bin", method=8, payload=large_z,
         crc=zlib.crc32(large), size=len(large))])
hand_zip("game_large_short.zip", [dict(name="game_large_short/large.bin", method=8,
         payload=deflate(large[: len(large) // 2]), crc=zlib.crc32(large), size=len(large))])
hand_zip("game_large_long.zip", [dict(name="game_large_long/large.bin", method=8,
         payload=large_z, crc=zlib.crc32(large[: 36 << 20]), size=36 << 20)])
# One name twice, the longer first: the later entry is what stays, whole.
import warnings
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    write_zip("game_dup.zip", [("game_dup/a.txt", b"first " * 20000, D), ("game_dup/a.txt", b"second\n", D)])

"""Short real MP3 files: speech from espeak-ng, tones, melodies and noise from sox, all
encoded by lame. Results are cached by the hash of their description."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile

RATE = 22050
LAME_RAW = ["lame", "--quiet", "-r", "-s", "22.05", "--bitwidth", "16", "--signed", "--little-endian", "-m", "m", "-b", "64"]
SOX_RAW = ["-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed", "-t", "raw", "-"]
_HANGUL = re.compile(r"[\uac00-\ud7a3\u1100-\u11ff\u3130-\u318f]")
NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


class SoundError(Exception):
    pass


def note_freq(n):
    """A note as Hz (number) or a name such as "C5", "F#4"."""
    if isinstance(n, (int, float)):
        return float(n)
    m = re.fullmatch(r"([A-G])(#|b)?(-?\d)", n)
    if not m:
        raise SoundError(f"bad note {n!r}")
    semis = NOTE_NAMES[m.group(1)] + {"#": 1, "b": -1, None: 0}[m.group(2)] + 12 * (int(m.group(3)) + 1)
    return 440.0 * 2 ** ((semis - 69) / 12)


def _run_pipe(first, second, out_path):
    with open(out_path, "wb") as out:
        p1 = subprocess.Popen(first, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        p2 = subprocess.Popen(second, stdin=p1.stdout, stdout=out, stderr=subprocess.PIPE)
        p1.stdout.close()
        err2 = p2.communicate()[1]
        err1 = p1.communicate()[1]
    if p1.returncode != 0 or p2.returncode != 0:
        raise SoundError(f"{first[0]}: {err1.decode(errors='replace').strip()} / {second[0]}: {err2.decode(errors='replace').strip()}")


def sox_args(spec):
    """The sox effect arguments (after the output) for a tone, melody or noise description."""
    vol = str(float(spec.get("vol", 0.6)))
    if "tone" in spec:
        t = spec["tone"]
        dur = float(t.get("dur", 0.3))
        freq = t.get("freq", 660)
        f = "%g:%g" % (note_freq(freq[0]), note_freq(freq[1])) if isinstance(freq, list) else "%g" % note_freq(freq)
        fade = min(0.05, dur / 4)
        return ["synth", "%g" % dur, t.get("wave", "sine"), f, "fade", "q", "%g" % fade, "%g" % dur, "%g" % (dur / 3), "vol", vol]
    if "notes" in spec:
        note = float(spec.get("note", 0.25))
        wave = spec.get("wave", "pluck")
        args = []
        for i, n in enumerate(spec["notes"]):
            if i:
                args.append(":")
            if n is None or n == "-":
                args += ["synth", "%g" % note, "sine", "1", "vol", "0"]
            else:
                args += ["synth", "%g" % note, wave, "%g" % note_freq(n), "fade", "q", "0.01", "%g" % note, "%g" % (note / 3), "vol", vol]
        return args
    if "noise" in spec:
        n = spec["noise"]
        dur = float(n.get("dur", 2.0))
        args = ["synth", "%g" % dur, n.get("color", "pink") + "noise"]
        if n.get("lowpass"):
            args += ["lowpass", "%g" % float(n["lowpass"])]
        return args + ["fade", "q", "0.2", "%g" % dur, "0.3", "vol", vol]
    raise SoundError(f"sound without say, tone, notes or noise: {spec}")


def voice_for(spec, text):
    if spec.get("voice"):
        return spec["voice"]
    return "ko" if _HANGUL.search(text) else "en"


def render_mp3(spec, out_path):
    if "say" in spec:
        text = str(spec["say"])
        first = ["espeak-ng", "-v", voice_for(spec, text), "-s", str(int(spec.get("speed", 150))),
                 "-p", str(int(spec.get("pitch", 60))), "--stdout", text]
        # espeak's header has no real length; lame reads the stream to its end.
        _run_pipe(first, ["lame", "--quiet", "-b", "64", "-", out_path], out_path)
    else:
        _run_pipe(["sox", "-R", "-V1", "-n"] + SOX_RAW + sox_args(spec), LAME_RAW + ["-", out_path], out_path)
    if os.path.getsize(out_path) < 200:
        raise SoundError(f"encoder wrote almost nothing for {spec}")


def cache_key(spec, version):
    keep = {k: v for k, v in spec.items() if k in ("say", "voice", "speed", "pitch", "tone", "notes", "note", "wave", "noise", "vol")}
    return hashlib.sha256((version + json.dumps(keep, sort_keys=True, ensure_ascii=False)).encode()).hexdigest()[:32]


def build_sound(spec, cache_dir, version):
    key = cache_key(spec, version)
    cached = os.path.join(cache_dir, key + ".mp3")
    if not os.path.exists(cached):
        os.makedirs(cache_dir, exist_ok=True)
        fd, tmp = tempfile.mkstemp(suffix=".mp3", dir=cache_dir)
        os.close(fd)
        try:
            render_mp3(spec, tmp)
            os.replace(tmp, cached)
        finally:
            if os.path.exists(tmp):
                os.unlink(tmp)
    else:
        os.utime(cached)  # in use: kept by prune_cache
    with open(cached, "rb") as f:
        return {spec["path"]: f.read()}


def prune_cache(cache_dir, max_age_days=7):
    """Drops cached sounds no run has used for a while."""
    import time
    limit = time.time() - max_age_days * 86400
    try:
        names = os.listdir(cache_dir)
    except OSError:
        return
    for n in names:
        p = os.path.join(cache_dir, n)
        try:
            if n.endswith((".mp3", ".tmp")) and os.path.getmtime(p) < limit:
                os.unlink(p)
        except OSError:
            pass


def tools_missing():
    return [t for t in ("espeak-ng", "lame", "sox") if shutil.which(t) is None]

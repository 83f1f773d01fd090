"""Runs the manifests: expands them into jobs, renders what changed in a process pool and
writes only files whose bytes differ, so that an unchanged run touches nothing."""

import concurrent.futures
import hashlib
import json
import os
from pathlib import Path

from . import draw, manifest, sheets, skeleton, sound, story, texts

HERE = Path(__file__).resolve().parent
STATE = ".demo-state.json"
OUTPUTS = {
    "pictures": lambda e: [e["path"]],
    "sheets": lambda e: [e["path"] + ".png", e["path"] + ".plist"],
    "skeletons": lambda e: [e["path"] + ".json", e["path"] + ".atlas", e["path"] + ".png"],
    "sounds": lambda e: [e["path"]],
    "fonts": lambda e: [e["path"]],
    "texts": lambda e: [e["path"]],
    "json": lambda e: [e["path"]],
    "copies": lambda e: [e["path"]],
}


def code_version():
    h = hashlib.sha256()
    for p in sorted(HERE.glob("*.py")):
        h.update(p.read_bytes())
    return h.hexdigest()[:16]


def _clean(entry):
    return {k: v for k, v in entry.items() if not k.startswith("_")}


def _check_path(p):
    if p.startswith("/") or ".." in p.split("/") or "\\" in p or not p:
        raise manifest.ManifestError(f"output path {p!r} must be relative and stay inside the output")


def collect(manifest_files):
    """Returns {primary path: (section, entry)} with derived story entries yielding to explicit ones."""
    jobs, derived, outputs = {}, {}, {}
    for mf in manifest_files:
        data = manifest.load_manifest(mf)
        exp = manifest.expand_manifest(data, str(mf))
        for st in exp["stories"]:
            for section, entries in story.expand_story(st).items():
                for e in entries:
                    e["_source"] = f"{mf} (story {st['dir']})"
                    derived.setdefault(e["path"], (section, e))
        for section in OUTPUTS:
            for e in exp[section]:
                key = e["path"]
                if key in jobs:
                    if jobs[key][0] != section or _clean(jobs[key][1]) != _clean(e):
                        raise manifest.ManifestError(f"{key} is described twice: in {jobs[key][1]['_source']} and {e['_source']}")
                    continue
                jobs[key] = (section, e)
    for key, val in derived.items():
        jobs.setdefault(key, val)
    for key, (section, e) in jobs.items():
        for p in OUTPUTS[section](e):
            _check_path(p)
            if p in outputs and outputs[p] != key:
                raise manifest.ManifestError(f"{p} is written by both {outputs[p]} and {key}")
            outputs[p] = key
    return jobs


def sound_version():
    # Cached sounds depend only on how sounds are made, not on the rest of the generator.
    return hashlib.sha256((HERE / "sound.py").read_bytes()).hexdigest()[:16]


def run_job(section, entry, cache_dir, version):
    """Runs in a worker; returns {relative path: bytes}."""
    if section == "pictures":
        name = entry.get("label_of", entry["path"].rsplit("/", 1)[-1])
        return {entry["path"]: draw.encode(draw.render(entry, name), entry["path"])}
    if section == "sheets":
        return sheets.build_sheet(entry)
    if section == "skeletons":
        return skeleton.build_skeleton(entry)
    if section == "sounds":
        return sound.build_sound(entry, cache_dir, version)
    if section == "fonts":
        return {entry["path"]: Path(draw.find_font(entry.get("font", "NanumGothic.ttf"))).read_bytes()}
    if section == "texts":
        return {entry["path"]: texts.text_table(entry.get("entries", {}))}
    if section == "json":
        return {entry["path"]: texts.json_bytes(entry["data"])}
    raise ValueError(section)


def _write_if_changed(path, data):
    if path.exists() and path.stat().st_size == len(data) and path.read_bytes() == data:
        return False
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_bytes(data)
    os.replace(tmp, path)
    return True


def generate(out, manifest_files, cache_dir, jobs_n=None, log=lambda *_: None):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    version = code_version()
    jobs = collect(manifest_files)
    try:
        state = json.loads((out / STATE).read_text())
    except (OSError, ValueError):
        state = {}
    new_state, todo = {}, []
    for key, (section, e) in sorted(jobs.items()):
        if section == "copies":
            continue
        jk = hashlib.sha256((section + version + json.dumps(_clean(e), sort_keys=True, ensure_ascii=False)).encode()).hexdigest()
        outs = OUTPUTS[section](e)
        new_state[key] = {"key": jk, "outputs": outs}
        old = state.get(key)
        if old and old.get("key") == jk and all((out / p).exists() for p in outs):
            continue
        todo.append((key, section, e))
    written = 0
    errors = []
    if todo:
        workers = jobs_n or min(8, os.cpu_count() or 2)
        with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
            sv = sound_version()
            futs = {pool.submit(run_job, section, _clean(e), str(cache_dir), sv): (key, e) for key, section, e in todo}
            for f in concurrent.futures.as_completed(futs):
                key, e = futs[f]
                try:
                    files = f.result()
                except Exception as ex:  # report every failing entry, not just the first
                    errors.append(f"{key} ({e['_source']}): {ex}")
                    new_state.pop(key, None)
                    continue
                for rel, data in files.items():
                    written += _write_if_changed(out / rel, data)
    for key, (section, e) in sorted(jobs.items()):
        if section != "copies":
            continue
        src = out / e["from"]
        if not src.exists():
            errors.append(f"{key} ({e['_source']}): copy source {e['from']} is not generated")
            continue
        written += _write_if_changed(out / e["path"], src.read_bytes())
        new_state[key] = {"key": "copy", "outputs": [e["path"]]}
    if errors:
        raise manifest.ManifestError("\n".join(sorted(errors)))
    keep = {p for v in new_state.values() for p in v["outputs"]}
    removed = 0
    for v in state.values():
        for p in v.get("outputs", []):
            if p not in keep and (out / p).is_file():
                (out / p).unlink()
                removed += 1
    (out / (STATE + ".tmp")).write_text(json.dumps(new_state, indent=0, sort_keys=True))
    os.replace(out / (STATE + ".tmp"), out / STATE)
    sound.prune_cache(str(cache_dir))
    log(f"demo content: {len(jobs)} entries, {len(todo)} rebuilt, {written} files written, {removed} removed")
    return jobs

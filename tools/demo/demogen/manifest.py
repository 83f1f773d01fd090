"""Loads manifests and expands them into flat lists of output entries.

A manifest is a JSON file (or a Python file defining MANIFEST) with the sections
pictures, sheets, skeletons, sounds, fonts, texts, json, copies and stories.
Three kinds of shorthand are expanded here so that manifests stay short:

* variables: "vars" is a list of dictionaries; every entry is expanded once per
  dictionary with ${name} replaced. Entries that do not use a variable come out once.
* language values: a value {"ko": ..., "en": ...} takes the one named by the
  variable "lang" (default "ko").
* brace patterns in a path or frame name: "b_{red,blue}_{1..2}.png" stands for four
  names; the chosen parts are available as $1, $2, ... in the entry's other strings.
"""

import itertools
import json
import re
import runpy
from pathlib import Path

SECTIONS = ("pictures", "sheets", "skeletons", "sounds", "fonts", "texts", "json", "copies", "stories")
_VAR = re.compile(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}")
_BRACE = re.compile(r"\{([^{}]*)\}")
_CAPTURE = re.compile(r"\$([1-9])")


class ManifestError(Exception):
    pass


def load_manifest(path):
    path = Path(path)
    if path.suffix == ".json":
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
        except json.JSONDecodeError as e:
            raise ManifestError(f"{path}: {e}") from e
    elif path.suffix == ".py":
        data = runpy.run_path(str(path)).get("MANIFEST")
    else:
        raise ManifestError(f"{path}: manifests are .json or .py files")
    if not isinstance(data, dict):
        raise ManifestError(f"{path}: the manifest must be an object")
    unknown = set(data) - set(SECTIONS) - {"about", "vars", "lang"}
    if unknown:
        raise ManifestError(f"{path}: unknown sections {sorted(unknown)}")
    return data


def _subst_vars(value, env):
    if isinstance(value, str):
        def rep(m):
            if m.group(1) not in env:
                raise ManifestError(f"unknown variable ${{{m.group(1)}}} in {value!r}")
            return str(env[m.group(1)])
        return _VAR.sub(rep, value)
    if isinstance(value, list):
        return [_subst_vars(v, env) for v in value]
    if isinstance(value, dict):
        if value and set(value) <= {"ko", "en"}:
            lang = env.get("lang", "ko")
            chosen = value.get(lang, value.get("en", value.get("ko")))
            return _subst_vars(chosen, env)
        return {k: _subst_vars(v, env) for k, v in value.items()}
    return value


def _uses_vars(value):
    return "${" in json.dumps(value, ensure_ascii=False) or _has_lang(value)


def _has_lang(value):
    if isinstance(value, dict):
        if value and set(value) <= {"ko", "en"}:
            return True
        return any(_has_lang(v) for v in value.values())
    if isinstance(value, list):
        return any(_has_lang(v) for v in value)
    return False


def expand_braces(pattern):
    """Returns [(name, [captures...])] for a pattern with {a,b} and {0..9} groups."""
    parts = []
    pos = 0
    groups = []
    for m in _BRACE.finditer(pattern):
        parts.append(pattern[pos:m.start()])
        body = m.group(1)
        r = re.fullmatch(r"(-?\d+)\.\.(-?\d+)", body)
        if r:
            a, b = int(r.group(1)), int(r.group(2))
            step = 1 if b >= a else -1
            groups.append([str(i) for i in range(a, b + step, step)])
        else:
            groups.append(body.split(","))
        pos = m.end()
    parts.append(pattern[pos:])
    if not groups:
        return [(pattern, [])]
    out = []
    for combo in itertools.product(*groups):
        name = parts[0]
        for i, c in enumerate(combo):
            name += c + parts[i + 1]
        out.append((name, list(combo)))
    return out


def _subst_captures(value, caps):
    if isinstance(value, str):
        def rep(m):
            i = int(m.group(1)) - 1
            return caps[i] if i < len(caps) else m.group(0)
        return _CAPTURE.sub(rep, value)
    if isinstance(value, list):
        return [_subst_captures(v, caps) for v in value]
    if isinstance(value, dict):
        return {k: _subst_captures(v, caps) for k, v in value.items()}
    return value


def expand_entry(entry, key="path"):
    """Expands the brace pattern of entry[key]; returns a list of concrete entries."""
    if key not in entry:
        raise ManifestError(f"entry without {key!r}: {entry}")
    out = []
    for name, caps in expand_braces(entry[key]):
        rest = {k: _subst_captures(v, caps) for k, v in entry.items() if k != key}
        rest[key] = name
        out.append(rest)
    return out


def expand_manifest(data, source):
    """Returns {section: [entries]} with variables, languages and braces expanded."""
    variants = data.get("vars") or [{}]
    base_env = {"lang": data.get("lang", "ko")}
    result = {s: [] for s in SECTIONS}
    for section in SECTIONS:
        for raw in data.get(section, []):
            envs = variants if _uses_vars(raw) else [variants[0]]
            for env in envs:
                full_env = dict(base_env)
                full_env.update(env)
                entry = _subst_vars(raw, full_env)
                entry["_source"] = source
                entry["_lang"] = full_env.get("lang", "ko")
                if section in ("stories",):
                    result[section].append(entry)
                    continue
                for e in expand_entry(entry):
                    if section == "sheets":
                        frames = []
                        for f in e.get("frames", []):
                            frames.extend(expand_entry(f, "name"))
                        e["frames"] = frames
                    result[section].append(e)
    return result


def find_manifests(dirs):
    files = []
    for d in dirs:
        d = Path(d)
        files.extend(sorted(p for p in d.iterdir() if p.suffix in (".json", ".py") and not p.name.startswith("_")))
    return files

#!/usr/bin/env python3
"""Seeds for the statement fuzz targets: every SQL statement text of the program and its tests.

The control point's statements come from its catalogue, as the program holds them (several
are put together from shared pieces at compile time, which no reading of the sources sees
whole): the build's statement_catalogue program writes them out. The statements of the other
folders, which keep no catalogue, are the C++ string literals of their sources (adjacent
literals joined, raw strings included) that start like a statement. Each text is written once
into fuzz/corpus/fuzz_translator/ and fuzz/corpus/fuzz_statement/ (file name: its SHA-1).
Run again after adding statements; files already there stay.

    scripts/fuzz-seeds.py [BUILD_DIR]     (default: build; needs its statement_catalogue,
                                           cmake --build build --target statement_catalogue)
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["fuzz_translator", "fuzz_statement"]
START = re.compile(r"^\s*(/\*.*?\*/\s*)*(SELECT|INSERT|UPDATE|DELETE|BEGIN|SET\s+ROLE|WITH|COMMIT|ROLLBACK|CREATE|DROP|GRANT|ALTER|MERGE|DECLARE)\b",
                   re.IGNORECASE | re.DOTALL)
# Programs of the build that write a subsystem's statement catalogue into a folder, and the
# source folders whose statements they hold (those are not read for literals).
CATALOGUES = [
    ("fuzz/statement_catalogue", ("src/controlpoint", "src/controlpoint_ui")),
]
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def literals(code):
    """Yields the string literals of C++ code, adjacent ones joined."""
    i, n = 0, len(code)
    pending = None
    while i < n:
        c = code[i]
        if code.startswith("//", i):
            i = code.find("\n", i)
            i = n if i < 0 else i
            continue
        if code.startswith("/*", i):
            j = code.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        raw = re.match(r'(u8|u|U|L)?R"([^(\s]{0,16})\(', code[i:i + 24])
        if raw and (i == 0 or not (code[i - 1].isalnum() or code[i - 1] == "_")):
            end = ")" + raw.group(2) + '"'
            j = code.find(end, i + raw.end())
            if j < 0:
                break
            text = code[i + raw.end():j]
            pending = text if pending is None else pending + text
            i = j + len(end)
            continue
        if c == "'":
            # A character literal (or a digit separator): skip it.
            m = re.match(r"'(\\.|[^'\\])'", code[i:i + 8])
            i += m.end() if m else 1
            continue
        if c == '"':
            j, out = i + 1, []
            while j < n and code[j] != '"':
                if code[j] == "\\" and j + 1 < n:
                    e = code[j + 1]
                    if e == "x":
                        m = re.match(r"[0-9a-fA-F]+", code[j + 2:])
                        out.append(chr(int(m.group(0), 16) & 0xFF) if m else "x")
                        j += 2 + (m.end() if m else 0)
                        continue
                    out.append(ESCAPES.get(e, e))
                    j += 2
                    continue
                out.append(code[j])
                j += 1
            text = "".join(out)
            pending = text if pending is None else pending + text
            i = j + 1
            continue
        if not c.isspace() and pending is not None:
            yield pending
            pending = None
        i += 1
    if pending is not None:
        yield pending


def catalogue(program):
    """Yields the statements a catalogue program writes, or stops the script when it cannot run."""
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} missing: build it first (cmake --build build --target {os.path.basename(program)})")
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([program, out], check=True, stdout=subprocess.DEVNULL)
        for name in sorted(os.listdir(out)):
            with open(os.path.join(out, name), encoding="utf-8", errors="surrogateescape") as f:
                yield f.read()


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    seeds = set()
    kept = set()
    for program, folders in CATALOGUES:
        seeds.update(catalogue(os.path.join(build, program)))
        kept.update(os.path.join(ROOT, f) for f in folders)
    for top in ("src", "tests", "apps", "bench"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            if any(folder == k or folder.startswith(k + os.sep) for k in kept):
                continue
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(folder, name), encoding="utf-8", errors="surrogateescape") as f:
                    for text in literals(f.read()):
                        if START.match(text) and len(text) < 20000:
                            seeds.add(text)
    added = 0
    for target in TARGETS:
        out = os.path.join(ROOT, "fuzz", "corpus", target)
        os.makedirs(out, exist_ok=True)
        for text in seeds:
            data = text.encode("utf-8", errors="surrogateescape")
            path = os.path.join(out, hashlib.sha1(data).hexdigest())
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    f.write(data)
                added += 1
    print(f"{len(seeds)} statements, {added} new seed files", file=sys.stderr)


if __name__ == "__main__":
    main()

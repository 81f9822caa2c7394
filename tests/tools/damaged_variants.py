#!/usr/bin/env python3
"""Damaged variants of DWG files through the test converter: what a damaged file becomes.

    damaged_variants.py QVCONVERT FILE|FOLDER ... [--per-section N] [--cuts N] [--jobs N] [--work DIR]

For every DWG file given (folders are searched), the whole file and its variants are converted to DXF by QVCONVERT
(qvconvert --list, a few files per process): the file cut short at several offsets, and bytes flipped (xor 0xFF)
and zeroed at N places of each section (R13 to R2000: the file header and each section its locators place; R2004
and later, R12 and older: N places of each eighth of the file). Each variant is classed:

- refused: the reader refused it (status 3), its message checked: it names more than a bare fixed text, holds no
  control character and does not begin with a class name;
- warned: loaded with a warning the whole file does not give (status 4);
- identical: its DXF is the whole file's, byte for byte;
- silent loss: anything else (loaded, no new warning, another DXF);
- crashed: the converter stopped on it (no end line) or answered another status.
Every DXF written is searched for a handle (group 5, a DIMSTYLE's 105) given to two records.

The figures go to standard output, then every variant that is a silent loss, a crash, a duplicate handle or a bare
message. The exit status is 0 when none of those was found.
"""
import argparse
import collections
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

BARE = {"Unexpected end of DWG data", "DWG file header is corrupted",
        "Unexpected error has occurred while DWG file decompressing"}


def dwg_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in sorted(os.walk(path)):
                for name in sorted(names):
                    if name.lower().endswith(".dwg"):
                        yield os.path.join(folder, name)
        else:
            yield path


def places(start, size, count):
    """count offsets spread over [start, start + size)."""
    if size <= 0:
        return []
    return sorted({start + (size * (2 * k + 1)) // (2 * count) for k in range(count)})


def variants(data, per_section, cuts):
    """(name, bytes) of the damaged variants of one file."""
    out = []
    for k in range(1, cuts + 1):
        at = len(data) * k // (cuts + 1)
        out.append((f"cut{at}", data[:at]))
    regions = []
    if data[:6] in (b"AC1012", b"AC1013", b"AC1014", b"AC1015") and len(data) >= 25:
        count = struct.unpack_from("<I", data, 21)[0]
        head = 25 + 9 * count
        if count <= 16 and head <= len(data):
            regions.append(("header", 0, head))
            for i in range(count):
                number, seeker, size = struct.unpack_from("<BII", data, 25 + 9 * i)
                if seeker < len(data) and size > 0:
                    regions.append((f"section{number}", seeker, min(size, len(data) - seeker)))
    if not regions:
        regions = [(f"eighth{k}", len(data) * k // 8, len(data) // 8) for k in range(8)]
    for name, start, size in regions:
        for at in places(start, size, per_section):
            flipped = bytearray(data)
            flipped[at] ^= 0xFF
            out.append((f"{name}-flip{at}", bytes(flipped)))
            if data[at] != 0:
                zeroed = bytearray(data)
                zeroed[at] = 0
                out.append((f"{name}-zero{at}", bytes(zeroed)))
    return out


def duplicate_handles(dxf):
    try:
        with open(dxf, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
    except OSError:
        return []
    seen = collections.Counter()
    record = ""
    for i in range(0, len(lines) - 1, 2):
        code = lines[i].strip()
        value = lines[i + 1].strip()
        if code == "0":
            record = value
        elif (code == "5" and record != "DIMSTYLE") or (code == "105" and record == "DIMSTYLE"):
            seen[value.upper()] += 1
    return sorted(h for h, n in seen.items() if n > 1)


def message_fault(reason):
    if any(ord(c) < 0x20 for c in reason):
        return "control character"
    if re.match(r"E[A-Za-z0-9]*(Error|Exception)\b", reason):
        return "class name first"
    if reason.strip().rstrip(".") in BARE:
        return "bare message"
    return ""


def run_list(qvconvert, pairs, list_file):
    with open(list_file, "w", encoding="utf-8") as f:
        for source, target in pairs:
            f.write(f"{source}\t{target}\n")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:abort_on_error=0")
    return subprocess.Popen([qvconvert, "--list", list_file], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=env, text=True, errors="replace")


def reasons_of(text, source):
    """The reasons of one end line (each "SOURCE: reason", line breaks already blanks), as a set."""
    return {r.strip() for r in text.split(source + ": ") if r.strip()}


def parse_ends(output):
    ends = {}
    for line in output.splitlines():
        fields = line.split("\t")
        if fields[0] == "end" and len(fields) >= 3:
            ends[fields[2]] = (int(fields[1]), fields[3] if len(fields) > 3 else "")
    return ends


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("qvconvert")
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--per-section", type=int, default=4)
    parser.add_argument("--cuts", type=int, default=6)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="damaged-variants-")
    counts = collections.Counter()
    by_version = collections.defaultdict(collections.Counter)
    findings = []
    files = list(dwg_files(args.paths))
    # One file at a time per job: its variants in one converter process.
    queue = list(enumerate(files))
    running = []

    def start(index, path):
        folder = os.path.join(work, str(index))
        os.makedirs(folder, exist_ok=True)
        with open(path, "rb") as f:
            data = f.read()
        items = [("whole", data)] + variants(data, args.per_section, args.cuts)
        pairs = []
        for name, content in items:
            source = os.path.join(folder, name + ".dwg")
            with open(source, "wb") as f:
                f.write(content)
            pairs.append((source, os.path.join(folder, name + ".dxf")))
        return (path, folder, data[:6].decode("latin-1"), items, pairs,
                run_list(args.qvconvert, pairs, os.path.join(folder, "list")))

    def finish(job):
        path, folder, version, items, pairs, process = job
        output, _ = process.communicate()
        ends = parse_ends(output)
        whole_source, whole_target = pairs[0]
        whole = ends.get(whole_source)
        if whole is None or whole[0] not in (0, 4):
            counts["whole files refused or failed"] += 1
            shutil.rmtree(folder, ignore_errors=True)
            return
        whole_warnings = reasons_of(whole[1], whole_source)
        with open(whole_target, "rb") as f:
            whole_dxf = f.read()
        for (name, _), (source, target) in zip(items[1:], pairs[1:]):
            end = ends.get(source)
            label = f"{path} {name}"
            counts["variants"] += 1
            if end is None or end[0] not in (0, 3, 4):
                kind = "crashed"
                findings.append(f"crashed: {label}: {end}")
            elif end[0] == 3:
                kind = "refused"
                reason = end[1].replace(source + ": ", "", 1).strip()
                fault = message_fault(reason)
                if fault:
                    counts[f"refusals with a {fault}"] += 1
                    findings.append(f"{fault}: {label}: {reason}")
            else:
                warnings = reasons_of(end[1], source)
                with open(target, "rb") as f:
                    same = f.read() == whole_dxf
                if warnings - whole_warnings:
                    kind = "warned"
                elif same:
                    kind = "identical"
                else:
                    kind = "silent loss"
                    findings.append(f"silent loss: {label} (status {end[0]})")
                for reason in warnings - whole_warnings:
                    fault = message_fault(reason.replace("warning: ", "", 1))
                    if fault and reason:
                        counts[f"warnings with a {fault}"] += 1
                        findings.append(f"{fault}: {label}: {reason}")
                duplicates = duplicate_handles(target)
                if duplicates:
                    counts["outputs with a duplicate handle"] += 1
                    findings.append(f"duplicate handles {', '.join(duplicates[:5])}: {label}")
            counts[kind] += 1
            by_version[version][kind] += 1
        shutil.rmtree(folder, ignore_errors=True)

    while queue or running:
        while queue and len(running) < args.jobs:
            running.append(start(*queue.pop(0)))
        finish(running.pop(0))

    print(f"files: {len(files)}")
    for key in ("variants", "refused", "warned", "identical", "silent loss", "crashed"):
        print(f"{key}: {counts[key]}")
    for key in sorted(k for k in counts if k.startswith(("refusals with", "warnings with", "outputs with", "whole"))):
        print(f"{key}: {counts[key]}")
    print("by version:")
    for version in sorted(by_version):
        row = by_version[version]
        print(f"  {version}: " + ", ".join(f"{k} {row[k]}" for k in ("refused", "warned", "identical", "silent loss",
                                                                     "crashed")))
    for line in findings:
        print(line)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())

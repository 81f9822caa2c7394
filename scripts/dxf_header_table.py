#!/usr/bin/python3
"""Prints the table of the header variables each DXF version holds (Sources/dxf/DXFHeaderVariables.cpp), derived
from the DXF files the authoring program wrote at each version (the samples' dwg-dxf/ folder).

  dxf_header_table.py SAMPLES/dwg-dxf

Each version's variables are the union of those its files give, in their order; a row is a variable, the group codes
of its values and the first and last version written (R9 to R2013) that holds it in that form: a variable that changes
its codes or skips a version has a row per run. The rows come in one order that keeps every version's own order.
R11 files carry the identifier of R12 (AC1009): they are told apart by their folder (r11/entities-*).
"""
import collections
import glob
import os
import sys

WRITTEN = ["acR09", "acR10", "acR11", "acR12", "acR13", "acR14", "acR2000", "acR2004", "acR2007", "acR2010", "acR2013"]
BY_ID = {"AC1004": "acR09", "AC1006": "acR10", "AC1009": "acR12", "AC1012": "acR13", "AC1014": "acR14",
         "AC1015": "acR2000", "AC1018": "acR2004", "AC1021": "acR2007", "AC1024": "acR2010", "AC1027": "acR2013"}


def header(path):
    """The HEADER of a text DXF as [(name, [codes], first value)], or None."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"AutoCAD Binary DXF"):
        return None
    lines = data.decode("latin-1").splitlines()
    out, current, inside = [], None, False
    for i in range(0, len(lines) - 1, 2):
        try:
            code = int(lines[i].strip())
        except ValueError:
            return None
        value = lines[i + 1].strip()
        if code == 2 and value == "HEADER":
            inside = True
        elif inside and code == 0:
            break
        elif inside and code == 9:
            current = [value, [], None]
            out.append(current)
        elif inside and current:
            current[1].append(code)
            if current[2] is None:
                current[2] = value
    return out or None


def main(folder):
    per = {}
    os.chdir(folder)
    for path in sorted(glob.glob("**/*.dxf", recursive=True)):
        variables = header(path)
        if not variables:
            continue
        ident = next((value for name, _, value in variables if name == "$ACADVER"), None)
        version = "acR11" if path.startswith("r11/entities") else BY_ID.get(ident)
        if version is None:
            continue
        names = per.setdefault(version, collections.OrderedDict())
        sequence = list(names.items())
        for position, (name, codes, _) in enumerate(variables):
            if name not in names:
                # A variable only some files give goes after the one it follows in its file.
                before = [n for n, _, _ in variables[:position] if n in names]
                at = [n for n, _ in sequence].index(before[-1]) + 1 if before else 0
                sequence.insert(at, (name, tuple(codes)))
                names.clear()
                names.update(sequence)
    # One order keeping each version's: the earliest ready variable first (as the newest version orders them).
    successors, nodes = collections.defaultdict(set), []
    for version in WRITTEN:
        order = list(per[version])
        for a, b in zip(order, order[1:]):
            successors[a].add(b)
        nodes += [n for n in order if n not in nodes]
    incoming = collections.Counter(b for a in successors for b in successors[a])
    ready, merged = [n for n in nodes if incoming[n] == 0], []
    while ready:
        ready.sort(key=nodes.index)
        name = ready.pop(0)
        merged.append(name)
        for b in successors[name]:
            incoming[b] -= 1
            if incoming[b] == 0:
                ready.append(b)
    assert len(merged) == len(nodes), "the versions order their variables differently"
    for name in merged:
        runs = []
        for version in WRITTEN:
            codes = per[version].get(name)
            if codes is None:
                continue
            if runs and runs[-1][1] == codes and WRITTEN.index(runs[-1][3]) + 1 == WRITTEN.index(version):
                runs[-1][3] = version
            else:
                runs.append([name, codes, version, version])
        for name, codes, first, last in runs:
            print('    {u"%s", {%s}, %s, %s},' % (name, ", ".join(str(c) for c in codes), first, last))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "../shared/samples/dwg-dxf")

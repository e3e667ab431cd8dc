#!/usr/bin/env python3
"""Writes the parameter reference from `handpan-render --list-params` (on stdin) and the descriptions.
Usage: parameter-reference.py DESCRIPTIONS.tsv OUT.md < listing"""
import re, sys
descriptions_file, out_file = sys.argv[1], sys.argv[2]
listing = sys.stdin.read()
described = {}
for line in open(descriptions_file, encoding="utf-8"):
    if line.startswith("#") or not line.strip():
        continue
    fields = line.rstrip("\n").split("\t")
    if len(fields) != 3:
        sys.exit("parameter-descriptions.tsv: a line needs ID, unit and description: " + line.strip())
    described[fields[0]] = (fields[1], fields[2])

rows, ids = [], []
for line in listing.splitlines():
    match = re.match(r"(\S+)\s+(.+?)\s{2,}(.*)$", line)
    if not match:
        sys.exit("unexpected --list-params line: " + line)
    ident, name, values = match.groups()
    ids.append(ident)
    if ident not in described:
        sys.exit(f"parameter-descriptions.tsv has no description of {ident}")
    unit, text = described[ident]
    choice = re.match(r"choice: (.*), default (.*)$", values)
    switch = re.match(r"switch on/off, default (.*)$", values)
    ranged = re.match(r"(\S+) to (\S+), default (\S+)$", values)
    if choice:
        kind, default = "choice: " + choice.group(1).replace("|", "/"), choice.group(2)
    elif switch:
        kind, default = "on / off", switch.group(1)
    elif ranged:
        default = ("%.6g" % float(ranged.group(3)))
        kind = ranged.group(1) + " to " + ranged.group(2)
    else:
        sys.exit("unexpected range in: " + line)
    rows.append(f"| {len(rows) + 1} | `{ident}` | {name} | {kind} | {unit} | {default} | {text} |")

extra = sorted(set(described) - set(ids))
if extra:
    sys.exit("parameter-descriptions.tsv describes parameters the instrument lacks: " + ", ".join(extra))

with open(out_file, "w", encoding="utf-8") as out:
    out.write("# Kelvo Handpan parameters\n\n")
    out.write("Every host parameter in host order, with its ID (for `handpan-render --set ID=VALUE`), its\n")
    out.write("name in the host, its range or choices, its unit, its default and what it does. This page is\n")
    out.write("written by `scripts/parameter-reference.sh` from `handpan-render --list-params` and\n")
    out.write("`docs/parameter-descriptions.tsv`; a test keeps it in step with the instrument.\n\n")
    out.write("| # | ID | Name | Range | Unit | Default | What it does |\n")
    out.write("|---|---|---|---|---|---|---|\n")
    out.write("\n".join(rows) + "\n")

#!/usr/bin/env python3
"""Every library names, among its dependencies, each library whose symbols it takes.

usage: check_library_deps.py BUILD_DIR

Reads the dependency graph CMake writes (--graphviz) and the symbols of the built static libraries (nm), and
lists each library that takes a symbol from another library it does not name itself: such a library links only
where something else happens to bring the other one along. A symbol that two libraries define (a namesake the
programs choose between at the link) counts as named when either is. Exits 1 when it lists any.
"""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile


def graph(build_dir):
    with tempfile.TemporaryDirectory() as folder:
        dot = os.path.join(folder, "deps.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build_dir, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = open(dot).read()
    label = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    edges = collections.defaultdict(set)
    for source, target in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        edges[label[source]].add(label[target])
    return edges


def symbols(archive, *flags):
    out = subprocess.run(["nm", "-C", *flags, archive], capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def main():
    build_dir = sys.argv[1]
    edges = graph(build_dir)
    archives = {}
    for path in glob.glob(os.path.join(build_dir, "**", "lib*.a"), recursive=True):
        relative = os.path.relpath(path, build_dir)
        if relative.startswith("fuzz") or "_deps" in relative:
            continue
        archives[os.path.basename(path)[3:-2]] = path
    defined = {}
    owners = collections.defaultdict(set)
    for name, path in archives.items():
        own = set()
        for line in symbols(path, "--defined-only", "-g"):
            parts = line.split(" ", 2)
            # Weak and unique symbols (inline functions, templates) stand in every library that uses them.
            if len(parts) == 3 and parts[1] in "TDBR":
                own.add(parts[2])
        defined[name] = own
        for symbol in own:
            owners[symbol].add(name)
    unlisted = 0
    for name, path in sorted(archives.items()):
        taken = collections.Counter()
        for line in symbols(path, "-u"):
            symbol = line.strip()[2:].strip() if line.strip().startswith("U ") else None
            if symbol is None or symbol in defined[name]:
                continue
            from_libraries = owners.get(symbol, set()) - {name}
            if from_libraries and not from_libraries & edges.get(name, set()):
                taken[min(from_libraries)] += 1
        for other, count in sorted(taken.items()):
            print(f"{name} takes {count} symbols of {other} without naming it among its dependencies")
            unlisted += 1
    sys.exit(1 if unlisted else 0)


if __name__ == "__main__":
    main()

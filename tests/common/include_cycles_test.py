#!/usr/bin/env python3
"""Fails when units of the shared layer include each other, directly or through others.

A unit is a header with its source file (Menu.h and Menu.cpp are the unit Menu): a unit that
includes another reaches it, and no unit may reach itself. Only quoted includes count; each is
looked up beside the including file first, then from the root folder given (as the build's
include path does), and one that names no file below the root is left out.

    include_cycles_test.py ROOT_FOLDER

First checks itself on small trees with and without a cycle, then checks ROOT_FOLDER.
"""
import os
import re
import sys
import tempfile

SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def unit_of(path, root):
    return os.path.splitext(os.path.relpath(path, root))[0]


def include_graph(root):
    """Unit -> the units it includes, over every source and header below root."""
    graph = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(folder, name)
            unit = unit_of(path, root)
            targets = graph.setdefault(unit, set())
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            for included in INCLUDE.findall(text):
                for base in (folder, root):
                    candidate = os.path.normpath(os.path.join(base, included))
                    if os.path.isfile(candidate) and candidate.startswith(os.path.normpath(root) + os.sep):
                        target = unit_of(candidate, root)
                        if target != unit:
                            targets.add(target)
                        break
    return graph


def cycles(graph):
    """The groups of two or more units that all reach one another (Tarjan's strongly connected
    components), each sorted, with one including pair of the group to name it by."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(unit):
        # Iterative, so that a deep chain of includes cannot exhaust Python's recursion.
        work = [(unit, iter(sorted(graph.get(unit, ()))))]
        index[unit] = low[unit] = counter[0]
        counter[0] += 1
        stack.append(unit)
        on_stack.add(unit)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(sorted(group))

    for unit in sorted(graph):
        if unit not in index:
            visit(unit)
    return sorted(groups)


def describe(group, graph):
    lines = []
    for unit in group:
        for target in sorted(graph.get(unit, ())):
            if target in group:
                lines.append(f"  {unit} includes {target}")
    return "\n".join(lines)


def write_tree(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


def self_test():
    """The check on small trees whose answer is known; a list of what it got wrong."""
    trees = [
        ("header and source of two units", {
            "gui/Menu.h": '#include "Preferences.h"\n',
            "gui/Menu.cpp": '#include "Menu.h"\n#include "Editor.h"\n',
            "gui/Editor.h": '#include "Menu.h"\n',
            "gui/Preferences.h": "",
        }, [["gui/Editor", "gui/Menu"]]),
        ("through a third unit and across folders", {
            "a/A.cpp": '#include "b/B.h"\n',
            "b/B.cpp": '#include "C.h"\n',
            "b/C.cpp": '#  include "a/A.h"\n',
            "a/A.h": "",
            "b/B.h": "",
            "b/C.h": "",
        }, [["a/A", "b/B", "b/C"]]),
        ("a tree without a cycle", {
            "gui/Menu.h": '#include "Preferences.h"\n#include <juce.h>\n',
            "gui/Menu.cpp": '#include "Menu.h"\n#include "MenuOwner.h"\n',
            "gui/Editor.h": '#include "Menu.h"\n#include "MenuOwner.h"\n',
            "gui/MenuOwner.h": "",
            "gui/Preferences.h": "",
            "gui/Other.cpp": '// #include "Editor.h" is not an include\n#include "Missing.h"\n',
        }, []),
    ]
    wrong = []
    for what, files, expected in trees:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            found = cycles(include_graph(root))
            if found != expected:
                wrong.append(f"{what}: found {found}, expected {expected}")
    return wrong


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    wrong = self_test()
    if wrong:
        print("The check itself is wrong:\n" + "\n".join(wrong))
        return 1
    root = os.path.abspath(sys.argv[1])
    graph = include_graph(root)
    edges = sum(len(targets) for targets in graph.values())
    if edges == 0:
        print(f"No include between units found below {root}: wrong folder?")
        return 1
    groups = cycles(graph)
    for group in groups:
        print("Units that include each other:\n" + describe(group, graph))
    print(f"{len(graph)} units, {edges} includes between them, {len(groups)} cycles")
    return 1 if groups else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The layering check: every #include "..." of the project's C and C++ files against the table
cmake/layers.txt ("folder: may include"), and every folder's README "May use:" line against its
row. Prints each fault and exits 1 when there is one.
Usage: scripts/check_layers.py [project folder]"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.h', '.hpp', '.c', '.cpp')
SKIP = {'.git'}


def read_table(path):
    table = {}
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        folder, _, allowed = line.partition(':')
        if not _:
            sys.exit(f'{path}:{number}: not "folder: may include"')
        table[folder.strip()] = allowed.split()
    return table


def owner(path, folders):
    """The longest folder of the table that holds path, or None."""
    held = [f for f in folders if path.startswith(f + '/')]
    return max(held, key=len) if held else None


def allowed_by(target, entries):
    return any(e == '*' or target.startswith(e.rstrip('/') + '/') for e in entries)


def check_includes(top, table):
    faults = []
    folders = list(table)
    for root, dirs, files in os.walk(top):
        # Build trees (any folder holding a CMakeCache.txt) are not the project's sources.
        dirs[:] = [d for d in dirs
                   if d not in SKIP and not os.path.exists(os.path.join(root, d, 'CMakeCache.txt'))]
        for name in files:
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(root, name), top)
            folder = owner(path, folders)
            if folder is None:
                if '/' in path:
                    faults.append(f'{path}: its folder has no row in the table')
                continue
            inner = path[len(folder):]
            fuzz = '/fuzz/' in inner
            testing = '/tests/' in inner or '/bench/' in inner
            with open(os.path.join(top, path), encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match or '/' not in match.group(1):
                        continue  # a header beside the file, or not the project's
                    target = match.group(1)
                    if not os.path.exists(os.path.join(top, target)):
                        continue  # a system or library header
                    target_folder = owner(target, folders)
                    if target_folder == folder or target.startswith(folder + '/') and target_folder is None:
                        continue
                    if fuzz or allowed_by(target, table[folder]):
                        continue
                    if testing and target.startswith('tests/support/'):
                        continue
                    faults.append(f'{path}:{number}: {folder} may not include "{target}"'
                                  f' (may include: {" ".join(table[folder]) or "nothing"})')
    return faults


def check_readmes(top, table):
    faults = []
    for folder, entries in table.items():
        readme = os.path.join(top, folder, 'README.md')
        if not os.path.exists(readme):
            faults.append(f'{folder}/README.md: missing (it states the folder\'s "May use:" row)')
            continue
        # The paragraph that starts "May use:".
        paragraphs = open(readme, encoding='utf-8').read().split('\n\n')
        lines = [p for p in paragraphs if p.startswith('May use:')]
        if len(lines) != 1:
            faults.append(f'{folder}/README.md: wants one paragraph starting "May use:", has {len(lines)}')
            continue
        line = lines[0]
        if entries == ['*']:
            if 'any folder' not in line:
                faults.append(f'{folder}/README.md: "May use:" should say "any folder"')
            continue
        named = set()
        for name in re.findall(r'`([^`]+)`', line):
            name = name.rstrip('/')
            folder_named = name if name in table else owner(name, table)
            if folder_named:
                named.add(folder_named)
        if named != {e.rstrip('/') for e in entries}:
            faults.append(f'{folder}/README.md: "May use:" names {sorted(named)}, the table {sorted(entries)}')
    return faults


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    table = read_table(os.path.join(top, 'cmake', 'layers.txt'))
    faults = check_includes(top, table) + check_readmes(top, table)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} layering fault(s); the table is cmake/layers.txt')
        return 1
    print(f'{len(table)} folders keep their layers')
    return 0


if __name__ == '__main__':
    sys.exit(main())

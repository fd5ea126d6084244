#!/usr/bin/env python3
"""The layering check. Every #include of the project's C and C++ files, however it is spelt, is held
to the table cmake/layers.txt; with --targets, so is every project library each target of the build
links (the list cmake/LayerTargets.cmake writes); and every folder's README "May use:" paragraph
must name exactly what the table allows that folder. Prints each fault and exits 1 when there is
one.

The table's rows:
  folder: entries       a layer: what the folder's files may include besides their own layer
  path += entries       what the files below path (a folder or one file) may include besides
An entry names a folder (anything below it but a deeper layer) or a file; "*" allows everything.
A folder entry also allows linking the library built from that folder; a file entry only the
include. Files in a tests/ or bench/ folder may also use tests/support, files in a fuzz/ folder any
folder.

A project header is included in quotes by its path from the project root ("proxy/FileAccess.h"),
or by its bare name from a file beside it. Angle brackets, "../" and paths taken from the
including file's folder are refused however they resolve, and so is an include of a macro, which
no reading of the text can check.

Usage: scripts/check_layers.py [project folder] [--targets <file>]"""
import os
import re
import sys

DIRECTIVE = re.compile(r'^\s*#\s*(?:include|include_next|import)\b\s*(.*)$')
SOURCES = ('.h', '.hh', '.hpp', '.inl', '.ipp', '.c', '.cc', '.cpp', '.cxx')
SKIP = {'.git'}
LIBRARY_TYPES = {'STATIC_LIBRARY', 'SHARED_LIBRARY', 'OBJECT_LIBRARY'}  # a module is loaded, not linked


class Table:
    def __init__(self, layers, additions):
        self.layers = layers          # folder -> entries
        self.additions = additions    # path -> entries (added for files below path)

    def layer_of(self, path):
        """The longest layer that holds path, or None."""
        held = [f for f in self.layers if path == f or path.startswith(f + '/')]
        return max(held, key=len) if held else None

    def allows(self, entry, target):
        """Whether an entry lets a file include target."""
        entry = entry.rstrip('/')
        if entry == '*' or target == entry:
            return True
        if not target.startswith(entry + '/'):
            return False
        # A deeper layer inside the entry's folder is a layer of its own and needs its own entry.
        return self.layer_of(target) == self.layer_of(entry)

    def entries_for(self, path):
        """What the file at path may include besides its own layer (None: anything)."""
        layer = self.layer_of(path)
        inner = path[len(layer):]
        entries = list(self.layers[layer])
        for key, more in self.additions.items():
            if path == key or path.startswith(key + '/'):
                entries += more
        if '/fuzz/' in inner or '*' in entries:
            return None
        if '/tests/' in inner or '/bench/' in inner:
            entries.append('tests/support')
        return entries


def read_table(path):
    layers = {}
    additions = {}
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.split('#', 1)[0].strip()
        if not line:
            continue
        match = re.fullmatch(r'(\S+?)\s*(\+=|:)\s*(.*)', line)
        if not match:
            sys.exit(f'{path}:{number}: not "folder: may include" nor "path += may include"')
        key, kind, entries = match.group(1).rstrip('/'), match.group(2), match.group(3).split()
        rows = layers if kind == ':' else additions
        if key in rows:
            sys.exit(f'{path}:{number}: a second row for {key}')
        rows[key] = [e.rstrip('/') if e != '*' else e for e in entries]
    return Table(layers, additions)


def check_table(top, table):
    """Every row names paths that exist, and every addition lies in a layer."""
    faults = []
    for key in list(table.layers) + list(table.additions):
        if not os.path.exists(os.path.join(top, key)):
            faults.append(f'cmake/layers.txt: the row {key} names no file or folder of the project')
    for key, entries in list(table.layers.items()) + list(table.additions.items()):
        for entry in entries:
            if entry != '*' and not os.path.exists(os.path.join(top, entry)):
                faults.append(f'cmake/layers.txt: {key} names {entry}, which does not exist')
    for key in table.additions:
        if table.layer_of(key) is None:
            faults.append(f'cmake/layers.txt: {key} += lies in no layer')
    return faults


def project_files(top):
    for root, dirs, files in os.walk(top):
        # Build trees (any folder holding a CMakeCache.txt) are not the project's sources.
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIP and not os.path.exists(os.path.join(root, d, 'CMakeCache.txt')))
        for name in sorted(files):
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(root, name), top).replace(os.sep, '/')


def inside(top, path):
    """path (absolute) relative to the project, or None when it lies outside."""
    relative = os.path.relpath(path, top).replace(os.sep, '/')
    return None if relative == '..' or relative.startswith('../') else relative


def resolve(top, path, spelling):
    """The project file an include names, with the fault of its spelling ("" when it is sound), or
    (None, "") when it names no file of the project."""
    text = spelling.strip()
    quoted = re.match(r'"([^"]*)"', text)
    angled = re.match(r'<([^>]*)>', text)
    if not quoted and not angled:
        return None, 'includes a macro, which cannot be checked: include the header by its path'
    name = (quoted or angled).group(1)
    parts = name.split('/')
    here = os.path.dirname(os.path.join(top, path))
    beside = os.path.normpath(os.path.join(here, name))
    from_root = os.path.normpath(os.path.join(top, name))
    if quoted and beside != from_root and os.path.isfile(beside) and inside(top, beside) is not None:
        if '/' not in name:
            return inside(top, beside), ''
        return inside(top, beside), f'spells "{name}" relative to its own folder: write the path from the project root'
    if os.path.isfile(from_root) and inside(top, from_root) is not None:
        target = inside(top, from_root)
        if angled:
            return target, f'spells <{name}> in angle brackets: write "{target}"'
        if '..' in parts or '.' in parts:
            return target, f'spells "{name}": write "{target}"'
        return target, ''
    if '..' in parts:
        return None, f'spells "{name}" with "..": write the path from the project root'
    return None, ''  # a system or library header


def check_includes(top, table):
    faults = []
    for path in project_files(top):
        layer = table.layer_of(path)
        if layer is None:
            if '/' in path:
                faults.append(f'{path}: its folder has no row in the table')
            continue
        entries = table.entries_for(path)
        with open(os.path.join(top, path), encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = DIRECTIVE.match(line)
                if not match:
                    continue
                target, spelling = resolve(top, path, match.group(1))
                if spelling:
                    faults.append(f'{path}:{number}: {spelling}')
                if target is None or table.layer_of(target) == layer or entries is None:
                    continue
                if not any(table.allows(e, target) for e in entries):
                    faults.append(f'{path}:{number}: may not include "{target}"'
                                  f' (may include: {" ".join(sorted(set(entries))) or "nothing"})')
    return faults


def read_targets(path, top):
    """The build's targets: name -> (type, folder, sources, links), folders and sources relative to
    the project (sources outside it, such as generated ones, left out)."""
    targets = {}
    build = inside(top, os.path.dirname(os.path.abspath(path)))  # the list lies in its build tree
    for line in open(path, encoding='utf-8'):
        fields = line.rstrip('\n').split('\t')
        if len(fields) != 5:
            continue
        name, kind, folder, sources, links = fields
        folder_relative = inside(top, folder)
        if folder_relative is None:
            continue
        files = []
        for source in filter(None, sources.split(';')):
            absolute = source if os.path.isabs(source) else os.path.join(folder, source)
            relative = inside(top, os.path.normpath(absolute))
            generated = build is not None and (relative or '').startswith(build + '/')
            if relative is not None and not generated and os.path.isfile(os.path.join(top, relative)):
                files.append(relative)
        linked = [item for item in links.split(';') if item and not item.startswith('::@')]
        targets[name] = (kind, '' if folder_relative == '.' else folder_relative, files, linked)
    return targets


def check_links(top, table, targets):
    faults = []
    libraries = {}  # folder -> names of the project's libraries built there
    for name, (kind, folder, _, _) in targets.items():
        if kind in LIBRARY_TYPES and table.layer_of(folder) is not None:
            libraries.setdefault(folder, set()).add(name)
    named = {n for names in libraries.values() for n in names}

    def libraries_of(entry):
        held = [f for f in libraries if entry == f or entry.startswith(f + '/')]
        return libraries[max(held, key=len)] if held else set()

    for name, (kind, folder, sources, links) in sorted(targets.items()):
        layer = table.layer_of(folder)
        if layer is None or not sources:
            continue
        allowed = set(libraries.get(layer, set()))
        unbounded = False
        for source in sources:
            if table.layer_of(source) is None:
                continue
            entries = table.entries_for(source)
            if entries is None:
                unbounded = True
                break
            for entry in entries:
                if os.path.isdir(os.path.join(top, entry)):
                    allowed |= libraries_of(entry)
        if unbounded:
            continue
        for library in links:
            if library in named and library not in allowed and library != name:
                faults.append(f'{folder}/CMakeLists.txt: {name} may not link {library}'
                              f' (may link: {" ".join(sorted(allowed - {name})) or "none of the project"})')
    return faults


def readme_names(top, folder, paragraph):
    """The project paths a paragraph names in backticks, relative to the project."""
    names = set()
    for name in re.findall(r'`([^`]+)`', paragraph):
        name = name.rstrip('/')
        for candidate in (os.path.join(folder, name), name):
            if name and os.path.exists(os.path.join(top, candidate)):
                names.add(os.path.normpath(candidate).replace(os.sep, '/'))
                break
    return names


def check_readmes(top, table):
    faults = []
    for folder, entries in table.layers.items():
        readme = os.path.join(top, folder, 'README.md')
        if not os.path.exists(readme):
            faults.append(f'{folder}/README.md: missing (it states the folder\'s "May use:" row)')
            continue
        paragraphs = open(readme, encoding='utf-8').read().split('\n\n')
        lines = [p for p in paragraphs if p.startswith('May use:')]
        if len(lines) != 1:
            faults.append(f'{folder}/README.md: wants one paragraph starting "May use:", has {len(lines)}')
            continue
        if entries == ['*']:
            if 'any folder' not in lines[0]:
                faults.append(f'{folder}/README.md: "May use:" should say "any folder"')
            continue
        expected = set(entries)
        for key, more in table.additions.items():
            if table.layer_of(key) == folder:
                expected |= {key} | set(more)
        named = readme_names(top, folder, lines[0])
        if named != expected:
            missing = sorted(expected - named)
            extra = sorted(named - expected)
            faults.append(f'{folder}/README.md: "May use:" does not say what the table does'
                          + (f'; it leaves out {missing}' if missing else '')
                          + (f'; it names {extra}, which the table does not' if extra else ''))
    return faults


def main(arguments):
    targets_file = None
    if '--targets' in arguments:
        at = arguments.index('--targets')
        targets_file = arguments[at + 1]
        arguments = arguments[:at] + arguments[at + 2:]
    top = os.path.abspath(arguments[0] if arguments else os.path.join(os.path.dirname(__file__), '..'))
    table = read_table(os.path.join(top, 'cmake', 'layers.txt'))
    faults = check_table(top, table) + check_includes(top, table) + check_readmes(top, table)
    if targets_file:
        faults += check_links(top, table, read_targets(targets_file, top))
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} layering fault(s); the table is cmake/layers.txt')
        return 1
    print(f'{len(table.layers)} folders keep their layers'
          + (' in their includes and links' if targets_file else ' in their includes'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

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
include (and, for a source file named in a layer's row, building it into that folder's targets).
Files in a tests/ or bench/ folder may also use tests/support; files in a fuzz/ folder tests/support
and any folder but one that stands above their own (one whose files may reach theirs through the
table, while theirs may not reach it), and a target built of fuzz/ files alone may link the
libraries of those folders: so a fuzz target sets its folder up without the folders that use it.

A project header is included in quotes by its path from the project root ("proxy/FileAccess.h"),
or by its bare name from a file beside it. Angle brackets, "../", paths taken from the including
file's folder or from any other include folder are refused however they resolve, and so is an
include of a macro, which no reading of the text can check. The text is read as the compiler's
first phases read it: a byte-order mark at its start is skipped, lines ending in a backslash are
joined, comments (also those spanning lines) count as a space and literals are passed over, so a
directive is found after comments and in its "%:" spelling too. Every C and C++ file of the project
is read (.inc, .tcc, ... included), and so is every file of the project an include names, whatever
its name.

With --compiled <build folder>, the check also reads what the compiler read: the files each object
of that build was compiled from, as the compiler wrote them down (-MD) and Ninja keeps them
("ninja -t deps"). Each file of the project an object read must lie in a layer its source may reach
through the table, and must be reached from its source through includes this check reads, so no
spelling of an include, nor a header forced in by a compiler option, can pass.

A target's links are what it links and what it hands on (INTERFACE), followed through INTERFACE
libraries. A target may not build another layer's sources, build a fuzz/ file among other files,
name a project target in a generator expression ($<TARGET_OBJECTS:...>, $<TARGET_FILE:...>) or add
a project folder other than the root as an include folder.

Usage: scripts/check_layers.py [project folder] [--targets <file>] [--compiled <build folder> [--ninja <program>]]"""
import bisect
import functools
import json
import os
import re
import subprocess
import sys

# A directive, in a text whose comments are blanks: "#" or its digraph "%:" first on its line.
DIRECTIVE = re.compile(r'^[ \t\f\v\r]*(?:#|%:)[ \t\f\v\r]*(?:include|include_next|import)\b[ \t\f\v\r]*(.*)$',
                       re.M)
# A backslash at the end of a line joins the next to it (blanks between them taken, as compilers do).
SPLICE = re.compile(r'\\[ \t\f\v\r]*\n')
# What the compiler's first phases pass over: comments, string and character literals (a raw string
# only opens here; its end is looked for) and numbers, whose digit separators open no literal.
TOKEN = re.compile(r'''
    (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?<![A-Za-z0-9_])(?:u8|u|U|L)?R"(?P<raw>[^ ()\\\t\v\f\n]{0,16})\(
  | "(?:\\.|[^"\\\n])*"?
  | '(?:\\.|[^'\\\n])*'?
  | \.?[0-9](?:[eEpP][+-]|'?[A-Za-z0-9_.])*
''', re.S | re.X)
SOURCES = ('.h', '.hh', '.hpp', '.hxx', '.h++', '.inl', '.inc', '.ipp', '.tcc', '.tpp', '.txx', '.def',
           '.c', '.cc', '.cpp', '.cxx', '.c++', '.cppm', '.ixx', '.m', '.mm')
SKIP = {'.git'}
LIBRARY_TYPES = {'STATIC_LIBRARY', 'SHARED_LIBRARY', 'OBJECT_LIBRARY', 'INTERFACE_LIBRARY'}  # a module is loaded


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


def layers_reached(table, entries):
    """The layers that files allowed the entries may include through the table, directly or through
    the files they include (None: every layer): each entry's layer, its row and the rows added below
    it, a layer reached whole (the freedom of tests/ and fuzz/ files left out)."""
    reached, todo = set(), list(entries)
    while todo:
        entry = todo.pop()
        if entry == '*':
            return None
        layer = table.layer_of(entry)
        if layer is None or layer in reached:
            continue
        reached.add(layer)
        todo += table.layers[layer]
        todo += [e for key, more in table.additions.items() if table.layer_of(key) == layer for e in more]
    return reached


def stands_above(table, upper, lower):
    """Whether the layer upper stands above the layer lower: it may reach lower, and lower may not
    reach it. The shared test support stands above none (every test and fuzz target may use it)."""
    def reaches(one, other):
        reached = layers_reached(table, [one])
        return reached is None or other in reached
    return upper not in (lower, 'tests/support') and reaches(upper, lower) and not reaches(lower, upper)


def read_table(path):
    layers = {}
    additions = {}
    with open(path, encoding='utf-8') as text:
        rows = text.read().splitlines()
    for number, line in enumerate(rows, 1):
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
    """The project's C and C++ files, relative to top."""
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


def resolve(top, path, spelling, files=None):
    """The project file an include names, with the fault of its spelling ("" when it is sound), or
    (None, "") when it names no file of the project. files: the project's files by their names."""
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
    # A file of the project reached through some other include folder of the build.
    found = sorted(f for f in (files or {}).get(parts[-1], ()) if f.endswith('/' + name))
    if found:
        return found[0], f'spells "{name}", which is the project\'s "{found[0]}" through another include folder: write "{found[0]}"'
    return None, ''  # a system or library header


def directives(text):
    """(line, what follows the directive's name) of each #include, #include_next and #import of a
    text, read as the compiler reads it: a byte-order mark at its start skipped, lines joined at a
    backslash before their end, comments blank (a comment over several lines joins them, as the
    compiler takes it for one space), and the insides of literals passed over."""
    if text.startswith('\ufeff'):
        text = text[1:]
    # The joined text, and where each line of the file starts in it.
    pieces, starts, at, length = [], [0], 0, 0
    for splice in SPLICE.finditer(text):
        piece = text[at:splice.start()]
        pieces.append(piece)
        starts += [length + i + 1 for i, c in enumerate(piece) if c == '\n']
        length += len(piece)
        starts.append(length)  # the joined line goes on where the next line of the file starts
        at = splice.end()
    starts += [length + i + 1 for i, c in enumerate(text[at:]) if c == '\n']
    pieces.append(text[at:])
    joined = ''.join(pieces)
    # Comments and raw strings become blanks of their length, so places in the text stay.
    blank, at = [], 0
    for token in TOKEN.finditer(joined):
        if token.start() < at:
            continue
        end = token.end()
        if token.group('raw') is not None:
            close = joined.find(')' + token.group('raw') + '"', end)
            end = len(joined) if close < 0 else close + len(token.group('raw')) + 2
        elif token.group('comment') is None:
            continue
        blank.append(joined[at:token.start()])
        blank.append(' ' * (end - token.start()))
        at = end
    blank.append(joined[at:])
    blanked = ''.join(blank)
    found = []
    for match in DIRECTIVE.finditer(blanked):
        sign = match.start(0) + len(match.group(0)) - len(match.group(0).lstrip())  # the "#"
        found.append((bisect.bisect_right(starts, sign), match.group(1)))
    return found


class Includes:
    """The includes of the project's files as this check reads them, each file read once."""

    def __init__(self, top):
        self.top = top
        self.by_name = {}  # the project's files by their names
        for path in project_files(top):
            self.by_name.setdefault(path.rsplit('/', 1)[-1], []).append(path)
        self.read = {}

    def of(self, path):
        """(line, spelling, project file or None, fault of the spelling) of each include in path
        (relative to the project; a file outside it, such as one a build writes, by its absolute path)."""
        if path not in self.read:
            try:
                with open(os.path.join(self.top, path), encoding='utf-8', errors='replace') as text:
                    found = directives(text.read())
            except OSError:
                found = []
            self.read[path] = [(number, spelling) + resolve(self.top, path, spelling, self.by_name)
                               for number, spelling in found]
        return self.read[path]


@functools.lru_cache(maxsize=None)
def in_build_tree(top, path):
    """Whether path (relative to top) lies in a build tree: a folder holding a CMakeCache.txt."""
    folder = os.path.dirname(path)
    if not folder:
        return False
    return os.path.exists(os.path.join(top, folder, 'CMakeCache.txt')) or in_build_tree(top, folder)


def check_includes(top, table):
    """The faults of every include in the project's C and C++ files, and in every file of the
    project an include among them names, whatever its name."""
    includes = Includes(top)
    faults = []
    todo = list(project_files(top))
    seen = set(todo)
    while todo:
        path = todo.pop(0)
        layer = table.layer_of(path)
        if layer is None:
            if '/' in path:
                faults.append(f'{path}: its folder has no row in the table')
            continue
        entries = table.entries_for(path)
        for number, _, target, spelling in includes.of(path):
            if spelling:
                faults.append(f'{path}:{number}: {spelling}')
            if target is None:
                continue
            if target not in seen and not in_build_tree(top, target):
                seen.add(target)
                todo.append(target)
            if table.layer_of(target) == layer:
                continue
            if entries is None:
                if fuzz_file(table, path) and stands_above(table, table.layer_of(target), layer):
                    faults.append(f'{path}:{number}: may not include "{target}": {table.layer_of(target)} stands'
                                  f' above {layer}, and a fuzz/ file may use any folder but one above its own')
                continue
            if not any(table.allows(e, target) for e in entries):
                faults.append(f'{path}:{number}: may not include "{target}"'
                              f' (may include: {" ".join(sorted(set(entries))) or "nothing"})')
    return faults


def compiler_reads(build, ninja):
    """What the compiler read for each object of a Ninja build: (object, source, [files read]), the
    files as absolute paths. The source comes from the build's compile_commands.json."""
    sources = {}
    try:
        with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as listing:
            for entry in json.load(listing):
                folder = entry.get('directory', build)
                output = entry.get('output')
                if output is None:  # older CMake: the object after "-o"
                    words = entry.get('command', '').split()
                    output = words[words.index('-o') + 1] if '-o' in words else None
                if output is not None:
                    sources[os.path.normpath(os.path.join(folder, output))] = \
                        os.path.normpath(os.path.join(folder, entry['file']))
    except (OSError, ValueError) as error:
        sys.exit(f'{build}/compile_commands.json: cannot be read ({error}): configure the build with'
                 ' CMAKE_EXPORT_COMPILE_COMMANDS')
    run = subprocess.run([ninja, '-C', build, '-t', 'deps'], capture_output=True, text=True, check=False)
    if run.returncode != 0:
        sys.exit(f'{ninja} -C {build} -t deps: {run.stderr.strip() or run.returncode}')
    reads, current = [], None
    for line in run.stdout.splitlines():
        if not line.strip():
            continue
        if not line[0].isspace():
            target = os.path.normpath(os.path.join(build, line.split(': #deps', 1)[0]))
            current = (target, sources.get(target), [])
            reads.append(current)
        elif current is not None:
            current[2].append(os.path.normpath(os.path.join(build, line.strip())))
    return reads


def reachable_layers(table, path):
    """The layers a file's includes may reach through the table, directly or through the files they
    include (None: every layer). A loose bound: a layer is reached whole, exceptions below it too."""
    entries = table.entries_for(path)
    return None if entries is None else layers_reached(table, [table.layer_of(path)] + entries)


def check_compiled(top, table, build, ninja):
    """What the compiler read for each object of the build, held to the table: every file of the
    project it read lies in a layer the object's source may reach, and is reached from the source
    through includes this check reads, whose spelling and layers check_includes holds to the table."""
    top = os.path.realpath(top)
    build = os.path.realpath(build)
    includes = Includes(top)
    faults = []

    @functools.lru_cache(maxsize=None)
    def relative(path):
        return inside(top, os.path.realpath(path))

    for target, source, read in compiler_reads(build, ninja):
        project = []   # files of the project read, relative to it
        generated = []  # files of a build tree read (a precompiled header, a generated source)
        for path in read + ([source] if source else []):
            if relative(path) is not None:
                (generated if in_build_tree(top, relative(path)) else project).append(relative(path))
        source_relative = relative(source) if source else None
        if source_relative is not None and not in_build_tree(top, source_relative):
            where = source_relative
        else:
            # A source the build writes belongs to the folder of its target.
            object_folder = inside(top, os.path.dirname(target.split('/CMakeFiles/', 1)[0] + '/'))
            where = (object_folder or '.') + '/CMakeLists.txt'
        if table.layer_of(where) is None:
            continue
        reached = reachable_layers(table, where)
        # What the includes this check reads lead to, from the source and from what the build wrote.
        explained = set()
        todo = ([where] if where == source_relative else []) + generated
        while todo:
            path = todo.pop()
            for _, _, included, _ in includes.of(path):
                if included is not None and included not in explained:
                    explained.add(included)
                    todo.append(included)
        for path in sorted(set(project) - {where}):
            layer = table.layer_of(path)
            if reached is not None and layer not in reached:
                faults.append(f'{where}: the compiler read {path}, of the layer {layer or "(none)"}, which'
                              f' {where} may not reach (it may reach: {" ".join(sorted(reached))})')
            elif path not in explained:
                faults.append(f'{where}: the compiler read {path}, to which no include this check reads'
                              ' leads: write its include plainly, "#include" and the path from the project root')
    return faults


def read_targets(path, top):
    """The build's targets: name -> (type, folder, sources, links, handed, raw), folders and sources
    relative to the project (sources outside it, such as generated ones, left out); handed: what an
    INTERFACE library passes on; raw: the target's own text, "$[" opening a generator expression."""
    targets = {}
    build = inside(top, os.path.dirname(os.path.abspath(path)))  # the list lies in its build tree
    with open(path, encoding='utf-8') as listing:
        lines = listing.read().splitlines()
    for line in lines:
        fields = line.split('\t')
        if len(fields) != 7:
            sys.exit(f'{path}: a line of {len(fields)} fields, not 7: write it anew with cmake')
        name, kind, folder, sources, links, handed, raw = fields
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
        # A static library hands its private links on as $<LINK_ONLY:...> for the linker alone.
        passed = [re.sub(r'^\$\[LINK_ONLY:(.*)>$', r'\1', item) for item in handed.split(';') if item]
        targets[name] = (kind, '' if folder_relative == '.' else folder_relative, files, linked, passed,
                         [item for item in raw.split(';') if item])
    targets[None] = build
    return targets


def fuzz_file(table, path):
    layer = table.layer_of(path)
    return layer is not None and '/fuzz/' in path[len(layer):]


def check_targets(top, table, targets):
    """What a target's own text may not do: build another layer's sources, name a project target in
    a generator expression, add an include folder of the project besides its root, or build a
    fuzz/ file into a target of other files."""
    faults = []
    build = targets.pop(None, None)
    for name, (kind, folder, sources, _, _, raw) in sorted(targets.items()):
        layer = table.layer_of(folder)
        if layer is None:
            continue
        where = f'{folder}/CMakeLists.txt: {name}'
        named_files = table.entries_for(folder + '/CMakeLists.txt') or []
        for source in sources:
            other = table.layer_of(source)
            # A file the table names for the target's folder may be built into it as well.
            if other is not None and other != layer and source not in named_files:
                faults.append(f'{where} builds {source} of the layer {other}: link its library instead')
        fuzz = [s for s in sources if fuzz_file(table, s)]
        if fuzz and len(fuzz) != len(sources):
            faults.append(f'{where} builds {fuzz[0]} of a fuzz/ folder with other files:'
                          ' a fuzz/ file may include any folder only in a target of fuzz/ files alone')
        for item in raw:
            if '$[' in item and not re.fullmatch(r'\$\[LINK_ONLY:[^$]*>', item):  # checked as a link
                named = set(re.split(r'[^A-Za-z0-9_.+-]+', item)) & (set(targets) - {name})
                if named:
                    faults.append(f'{where} names {" ".join(sorted(named))} in the generator expression'
                                  f' {item.replace("$[", "$<")}: link the target by its name')
            for text in re.findall(r'/[^;$\[\]<>]*', item):
                relative = inside(top, os.path.normpath(text))
                if (relative not in (None, '.') and os.path.isdir(os.path.join(top, relative))
                        and not (build and (relative == build or relative.startswith(build + '/')))):
                    faults.append(f'{where} adds the include folder {relative}: the project root is'
                                  ' the one include folder of the project')
    return faults


def check_links(top, table, targets):
    faults = []
    libraries = {}  # folder -> names of the project's libraries built there
    for name, (kind, folder, _, _, _, _) in targets.items():
        if kind in LIBRARY_TYPES and table.layer_of(folder) is not None:
            libraries.setdefault(folder, set()).add(name)
    named = {n for names in libraries.values() for n in names}

    def libraries_of(entry):
        held = [f for f in libraries if entry == f or entry.startswith(f + '/')]
        return libraries[max(held, key=len)] if held else set()

    def reached(links):
        """The links with what each INTERFACE library among them hands on, followed through."""
        seen, todo = [], list(links)
        while todo:
            library = todo.pop(0)
            if library in seen:
                continue
            seen.append(library)
            if library in targets and targets[library][0] == 'INTERFACE_LIBRARY':
                todo += targets[library][4]
        return seen

    for name, (kind, folder, sources, links, handed, _) in sorted(targets.items()):
        layer = table.layer_of(folder)
        if layer is None or not (sources or kind == 'INTERFACE_LIBRARY'):
            continue
        allowed = set(libraries.get(layer, set()))
        checked = [s for s in sources if table.layer_of(s) == layer]  # check_targets refuses the rest
        # A fuzz target (fuzz/ files alone) may link whatever its files may include: any folder but one
        # above its own.
        if checked and all(fuzz_file(table, s) for s in checked):
            for library in reached(links + handed):
                if library in named and library != name:
                    other = table.layer_of(targets[library][1])
                    if stands_above(table, other, layer):
                        faults.append(f'{folder}/CMakeLists.txt: {name} may not link {library}: {other} stands'
                                      f' above {layer}, and a fuzz target may link any library but one above its own')
            continue
        # Built among other files, a fuzz/ file lifts no rule for them (check_targets refuses it).
        checked = [s for s in checked if not fuzz_file(table, s)]
        for entries in [table.entries_for(s) for s in checked] or [table.entries_for(folder + '/')]:
            for entry in entries or []:
                if entry != '*' and os.path.isdir(os.path.join(top, entry)):
                    allowed |= libraries_of(entry)
            if entries is None or '*' in entries:
                allowed |= named
        for library in reached(links + handed):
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
        with open(readme, encoding='utf-8') as text:
            paragraphs = text.read().split('\n\n')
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


def take_option(arguments, name, default=None):
    """The value after name in arguments (removed from them), or default."""
    if name not in arguments:
        return default
    at = arguments.index(name)
    value = arguments[at + 1]
    del arguments[at:at + 2]
    return value


def main(arguments):
    arguments = list(arguments)
    targets_file = take_option(arguments, '--targets')
    build = take_option(arguments, '--compiled')
    ninja = take_option(arguments, '--ninja', 'ninja')
    top = os.path.abspath(arguments[0] if arguments else os.path.join(os.path.dirname(__file__), '..'))
    table = read_table(os.path.join(top, 'cmake', 'layers.txt'))
    if build:
        faults = check_compiled(top, table, build, ninja)
    else:
        faults = check_table(top, table) + check_includes(top, table) + check_readmes(top, table)
    if targets_file:
        targets = read_targets(targets_file, top)
        faults += check_targets(top, table, targets) + check_links(top, table, targets)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} layering fault(s); the table is cmake/layers.txt')
        return 1
    if build:
        print(f'{len(table.layers)} folders keep their layers in what the compiler read')
        return 0
    print(f'{len(table.layers)} folders keep their layers'
          + (' in their includes and links' if targets_file else ' in their includes'))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

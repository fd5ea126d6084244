#!/usr/bin/env python3
"""The layering check (scripts/check_layers.py) on a small project of its own: a clean project
passes, and each way of walking around the table is refused with its fault named. Run by CTest
(scripts.CheckLayers) or alone: python3 scripts/tests/check_layers_test.py"""
import contextlib
import importlib.util
import io
import os
import shutil
import subprocess
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'check_layers.py')
_spec = importlib.util.spec_from_file_location('check_layers', CHECK)
check_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layers)

TABLE = """\
low:
mid: low
mid/Special.cpp += top/Api.h
top: mid low
tests/support:
"""

FILES = {
    'cmake/layers.txt': TABLE,
    'low/README.md': 'Lowest.\n\nMay use: no other folder.\n',
    'mid/README.md': 'Middle.\n\nMay use: `low/`; `Special.cpp` also `top/Api.h`.\n',
    'top/README.md': 'Top.\n\nMay use: `mid/`, `low/`.\n',
    'tests/support/README.md': 'Shared.\n\nMay use: no other folder.\n',
    'low/Low.h': '#pragma once\n#include <vector>\n',
    'low/Low.cpp': '#include "low/Low.h"\n#include "Low.h"\n',
    'mid/Mid.h': '#pragma once\n#include "low/Low.h"\n',
    'mid/Plain.cpp': '#include "mid/Mid.h"\n',
    'mid/Special.cpp': '#include "mid/Mid.h"\n#include "top/Api.h"\n',
    'mid/inner/Inner.h': '#pragma once\n',
    'top/Api.h': '#pragma once\n#include "mid/Mid.h"\n',
    'top/Top.cpp': '#include "top/Api.h"\n#include "low/Low.h"\n#include "mid/inner/Inner.h"\n',
    'top/tests/TopTest.cpp': '#include "top/Api.h"\n#include "tests/support/Support.h"\n',
    'top/fuzz/TopFuzzer.cpp': '#include "top/Api.h"\n#include "tests/support/Support.h"\n',
    'tests/support/Support.h': '#pragma once\n',
}

# Fuzz targets of the lower layers, for the link cases: each includes its own layer and the support;
# mid may reach top through its exception, and top reaches mid, so neither stands above the other.
# The support reaches mid through a set-up of its own, yet stands above no layer.
FUZZ_FILES = {
    'cmake/layers.txt': TABLE + 'tests/support/Setup.h += mid\n',
    'tests/support/README.md': 'Shared.\n\nMay use: no other folder, but `Setup.h` `mid/`.\n',
    'tests/support/Setup.h': '#pragma once\n#include "mid/Mid.h"\n',
    'low/fuzz/LowFuzzer.cpp': '#include "low/Low.h"\n#include "tests/support/Support.h"\n',
    'mid/fuzz/MidFuzzer.cpp': '#include "mid/Mid.h"\n#include "top/Api.h"\n#include "tests/support/Setup.h"\n',
}

# name, type, folder, sources, links[, handed on, own text]: as cmake/LayerTargets.cmake writes them
TARGETS = [
    ('low', 'STATIC_LIBRARY', 'low', ['low/Low.cpp'], []),
    ('mid', 'STATIC_LIBRARY', 'mid', ['mid/Plain.cpp', 'mid/Special.cpp'], ['low']),
    ('top', 'STATIC_LIBRARY', 'top', ['top/Top.cpp'], ['mid', 'low', 'Threads::Threads']),
    ('top_tests', 'EXECUTABLE', 'top', ['top/tests/TopTest.cpp'], ['top', 'support']),
    ('top_fuzzer', 'EXECUTABLE', 'top', ['top/fuzz/TopFuzzer.cpp'], ['top', 'mid', 'support']),
    ('support', 'STATIC_LIBRARY', 'tests/support', [], []),
]


class Project:
    def __init__(self, folder, changes=None, targets=None):
        files = dict(FILES)
        files.update(changes or {})
        for path, text in files.items():
            if text is None:
                continue
            os.makedirs(os.path.join(folder, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(folder, path), 'w', encoding='utf-8') as out:
                out.write(text)
        self.folder = folder
        self.targets = os.path.join(folder, 'build', 'layer-targets.txt')
        os.makedirs(os.path.dirname(self.targets))
        open(os.path.join(folder, 'build', 'CMakeCache.txt'), 'w').close()
        with open(self.targets, 'w', encoding='utf-8') as out:
            for name, kind, where, sources, links, *more in targets or TARGETS:
                handed, raw = (more + [[], []])[:2]  # "{root}" in the target's own text is the project
                absolute = [os.path.join(folder, s) for s in sources]
                raw = [item.replace('{root}', folder) for item in raw]
                out.write(f'{name}\t{kind}\t{os.path.join(folder, where)}\t{";".join(absolute)}'
                          f'\t{";".join(links)}\t{";".join(handed)}\t{";".join(raw)}\n')

    def check(self):
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = check_layers.main([self.folder, '--targets', self.targets])
        return status, output.getvalue()


class CheckLayers(unittest.TestCase):
    def run_project(self, changes=None, targets=None):
        with tempfile.TemporaryDirectory() as folder:
            return Project(folder, changes, targets).check()

    def test_a_project_that_keeps_its_layers_passes(self):
        status, output = self.run_project()
        self.assertEqual(status, 0, output)
        self.assertIn('4 folders keep their layers in their includes and links', output)

    def test_each_way_around_the_table_is_refused(self):
        cases = [
            ('a header of a higher layer',
             {'low/Low.cpp': '#include "mid/Mid.h"\n'},
             'low/Low.cpp:1: may not include "mid/Mid.h" (may include: nothing)'),
            ('angle brackets',
             {'low/Low.cpp': '#include <mid/Mid.h>\n'},
             'low/Low.cpp:1: spells <mid/Mid.h> in angle brackets: write "mid/Mid.h"'),
            ('angle brackets of an allowed header',
             {'top/Top.cpp': '#include <mid/Mid.h>\n'},
             'top/Top.cpp:1: spells <mid/Mid.h> in angle brackets'),
            ('a climb from the file\'s folder',
             {'low/Low.cpp': '#include "../mid/Mid.h"\n'},
             'low/Low.cpp:1: spells "../mid/Mid.h" relative to its own folder'),
            ('a climb of two folders',
             {'low/deep/Deep.cpp': '#  include   "../../mid/Mid.h"\n'},
             'low/deep/Deep.cpp:1: spells "../../mid/Mid.h" relative to its own folder'),
            ('a climb from the root',
             {'top/Top.cpp': '#include "low/../mid/Mid.h"\n'},
             'top/Top.cpp:1: spells "low/../mid/Mid.h": write "mid/Mid.h"'),
            ('a sub-folder taken from the file\'s folder',
             {'mid/Plain.cpp': '#include "inner/Inner.h"\n'},
             'mid/Plain.cpp:1: spells "inner/Inner.h" relative to its own folder'),
            ('an include of a macro',
             {'top/Top.cpp': '#define HEADER "low/Low.h"\n#include HEADER\n'},
             'top/Top.cpp:2: includes a macro'),
            ('a file-level exception taken by its sibling',
             {'mid/Plain.cpp': '#include "top/Api.h"\n'},
             'mid/Plain.cpp:1: may not include "top/Api.h"'),
            ('an exception for a folder is no prefix of names',
             {'cmake/layers.txt': TABLE + 'low/extra += mid\n',
              'low/README.md': 'May use: nothing; `extra/` also `mid/`.\n',
              'low/extra/Extra.cpp': '#include "mid/Mid.h"\n',
              'low/extras/Extras.cpp': '#include "mid/Mid.h"\n'},
             'low/extras/Extras.cpp:1: may not include "mid/Mid.h"'),
            ('a file-level exception is that one file only',
             {'mid/Special.cpp': '#include "top/Top.cpp"\n'},
             'mid/Special.cpp:1: may not include "top/Top.cpp"'),
            ('support outside tests',
             {'top/Top.cpp': '#include "tests/support/Support.h"\n'},
             'top/Top.cpp:1: may not include "tests/support/Support.h"'),
            ('a deeper layer inside an allowed folder',
             {'cmake/layers.txt': TABLE + 'mid/inner: low\n', 'mid/inner/README.md': 'May use: `low/`.\n'},
             'top/Top.cpp:3: may not include "mid/inner/Inner.h"'),
            ('a folder without a row',
             {'other/Other.cpp': '\n'},
             'other/Other.cpp: its folder has no row in the table'),
            ('a row naming nothing',
             {'cmake/layers.txt': TABLE + 'mid/Gone.cpp += low\n'},
             'the row mid/Gone.cpp names no file or folder of the project'),
            ('a README that leaves out an exception',
             {'mid/README.md': 'May use: `low/`.\n'},
             'mid/README.md: "May use:" does not say what the table does; it leaves out [\'mid/Special.cpp\', \'top/Api.h\']'),
            ('a README that names more',
             {'top/README.md': 'May use: `mid/`, `low/`, `tests/support/`.\n'},
             'it names [\'tests/support\'], which the table does not'),
            ('a directive after a comment',
             {'low/Low.cpp': '/**/ #include "mid/Mid.h"\n'},
             'low/Low.cpp:1: may not include "mid/Mid.h"'),
            ('a directive spelt with the digraph',
             {'low/Low.cpp': '%:include "mid/Mid.h"\n'},
             'low/Low.cpp:1: may not include "mid/Mid.h"'),
            ('comments inside the directive',
             {'low/Low.cpp': '  %: /* a */ include/**/"mid/Mid.h"\n'},
             'low/Low.cpp:1: may not include "mid/Mid.h"'),
            ('a directive after a comment opened on the line before',
             {'low/Low.cpp': '/* a note\n*/ #include "mid/Mid.h"\n'},
             'low/Low.cpp:2: may not include "mid/Mid.h"'),
            ('a directive after a string that holds a comment\'s opening',
             {'low/Low.cpp': 'const char* glob = "/*";\n#include "mid/Mid.h"\n'},
             'low/Low.cpp:2: may not include "mid/Mid.h"'),
            ('a directive joined over two lines',
             {'low/Low.cpp': '#inc\\\nlude "mid/Mid.h"\n'},
             'low/Low.cpp:1: may not include "mid/Mid.h"'),
            ('a byte-order mark before the first include',
             {'low/Low.cpp': '\ufeff#include "mid/Mid.h"\n'},
             'low/Low.cpp:1: may not include "mid/Mid.h"'),
            ('a file without a source ending, included by a scanned file',
             {'low/Low.cpp': '#include "low/Parts"\n', 'low/Parts': '#include "mid/Mid.h"\n'},
             'low/Parts:1: may not include "mid/Mid.h"'),
            ('a file with another ending, included by a scanned file',
             {'low/Low.cpp': '#include "low/Low.hxx.in"\n', 'low/Low.hxx.in': '#include "mid/Mid.h"\n'},
             'low/Low.hxx.in:1: may not include "mid/Mid.h"'),
            ('a header reached through another include folder',
             {'low/Low.cpp': '#include "Mid.h"\n'},
             'low/Low.cpp:1: spells "Mid.h", which is the project\'s "mid/Mid.h" through another include folder'),
            ('a path below another include folder',
             {'top/Top.cpp': '#include "inner/Inner.h"\n'},
             'top/Top.cpp:1: spells "inner/Inner.h", which is the project\'s "mid/inner/Inner.h"'),
        ] + [
            (f'a file ending {ending}', {f'low/Low{ending}': '#include "mid/Mid.h"\n'},
             f'low/Low{ending}:1: may not include "mid/Mid.h"')
            for ending in ('.inc', '.tcc', '.ipp', '.hh', '.hpp', '.cc', '.cxx')
        ] + [
            ('a fuzz/ file that includes a folder above its own',
             {'low/fuzz/LowFuzzer.cpp': '#include "tests/support/Support.h"\n#include "mid/Mid.h"\n'},
             'low/fuzz/LowFuzzer.cpp:2: may not include "mid/Mid.h": mid stands above low'),
            ('a README without the paragraph',
             {'low/README.md': 'Lowest.\n'},
             'low/README.md: wants one paragraph starting "May use:", has 0'),
        ]
        for name, changes, fault in cases:
            with self.subTest(name):
                status, output = self.run_project(changes)
                self.assertEqual(status, 1, output)
                self.assertIn(fault, output)

    def test_what_raw_strings_and_comments_hold_is_no_include(self):
        status, output = self.run_project({
            'low/Low.cpp': 'const char* text = R"x(\n#include "mid/Mid.h"\n)x";\n'
                           '// #include "mid/Mid.h"\n/*\n#include "mid/Mid.h"\n*/\nint n = 1\'000;\n'})
        self.assertEqual(status, 0, output)

    def test_links_are_held_to_the_table(self):
        def with_links(name, links):
            return changed(name, links=links)

        def changed(name, **changes):
            rows = []
            for row in TARGETS:
                fields = dict(zip(('name', 'kind', 'folder', 'sources', 'links', 'handed', 'raw'), row + ([], [])))
                fields.update(changes if row[0] == name else {})
                rows.append(tuple(fields.values()))
            return rows
        cases = [
            ('a library of a higher layer', with_links('low', ['mid']),
             'low/CMakeLists.txt: low may not link mid (may link: none of the project)'),
            ('a file entry gives the include, not the library', with_links('mid', ['low', 'top']),
             'mid/CMakeLists.txt: mid may not link top (may link: low)'),
            ('support outside tests', with_links('top', ['mid', 'support']),
             'top/CMakeLists.txt: top may not link support'),
            ('an INTERFACE link', changed('low', handed=['mid']),
             'low/CMakeLists.txt: low may not link mid'),
            ('an INTERFACE library of the layer that links higher',
             with_links('low', ['shim']) + [('shim', 'INTERFACE_LIBRARY', 'low', [], [], ['mid'])],
             'low/CMakeLists.txt: shim may not link mid'),
            ('an INTERFACE library of no layer, followed through',
             with_links('low', ['shim']) + [('shim', 'INTERFACE_LIBRARY', '', [], [], ['mid'])],
             'low/CMakeLists.txt: low may not link mid'),
            ('the objects of another target', changed('low', raw=['$[TARGET_OBJECTS:mid>']),
             'low/CMakeLists.txt: low names mid in the generator expression $<TARGET_OBJECTS:mid>'),
            ('the file of another target', changed('low', raw=['$[TARGET_FILE:mid>']),
             'low/CMakeLists.txt: low names mid in the generator expression $<TARGET_FILE:mid>'),
            ('a source of another layer', changed('low', sources=['low/Low.cpp', 'mid/Plain.cpp']),
             'low/CMakeLists.txt: low builds mid/Plain.cpp of the layer mid'),
            ('another folder of the project to include from', changed('low', raw=['{root}/mid']),
             'low/CMakeLists.txt: low adds the include folder mid'),
            ('a fuzz/ file built into a library',
             changed('top', sources=['top/Top.cpp', 'top/fuzz/TopFuzzer.cpp'], links=['mid', 'support']),
             'top/CMakeLists.txt: top builds top/fuzz/TopFuzzer.cpp of a fuzz/ folder with other files'),
            ('a fuzz/ file lifts no rule for the target\'s other files',
             changed('top', sources=['top/Top.cpp', 'top/fuzz/TopFuzzer.cpp'], links=['mid', 'support']),
             'top/CMakeLists.txt: top may not link support'),
            ('a fuzz target that links a library above its own',
             TARGETS + [('low_fuzzer', 'EXECUTABLE', 'low', ['low/fuzz/LowFuzzer.cpp'], ['low', 'mid', 'support'])],
             'low/CMakeLists.txt: low_fuzzer may not link mid: mid stands above low'),
            ('a fuzz target that links its own, the support and what stands beside or below it',
             TARGETS + [('low_fuzzer', 'EXECUTABLE', 'low', ['low/fuzz/LowFuzzer.cpp'], ['low', 'support']),
                        ('mid_fuzzer', 'EXECUTABLE', 'mid', ['mid/fuzz/MidFuzzer.cpp'], ['mid', 'top', 'support'])],
             None),
            ('a static library hands its own links on for the linker', changed('mid', handed=['$[LINK_ONLY:low>']),
             None),
            ('a test program within its layer and the support', with_links('top_tests', ['top', 'support', 'unknown_lib', 'low']),
             None),
        ]
        for name, targets, fault in cases:
            with self.subTest(name):
                status, output = self.run_project(FUZZ_FILES, targets=targets)
                if fault is None:
                    self.assertEqual(status, 0, output)
                else:
                    self.assertEqual(status, 1, output)
                    self.assertIn(fault, output)


# The small project built for real: one object per source, the project root the one include folder.
BUILD = """\
cmake_minimum_required(VERSION 3.25)
project(layers CXX)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
file(GLOB_RECURSE sources RELATIVE ${PROJECT_SOURCE_DIR} *.cpp)
list(FILTER sources EXCLUDE REGEX "^(out|build)/")
add_library(objects OBJECT ${sources})
target_include_directories(objects PRIVATE ${PROJECT_SOURCE_DIR})
set_source_files_properties(low/Forced.cpp top/Forced.cpp PROPERTIES COMPILE_OPTIONS "-include;mid/Mid.h")
"""


@unittest.skipUnless(shutil.which('cmake') and shutil.which('ninja'), 'needs cmake and ninja')
class CompilerReads(unittest.TestCase):
    """The check of what the compiler read (--compiled), on the small project compiled for real:
    each way around the table is refused from the compiler's own account of what it read, whatever
    the text says, and the files that keep the table pass."""

    def test_what_the_compiler_read_is_held_to_the_table(self):
        walk_arounds = {
            'low/Comment.cpp': '/* a note\n*/ #include "mid/Mid.h"\n',
            'low/Parted.cpp': '#include "low/Parts"\n',
            'low/Parts': '#include "mid/Mid.h"\n',
            'low/Marked.cpp': '\ufeff#include "mid/Mid.h"\n',
            'low/Forced.cpp': 'int forced;\n',      # mid/Mid.h forced in by a compiler option
            'top/Forced.cpp': 'int allowed;\n',     # as above, in a layer that may use mid/
            'CMakeLists.txt': BUILD,
        }
        with tempfile.TemporaryDirectory() as folder:
            Project(folder, walk_arounds)
            out = os.path.join(folder, 'out')
            for command in (['cmake', '-S', folder, '-B', out, '-G', 'Ninja'], ['cmake', '--build', out]):
                run = subprocess.run(command, capture_output=True, text=True, check=False)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                status = check_layers.main([folder, '--compiled', out])
            output = output.getvalue()
        self.assertEqual(status, 1, output)
        for source in ('low/Comment.cpp', 'low/Parted.cpp', 'low/Marked.cpp', 'low/Forced.cpp'):
            with self.subTest(source):
                self.assertIn(f'{source}: the compiler read mid/Mid.h, of the layer mid, which {source}'
                              ' may not reach (it may reach: low)', output)
        self.assertIn('top/Forced.cpp: the compiler read mid/Mid.h, to which no include this check reads'
                      ' leads', output)
        for kept in ('low/Low.cpp', 'mid/Plain.cpp', 'mid/Special.cpp', 'top/Top.cpp', 'top/tests/', 'top/fuzz/'):
            self.assertNotIn(kept, output)


if __name__ == '__main__':
    unittest.main()

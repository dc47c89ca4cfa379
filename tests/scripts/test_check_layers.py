"""scripts/check-layers over small source trees: each include that reaches up a layer, and each circle of
modules including each other, is reported."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

CMAKE = """
# padwright_layer(commented DEPENDS high) is no layer
padwright_layer(base BARE SOURCES Error.cpp)
padwright_layer(low SOURCES Low.cpp DEPENDS base LIBS ZLIB::ZLIB)
padwright_layer(side SOURCES Side.cpp DEPENDS base)
padwright_layer(high
  SOURCES
    High.cpp
  DEPENDS low)
"""

# Each row: a file added to the tree, its text, and the fault it must give (None: the tree is clean).
CASES = [
    ("down a layer", "src/core/high/High.cpp", '#include "low/Low.h"\n', None),
    ("down two layers, bare", "src/core/high/High.cpp", '#include "Error.h"\n', None),
    ("beside it in its folder", "src/core/low/Low.cpp", '#include "Low.h"\n', None),
    ("a system header", "src/core/low/Low.cpp", "#include <string>\n#include <zlib.h>\n", None),
    ("up a layer", "src/core/low/Low.cpp", '#include "high/High.h"\n',
     "src/core/low/Low.cpp:1: includes src/core/high/High.h, of high"),
    ("up, in angle brackets", "src/core/low/Low.cpp", "\n#include <high/High.h>\n",
     "src/core/low/Low.cpp:2: includes src/core/high/High.h, of high"),
    ("up, by a relative path", "src/core/low/sub/Deep.h", '#  include "../../high/High.h"\n',
     "src/core/low/sub/Deep.h:1: includes src/core/high/High.h, of high"),
    ("to a layer beside it", "src/core/side/Side.cpp", '#include "low/Low.h"\n',
     "src/core/side/Side.cpp:1: includes src/core/low/Low.h, of low"),
    ("a bare layer reaching up", "src/core/base/Error.cpp", '#include "low/Low.h"\n',
     "includes src/core/low/Low.h, of low; base may include only its own headers and those of nothing"),
    ("the window's header", "src/core/high/High.cpp", '#include "Window.h"\n',
     "src/core/high/High.cpp:1: includes src/gui/Window.h, of gui"),
    ("a source in no layer", "src/core/Stray.cpp", '#include "Error.h"\n', "src/core/Stray.cpp: lies in no layer"),
    ("a source including a header that includes its own", "src/core/low/Low.cpp", '#include "Low.h"\n#include "Part.h"\n',
     "include circle between modules: src/core/low/Low, src/core/low/Part"),
]

TREE = {
    "src/core/base/Error.h": "",
    "src/core/base/Error.cpp": '#include "Error.h"\n',
    "src/core/low/Low.h": '#include "Error.h"\n',
    "src/core/low/Low.cpp": '#include "Low.h"\n',
    "src/core/low/Part.h": '#include "Low.h"\n',
    "src/core/side/Side.cpp": "",
    "src/core/high/High.h": '#include "low/Low.h"\n',
    "src/core/high/High.cpp": '#include "High.h"\n',
    "src/gui/Window.h": '#include "high/High.h"\n',
}


def run(top):
    return subprocess.run([sys.executable, os.path.join(top, "scripts", "check-layers")], capture_output=True,
                          text=True)


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, path, text, fault in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                files = dict(TREE)
                files[path] = text
                files["src/core/CMakeLists.txt"] = CMAKE
                for relative, content in files.items():
                    os.makedirs(os.path.dirname(os.path.join(top, relative)), exist_ok=True)
                    with open(os.path.join(top, relative), "w", encoding="utf-8") as out:
                        out.write(content)
                os.makedirs(os.path.join(top, "scripts"))
                shutil.copy(SCRIPT, os.path.join(top, "scripts"))
                result = run(top)
                if fault is None:
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(fault, result.stderr)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)

    def test_this_tree(self):
        result = run(os.path.join(os.path.dirname(SCRIPT), ".."))
        self.assertEqual((result.returncode, result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()

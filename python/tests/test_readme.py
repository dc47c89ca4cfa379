"""The README's examples of the library as they stand there: the Python blocks run, the C++ block is
the example that the pkg-config test builds and runs."""

import re
import types
from pathlib import Path

import padwright

README = (Path(__file__).resolve().parents[2] / "README.md").read_text(encoding="utf-8")


def section(title):
    return README.split("## " + title + "\n", 1)[1].split("\n## ", 1)[0]


def blocks(text, language):
    return re.findall(r"```" + language + r"\n(.*?)```", text, re.S)


def test_the_python_examples_run(tmp_path, monkeypatch, padwright_files):
    monkeypatch.chdir(tmp_path)
    calls, plugin = blocks(section("From Python"), "python")
    scope = {}
    exec(calls, scope)
    assert scope["f"].stat().st_size == 10 * 2**20
    assert [r.path.name for r in scope["files"]] == ["a.docx", "b.png"]
    assert scope["data"][:2] == b"PK"

    uploaded = []
    module = types.ModuleType("suite")
    module.upload = lambda path: uploaded.append(path.stat().st_size) or types.SimpleNamespace(ok=True)
    exec(plugin, module.__dict__)
    module.test_report_upload(padwright_files)
    assert uploaded == [padwright_files.folder.joinpath("report.pdf").stat().st_size]
    marks = module.test_upload_limit.pytestmark
    assert [c.size - 25 * 2**20 for c in marks[0].args[1]] == [-1, 0, 1] * 2


def test_the_cpp_example_is_the_one_built():
    example = (Path(__file__).resolve().parents[2] / "tests" / "lib" / "example.cpp").read_text()
    assert blocks(section("From C and C++"), "cpp") == [example]

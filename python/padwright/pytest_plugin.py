"""The padwright pytest plugin: the padwright_files fixture makes files in the test's tmp_path."""

from __future__ import annotations

from pathlib import Path

import pytest

import padwright


class PadwrightFiles:
    """Makes files in one test's folder: make(name, **settings) takes padwright.make's keywords."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder

    def make(self, name: str, size: padwright.Size = 0, **settings) -> Path:
        """Makes the file name (a relative path) in the test's folder and returns its Path."""
        return padwright.make(self.folder / name, size=size, **settings)


@pytest.fixture
def padwright_files(tmp_path: Path) -> PadwrightFiles:
    """Makes filler files in this test's tmp_path: padwright_files.make("a.pdf", size="1MB")."""
    return PadwrightFiles(tmp_path / "padwright")


@pytest.fixture
def padwright_around(request: pytest.FixtureRequest, padwright_files: PadwrightFiles) -> padwright.AroundFile:
    """The file of one case of @padwright.around, made at its exact size in the test's tmp_path."""
    case: padwright.AroundFile = request.param
    path = padwright_files.make(str(case.path), size=case.size, exact=True)
    return padwright.AroundFile(path, case.size, case.side)

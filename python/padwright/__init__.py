"""Filler files of a chosen size and type, made in process by libpadwright.

    import padwright
    f = padwright.make("out/report.pdf", size="10MB", exact=True, line="Hello World!")
    files = padwright.batch("out", ["a.docx", "b.png"], size="1MB", jobs=4)
    data = padwright.generate("x.zip", size="1MB")

Every function takes the settings padwright-cli takes, as keywords:

    size        the text length of each file: bytes, or a text such as "10MB" (KB, MB and GB count 1024)
    exact       the finished file is exactly size bytes long (padwright-cli --exact-size)
    char        the character that fills each file (the default, "A")
    line        a line repeated instead, each ended by CR LF ("Hello World!")
    seed        seeded random text instead; the same seed gives the same files
    compressibility  with seed: about this percent of the text is removed by zlib (0 to 100)
    jobs        files written at once; 0 (the default) means one per processor core
    progress    called as progress(done_bytes, total_bytes, files_done, file_count) now and then
    stopper     a Stopper whose stop(), from any thread, ends the run with Stopped

A name taken in the folder gets a number ("a (2).pdf"); nothing is ever overwritten. Failures raise a
subclass of padwright.Error by kind. The library is looked up as PADWRIGHT_LIBRARY names it, then as
the system finds libpadwright.so.0.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import functools
import os
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterable, List, Optional, Union

__all__ = [
    "make", "batch", "generate", "parse_size", "around", "AroundFile", "Stopper", "FileResult",
    "Error", "InvalidArgument", "InvalidSize", "NoNames", "FolderError", "CannotCreate",
    "CannotWrite", "FormatLimit", "ExactSizeError", "Stopped", "CallbackError", "Failed",
]

Size = Union[int, str]
Progress = Callable[[int, int, int, int], None]


class Error(Exception):
    """A run or a setting failed; code is the library's pw_error value, the text its message."""

    code = -1

    def __init__(self, message: str, files: Optional[List["FileResult"]] = None) -> None:
        super().__init__(message)
        #: The files finished before the failure; they are kept.
        self.files: List[FileResult] = files or []


class InvalidArgument(Error, ValueError):
    """A setting out of its range (a size below 0, a compressibility past 100)."""
    code = 1


class InvalidSize(Error, ValueError):
    """A size text that is not a whole number of bytes with an optional KB, MB or GB."""
    code = 2


class NoNames(Error, ValueError):
    """No file name was given."""
    code = 3


class FolderError(Error, OSError):
    """The folder cannot be created, is no folder, or takes no new file."""
    code = 4


class CannotCreate(Error, OSError):
    """A file could not be created: the system refused its name or its place."""
    code = 5


class CannotWrite(Error, OSError):
    """Writing a file failed: the disk is full, or a file grew past the size allowed."""
    code = 6


class FormatLimit(Error):
    """The document type cannot hold the text: past its rows or a cell's length."""
    code = 7


class ExactSizeError(Error):
    """No file of the type can be exactly the size asked."""
    code = 8


class Stopped(Error):
    """The run was stopped (Stopper.stop()); the files finished before it are kept."""
    code = 9


class CallbackError(Error):
    """The run's write callback refused a file, or raised."""
    code = 10


class Failed(Error):
    """Any other failure (out of memory, say)."""
    code = 11


_BY_CODE = {cls.code: cls for cls in (InvalidArgument, InvalidSize, NoNames, FolderError, CannotCreate,
                                      CannotWrite, FormatLimit, ExactSizeError, Stopped, CallbackError, Failed)}

_PROGRESS = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint64, ctypes.c_uint64, ctypes.c_size_t,
                             ctypes.c_size_t)


def _load() -> ctypes.CDLL:
    name = os.environ.get("PADWRIGHT_LIBRARY") or ctypes.util.find_library("padwright") or "libpadwright.so.0"
    lib = ctypes.CDLL(name)
    run = ctypes.c_void_p
    err = ctypes.c_int
    signatures = {
        "pw_version": ([], ctypes.c_char_p),
        "pw_parse_size": ([ctypes.c_char_p, ctypes.POINTER(ctypes.c_int64)], err),
        "pw_run_new": ([], run),
        "pw_run_free": ([run], None),
        "pw_run_set_folder": ([run, ctypes.c_char_p], err),
        "pw_run_add_name": ([run, ctypes.c_char_p], err),
        "pw_run_set_size": ([run, ctypes.c_int64], err),
        "pw_run_set_exact": ([run, ctypes.c_int], err),
        "pw_run_set_char": ([run, ctypes.c_char_p], err),
        "pw_run_set_line": ([run, ctypes.c_char_p], err),
        "pw_run_set_random": ([run, ctypes.c_uint64, ctypes.c_int], err),
        "pw_run_set_jobs": ([run, ctypes.c_uint], err),
        "pw_run_set_progress": ([run, _PROGRESS, ctypes.c_void_p], err),
        "pw_run_make": ([run], err),
        "pw_run_generate": ([run, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)],
                            err),
        "pw_run_stop": ([run], None),
        "pw_run_message": ([run], ctypes.c_char_p),
        "pw_run_file_count": ([run], ctypes.c_size_t),
        "pw_run_file_path": ([run, ctypes.c_size_t], ctypes.c_char_p),
        "pw_run_file_size": ([run, ctypes.c_size_t], ctypes.c_uint64),
    }
    for function, (args, result) in signatures.items():
        f = getattr(lib, function)
        f.argtypes = args
        f.restype = result
    return lib


_lib = _load()
#: The version of libpadwright in use.
__version__: str = _lib.pw_version().decode()


@dataclass(frozen=True)
class FileResult:
    """One finished file: its path and its size in bytes."""

    path: Path
    size: int


class Stopper:
    """Stops the run it is given to from any thread: Stopper.stop() ends it with Stopped."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._run: Optional[int] = None
        self._stopped = False

    def stop(self) -> None:
        """Stops the run under way (or the next one, at once); the files finished are kept."""
        with self._lock:
            self._stopped = True
            if self._run is not None:
                _lib.pw_run_stop(self._run)

    def _attach(self, run: Optional[int]) -> None:
        with self._lock:
            self._run = run
            if run is not None and self._stopped:
                _lib.pw_run_stop(run)


def parse_size(size: Size) -> int:
    """Bytes of a size: an int as it is, a text such as "10MB" or "1GiB" (1024-based) read as padwright-cli
    reads --size. Raises InvalidSize."""
    if isinstance(size, bool) or not isinstance(size, (int, str)):
        raise InvalidSize(f"A size is a number of bytes or a text such as \"10MB\", not {size!r}.")
    if isinstance(size, int):
        return size
    return _parse_size_text(size)


@functools.lru_cache(maxsize=64)
def _parse_size_text(size: str) -> int:
    out = ctypes.c_int64()
    if _lib.pw_parse_size(size.encode(), ctypes.byref(out)) != 0:
        raise InvalidSize(f"Invalid size \"{size}\" (a whole number of bytes, optionally with KB, MB or GB).")
    return out.value


def _results(run: int) -> List[FileResult]:
    return [FileResult(Path(os.fsdecode(_lib.pw_run_file_path(run, i))), _lib.pw_run_file_size(run, i))
            for i in range(_lib.pw_run_file_count(run))]


def _check(run: int, code: int) -> None:
    if code != 0:
        message = _lib.pw_run_message(run).decode(errors="replace")
        raise _BY_CODE.get(code, Failed)(message, _results(run))


class _Run:
    """One pw_run with the settings of a call, freed with the object."""

    def __init__(self, size: Size = 0, exact: bool = False, char: Optional[str] = None, line: Optional[str] = None,
                 seed: Optional[int] = None, compressibility: int = 0, jobs: int = 0) -> None:
        self.handle = _lib.pw_run_new()
        if not self.handle:
            raise MemoryError("No memory for a run.")
        run = self.handle
        _check(run, _lib.pw_run_set_size(run, parse_size(size)))
        _check(run, _lib.pw_run_set_exact(run, bool(exact)))
        if char is not None:
            _check(run, _lib.pw_run_set_char(run, char.encode()))
        if line is not None:
            _check(run, _lib.pw_run_set_line(run, line.encode()))
        if seed is not None:
            _check(run, _lib.pw_run_set_random(run, seed, compressibility))
        if jobs < 0:
            raise InvalidArgument("The number of jobs is below 0.")
        _check(run, _lib.pw_run_set_jobs(run, jobs))

    def __del__(self, _free=_lib.pw_run_free) -> None:
        if getattr(self, "handle", None):
            _free(self.handle)

    def make(self, progress: Optional[Progress], stopper: Optional[Stopper], call: Callable[[], int]) -> None:
        """Runs call (pw_run_make or pw_run_generate of this run) with the callbacks given; raises what
        failed: a callback's own exception first."""
        run = self.handle
        raised: List[BaseException] = []

        def on_progress(_user: int, done: int, total: int, files_done: int, count: int) -> None:
            try:
                progress(done, total, files_done, count)  # type: ignore[misc]
            except BaseException as e:  # handed on once the run has ended
                raised.append(e)
                _lib.pw_run_stop(run)

        progress_callback = _PROGRESS(on_progress) if progress else _PROGRESS()
        _check(run, _lib.pw_run_set_progress(run, progress_callback, None))
        if stopper:
            stopper._attach(run)
        try:
            code = call()
        finally:
            if stopper:
                stopper._attach(None)
            _lib.pw_run_set_progress(run, _PROGRESS(), None)
        if raised:
            raise raised[0]
        _check(run, code)


# generate() without callbacks takes a run of its thread made for the same settings before, so that
# a call of many is one call into the library: the settings are given to the library once.
_cached = threading.local()
_CACHED_RUNS = 16
_CACHED_BYTES = 1 << 20


def _cached_run(settings: tuple) -> _Run:
    runs = getattr(_cached, "runs", None)
    if runs is None:
        runs = _cached.runs = {}
    run = runs.pop(settings, None)
    if run is None:
        if len(runs) >= _CACHED_RUNS:
            runs.pop(next(iter(runs)))
        run = _Run(*settings)
    runs[settings] = run  # the most recent last
    return run


def _run(folder: Union[str, os.PathLike], names: Iterable[Union[str, os.PathLike]], size: Size = 0,
         exact: bool = False, char: Optional[str] = None, line: Optional[str] = None, seed: Optional[int] = None,
         compressibility: int = 0, jobs: int = 0, progress: Optional[Progress] = None,
         stopper: Optional[Stopper] = None) -> List[FileResult]:
    run = _Run(size, exact, char, line, seed, compressibility, jobs)
    handle = run.handle
    _check(handle, _lib.pw_run_set_folder(handle, os.fsencode(folder)))
    for name in names:
        _check(handle, _lib.pw_run_add_name(handle, os.fsencode(name)))
    run.make(progress, stopper, lambda: _lib.pw_run_make(handle))
    return _results(handle)


def make(path: Union[str, os.PathLike], size: Size = 0, **settings) -> Path:
    """Makes one file at path (its folder is made as needed) and returns its Path.

    make("out/report.pdf", size="10MB", exact=True, line="Hello World!") is padwright-cli -f out
    -s 10MB --exact-size --line "Hello World!" report.pdf. The extension gives the type. Where the name
    is taken the file gets a number ("report (2).pdf"): the Path returned is the file made.
    Settings are those of the module (help(padwright)); raises a padwright.Error subclass.
    """
    p = Path(path)
    return batch(p.parent, [p.name], size=size, **settings)[0].path


def batch(folder: Union[str, os.PathLike], names: Iterable[Union[str, os.PathLike]], size: Size = 0,
          **settings) -> List[FileResult]:
    """Makes a file in folder for each name, in order, up to jobs at once, and returns a FileResult
    for each (path, size). On a failure the files finished before it are kept: the Error raised holds
    them as its files."""
    return _run(folder, names, size=size, **settings)


def generate(name: Union[str, os.PathLike], size: Size = 0, exact: bool = False, char: Optional[str] = None,
             line: Optional[str] = None, seed: Optional[int] = None, compressibility: int = 0, jobs: int = 0,
             progress: Optional[Progress] = None, stopper: Optional[Stopper] = None) -> bytes:
    """The bytes of the file name would be (its extension gives the type), made in memory on the
    calling thread: nothing on disk, no folder, no name claimed. Calls of the same settings one after
    another are as fast as one batch of their files."""
    settings = (parse_size(size), exact, char, line, seed, compressibility, jobs)
    cached = not (progress or stopper)
    run = _cached_run(settings) if cached else _Run(*settings)
    handle = run.handle
    data = ctypes.c_void_p()
    length = ctypes.c_size_t()
    encoded = os.fsencode(name)
    if cached:
        _check(handle, _lib.pw_run_generate(handle, encoded, data, length))
    else:
        run.make(progress, stopper, lambda: _lib.pw_run_generate(handle, encoded, data, length))
    result = ctypes.string_at(data.value, length.value) if length.value else b""
    if cached and length.value > _CACHED_BYTES:  # the library holds the file until the run's next call
        _cached.runs.pop(settings, None)
    return result


def around(limit: Size, types: Iterable[str] = ("txt",), name: str = "file"):
    """A pytest mark that runs the test for the files at either side of a limit: for each type three
    files of exactly one byte under the limit, the limit, and one byte over ("file.pdf" at 25MB-1,
    25MB and 25MB+1 bytes). The test takes the fixture padwright_around, an AroundFile of the file made
    for it (path, size, side: -1 under, 0 at, 1 over):

        @padwright.around("25MB", types=["pdf", "docx"])
        def test_upload_limit(padwright_around):
            assert upload(padwright_around.path).ok == (padwright_around.side <= 0)
    """
    import pytest

    bytes_ = parse_size(limit)
    if bytes_ < 1:
        raise InvalidSize("A limit is at least one byte.")
    cases = [AroundFile(Path(f"{name}.{t.lstrip('.')}"), bytes_ + side, side) for t in types for side in (-1, 0, 1)]
    return pytest.mark.parametrize("padwright_around", cases, indirect=True, ids=[c.id for c in cases])


@dataclass(frozen=True)
class AroundFile:
    """A file of padwright.around: its path, its exact size, and its side of the limit (-1, 0 or 1)."""

    path: Path
    size: int
    side: int

    @property
    def id(self) -> str:
        return f"{self.path.name}-{('under', 'at', 'over')[self.side + 1]}"

"""The padwright module over libpadwright: its three calls, its errors by kind, a stop from another
thread. Independent readers (zipfile, qpdf, python-docx) open what it makes."""

import ctypes
import io
import re
import subprocess
import threading
import zipfile
from pathlib import Path

import docx
import pytest

import padwright


def test_make_writes_the_exact_size_and_numbers_a_taken_name(tmp_path):
    f = padwright.make(tmp_path / "out" / "report.pdf", size="64KB", exact=True, line="Hello World!")
    assert f == tmp_path / "out" / "report.pdf" and f.stat().st_size == 65536
    subprocess.run(["qpdf", "--check", str(f)], check=True, capture_output=True)
    again = padwright.make(tmp_path / "out" / "report.pdf", size=100)
    assert again.name == "report (2).pdf"


def test_batch_returns_each_file_in_order(tmp_path):
    files = padwright.batch(tmp_path, ["a.docx", "b.txt", "sub/c.txt"], size="4KB", jobs=4, char="x")
    assert [f.path.relative_to(tmp_path).as_posix() for f in files] == ["a.docx", "b.txt", "sub/c.txt"]
    assert [f.size for f in files] == [f.path.stat().st_size for f in files]
    assert (tmp_path / "b.txt").read_bytes() == b"x" * 4096
    assert "x" * 100 in "".join(p.text for p in docx.Document(str(files[0].path)).paragraphs)


def test_generate_gives_bytes_and_leaves_nothing(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    data = padwright.generate("x.zip", size="1MB")
    assert zipfile.ZipFile(io.BytesIO(data)).testzip() is None
    assert padwright.generate("r.txt", size=30, seed=7) == padwright.generate("r.txt", size=30, seed=7)
    assert padwright.generate("l.txt", size=8, line="ab") == b"ab\r\nab\r\n"
    assert list(tmp_path.iterdir()) == []


def test_generate_takes_each_calls_own_settings_in_every_thread():
    assert padwright.generate("a.txt", size=4, char="x") == b"xxxx"
    assert padwright.generate("a.txt", size=4) == b"AAAA"
    assert padwright.generate("a.txt", size="1KB", char="x") == b"x" * 1024
    assert padwright.generate("empty.txt") == b""
    results = {}

    def work(char):
        results[char] = [padwright.generate("t.txt", size=64, char=char) for _ in range(200)]
    threads = [threading.Thread(target=work, args=(c,)) for c in "xyz"]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(results[c] == [c.encode() * 64] * 200 for c in "xyz")


def test_generate_reports_progress_stops_and_fails_by_kind():
    seen = []
    data = padwright.generate("p.txt", size="4MB", progress=lambda *report: seen.append(report))
    assert len(data) == 4 << 20 and seen[-1] == (4 << 20, 4 << 20, 1, 1)
    stopper = padwright.Stopper()
    stopper.stop()
    with pytest.raises(padwright.Stopped):
        padwright.generate("s.txt", size=10, stopper=stopper)
    stopper = padwright.Stopper()
    started = threading.Event()
    threading.Thread(target=lambda: (started.wait(30), stopper.stop()), daemon=True).start()
    with pytest.raises(padwright.Stopped):  # from another thread, in the middle of the file
        padwright.generate("big.txt", size="2GB", stopper=stopper, progress=lambda *report: started.set())
    with pytest.raises(padwright.ExactSizeError, match="p.docx"):
        padwright.generate("p.docx", size=10, exact=True)
    with pytest.raises(padwright.InvalidSize):
        padwright.generate("p.txt", size="10XB")


@pytest.mark.parametrize("call, kind", [
    (lambda t: padwright.make(t / "a.txt", size="10XB"), padwright.InvalidSize),
    (lambda t: padwright.make(t / "a.txt", size=-1), padwright.InvalidArgument),
    (lambda t: padwright.make(t / "a.txt", seed=1, compressibility=101), padwright.InvalidArgument),
    (lambda t: padwright.batch(t, []), padwright.NoNames),
    (lambda t: padwright.make(t / "plain" / "a.txt"), padwright.FolderError),
    (lambda t: padwright.make(t / "dir.txt"), padwright.CannotCreate),
    (lambda t: padwright.make(t / "s.xls", size=40000, line="x" * 33000), padwright.FormatLimit),
    (lambda t: padwright.make(t / "p.docx", size=10, exact=True), padwright.ExactSizeError),
])
def test_each_failure_raises_its_kind(tmp_path, call, kind):
    (tmp_path / "plain").write_text("")
    (tmp_path / "dir.txt").mkdir()
    with pytest.raises(kind) as raised:
        call(tmp_path)
    assert isinstance(raised.value, padwright.Error) and str(raised.value)


def test_a_callback_that_raises_stops_the_run_with_its_exception(tmp_path):
    def progress(done, total, files_done, count):
        raise RuntimeError("no more")
    with pytest.raises(RuntimeError, match="no more"):
        padwright.batch(tmp_path, [f"f{i}.txt" for i in range(100)], size="1MB", jobs=1, progress=progress)
    assert len(list(tmp_path.iterdir())) < 100


def test_a_stop_from_another_thread_keeps_what_is_finished(tmp_path):
    stopper = padwright.Stopper()
    seen = threading.Event()

    def progress(done, total, files_done, count):
        if files_done:
            seen.set()
    threading.Thread(target=lambda: (seen.wait(30), stopper.stop()), daemon=True).start()
    with pytest.raises(padwright.Stopped) as raised:
        padwright.batch(tmp_path, [f"f{i}.txt" for i in range(500)], size="1MB", jobs=1, progress=progress,
                        stopper=stopper)
    kept = raised.value.files
    assert 1 <= len(kept) < 500
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(f.path.name for f in kept)


def test_help_reads_like_the_manual():
    assert "exactly size bytes" in padwright.__doc__
    assert "report.pdf" in padwright.make.__doc__
    assert padwright.make.__annotations__["size"] == "Size"


def test_each_error_value_has_its_one_line_and_its_exception():
    header = (Path(__file__).resolve().parents[2] / "src" / "lib" / "padwright.h").read_text()
    enum = header.split("typedef enum pw_error {", 1)[1].split("} pw_error;", 1)[0]
    lines = re.findall(r"(PW_\w+)(?: = 0)?,?\s+/\* (.*?) \*/", enum)
    assert [name for name, _ in lines][:2] == ["PW_OK", "PW_ERROR_INVALID_ARGUMENT"]
    text = padwright._lib.pw_error_text
    text.restype, text.argtypes = ctypes.c_char_p, [ctypes.c_int]
    for code, (name, doc) in enumerate(lines):
        assert text(code).decode() == doc, name
        if code:
            assert padwright._BY_CODE[code].code == code, name
    assert len(padwright._BY_CODE) == len(lines) - 1

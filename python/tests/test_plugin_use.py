"""The pytest plugin as a user's suite uses it: files in the test's folder, and a limit in three lines."""

import padwright

UPLOAD_LIMIT = 20000


def upload(path):
    """A stand-in for the service under test: it takes files up to its limit."""
    return path.stat().st_size <= UPLOAD_LIMIT


def test_padwright_files_makes_files_in_tmp_path(padwright_files, tmp_path):
    f = padwright_files.make("docs/a.rtf", size="2KB", line="Hi")
    assert f.is_relative_to(tmp_path) and f.read_bytes().startswith(b"{\\rtf")


@padwright.around(UPLOAD_LIMIT, types=["pdf", "docx"])
def test_upload_limit(padwright_around):
    assert padwright_around.path.stat().st_size == padwright_around.size
    assert upload(padwright_around.path) == (padwright_around.side <= 0)

/*
 * Checks the text, kind, path and reason of errors built from an errno value, then how headings
 * stack in front of a message and what a cancellation reports.
 */
#include "Error.h"

#include <QTest>
#include <cerrno>

using namespace padwright;

class TestError : public QObject {
    Q_OBJECT

private slots:
    // Each kind has one form, made from the path and the reason; the path is shown as UTF-8.
    void messages_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        // The kind travels through the data table as an int, a type QTest can already store and
        // print; messages() casts it back to Error::Kind.
        const auto row = [](const char* name, Error::Kind kind, const char* message) {
            QTest::newRow(name) << int(kind) << QString::fromUtf8(message);
        };
        // The é is spelled as its two UTF-8 bytes, C3 A9; the dot after it is no hex digit, so the
        // escape ends there.
        row("create", Error::Kind::CannotCreate, "Cannot create file \"/d/caf\xc3\xa9.txt\". Permission denied");
        row("open", Error::Kind::CannotOpen, "Cannot open file \"/d/caf\xc3\xa9.txt\". Permission denied");
        row("read", Error::Kind::CannotRead, "Cannot read file \"/d/caf\xc3\xa9.txt\". Permission denied");
        row("write", Error::Kind::CannotWrite, "Cannot write file \"/d/caf\xc3\xa9.txt\". Permission denied");
        row("replace", Error::Kind::CannotReplace, "Cannot replace file \"/d/caf\xc3\xa9.txt\". Permission denied");
        row("no temporary name", Error::Kind::NoTemporaryFile,
            "Cannot create a temporary file beside \"/d/caf\xc3\xa9.txt\". Permission denied");
    }
    void messages() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        // U+00E9 in a u8 literal gives the same bytes, C3 A9, that the expected messages spell
        // out.
        const std::filesystem::path path(u8"/d/caf\u00e9.txt");
        const Error e = Error::fromErrno(Error::Kind(kind), path, EACCES);
        QCOMPARE(QString::fromUtf8(e.what()), message);
        QCOMPARE(int(e.kind()), kind);
        QVERIFY(e.path() == path);
        QCOMPARE(e.reason(), SystemReason(EACCES));
    }

    // A heading makes a new error of the same kind and path; the message is made again, not edited.
    void under() {
        const Error written = Error::fromErrno(Error::Kind::CannotWrite, "/d/a.zip", ENOSPC);
        const Error told = written.under("Error saving ZIP");
        QCOMPARE(std::string(told.what()), "Error saving ZIP: Cannot write file \"/d/a.zip\". " + SystemReason(ENOSPC));
        QCOMPARE(told.kind(), Error::Kind::CannotWrite);
        QVERIFY(told.path() == "/d/a.zip");
        // Each call puts its heading in front of the whole text so far, so the last one called,
        // "Outermost", comes first.
        QCOMPARE(std::string(Error("A message of its own.").under("Outer").under("Outermost").what()),
                 std::string("Outermost: Outer: A message of its own."));
        // The path given here does not appear in the message.
        const Cancelled stop("/d/a.txt");
        QCOMPARE(stop.kind(), Error::Kind::Cancelled);
        QCOMPARE(std::string(stop.what()), std::string("Cancelled"));
    }
};

QTEST_GUILESS_MAIN(TestError)
#include "TestError.moc"

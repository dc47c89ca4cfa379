/*
 * Tests padwright-cli serve from outside, as a child process answering HTTP on a port of its own
 * choosing. Server starts the child and reads the port from its first line on stderr; Client hands
 * that port to a Python script, which makes the requests and asserts on the answers. Where whole
 * files are compared, the expected bytes come from a second run of the same program with --stdout.
 * SOURCE_DATE_EPOCH is set only around that second run, after the service has started, so the
 * service works with its own file time.
 */
#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

using namespace padwright::test;

namespace {
// The two literals are joined at compile time, so PADWRIGHT_BIN_DIR must expand to a string
// literal.
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// padwright-cli serve on a free port of 127.0.0.1.
class Server {
public:
    // Blocks until the service has said where it listens. Port 0 in the address lets the system
    // pick a free one, so test programs running side by side do not collide.
    explicit Server(const QStringList& extra = {}) {
        // waitForReadyRead watches only the current read channel, which is standard output by
        // default; the address comes on standard error.
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(kCli, QStringList{"serve", "--listen", "127.0.0.1:0"} + extra);
        QByteArray said;
        QElapsedTimer timer;
        timer.start();
        // The line may arrive in pieces, so they are gathered up to the first line break. The loop
        // also ends when nothing more comes, as when the process has ended, or once 10 seconds
        // have passed.
        while (!said.contains('\n') && timer.elapsed() < 10000 && m_process.waitForReadyRead(10000))
            said += m_process.readAllStandardError();
        const qsizetype colon = said.lastIndexOf(':');
        // Without a colon, or with something other than a number after it, the port is 0, which
        // Client takes as a failed start.
        m_port = colon < 0 ? 0 : said.mid(colon + 1).split('/').first().toInt();
    }
    // kill only sends the signal; the wait lets the child end before its QProcess is destroyed.
    // After stopsOnSigterm the child has already ended and both calls have nothing to do.
    ~Server() {
        m_process.kill();
        m_process.waitForFinished();
    }
    // Text, because it goes to the Python script as an argument; "0" means no port was read.
    QString port() const { return QString::number(m_port); }
    // The Server keeps ownership: the reference is valid only as long as the Server lives.
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    int m_port = 0;
};

// Runs a Python client against the server; the script asserts and prints "ok" at its end.
void Client(Server& server, const QString& script, const QStringList& args = {}) {
    // Stops here when the service did not start, rather than with a connection error from Python.
    // A failed check returns from Client only: the test is marked as failed, but its remaining
    // lines still run.
    QVERIFY(server.port() != "0");
    // The script finds the port in sys.argv[1] and its own arguments from sys.argv[2] on. Each get
    // opens a new connection, reads the whole body and closes, so no answer depends on an earlier
    // connection. The script must end with a line break, because the final print is appended
    // straight to it.
    const ProcessResult r = RunPython("import http.client, socket, sys, threading, time\n"
                                      "port = int(sys.argv[1])\n"
                                      "def get(path, method='GET', headers={}):\n"
                                      "    c = http.client.HTTPConnection('127.0.0.1', port, timeout=30)\n"
                                      "    c.request(method, path, headers=headers)\n"
                                      "    r = c.getresponse()\n"
                                      "    body = r.read()\n"
                                      "    c.close()\n"
                                      "    return r, body\n" +
                                          script + "print('ok')\n",
                                      QStringList{server.port()} + args);
    // A failed assert ends Python before the final print, and its traceback on standard error
    // becomes the message.
    QVERIFY2(r.out.trimmed() == "ok", r.err.constData());
}
} // namespace

// Each test, and each data row, starts a Server of its own, so nothing the service keeps from one
// can help or disturb another.
class TestCliServe : public QObject {
    Q_OBJECT

private slots:
    // A GET answers with the bytes --stdout gives for the same settings, the row's type, its length and
    // an ETag of the settings; HEAD with the same headers; one range with 206 and those bytes.
    void getHeadAndRange() {
        // Started before the variable below is set: a child gets its environment when it starts,
        // so the setting reaches the local run alone.
        Server server;
        // 3652 days of 86400 seconds after 1970, which is 1 January 1980 UTC, the earliest date a
        // ZIP entry can hold.
        qputenv("SOURCE_DATE_EPOCH", "315532800"); // the time the service gives its files
        const ProcessResult local = Run(kCli, {"--stdout", "-s", "200KB", "--seed", "5", "--random", "a.docx"});
        // Cleared before the first check, since a failing check returns at once and would leave it
        // set for later tests.
        qunsetenv("SOURCE_DATE_EPOCH");
        QVERIFY(!local.out.isEmpty());
        const QString path = QDir::temp().filePath("padwright-serve-expected");
        WriteAll(path, local.out);
        // Range ends are inclusive: bytes=1000-1999 is 1000 bytes, the slice [1000:2000], and
        // bytes=-10 is the last ten. A range starting at the length lies just past the last byte,
        // hence 416. Another seed must change the ETag, or a client could keep an outdated file.
        Client(server,
               "expected = open(sys.argv[2], 'rb').read()\n"
               "q = '/a.docx?size=200KB&seed=5&random=1'\n"
               "r, body = get(q)\n"
               "assert r.status == 200 and body == expected, (r.status, len(body), len(expected))\n"
               "assert r.getheader('Content-Type') == "
               "'application/vnd.openxmlformats-officedocument.wordprocessingml.document'\n"
               "assert int(r.getheader('Content-Length')) == len(expected)\n"
               "etag = r.getheader('ETag')\n"
               "assert get(q)[0].getheader('ETag') == etag\n"
               "assert get('/a.docx?size=200KB&seed=6&random=1')[0].getheader('ETag') != etag\n"
               "h, hbody = get(q, 'HEAD')\n"
               "assert h.status == 200 and hbody == b'' and h.getheader('Content-Length') == str(len(expected))\n"
               "assert h.getheader('ETag') == etag\n"
               "p, part = get(q, headers={'Range': 'bytes=1000-1999'})\n"
               "assert p.status == 206 and part == expected[1000:2000], p.status\n"
               "assert p.getheader('Content-Range') == 'bytes 1000-1999/%d' % len(expected)\n"
               "p, part = get(q, headers={'Range': 'bytes=-10'})\n"
               "assert p.status == 206 and part == expected[-10:]\n"
               "assert get(q, headers={'Range': 'bytes=%d-' % len(expected)})[0].status == 416\n"
               "assert get(q, headers={'If-None-Match': etag})[0].status == 304\n",
               {path});
        // Reached even when the script failed, as Client's checks return only from Client.
        QFile::remove(path);
    }

    // Every kind of answer, asked twice (the second from what the first kept) and in ranges: each range
    // the slice of the whole file that --stdout gives for the same settings. A plain text is read from
    // its period, and so is a plain tar of it; a small document made in memory or read back from its file, a large one
    // sent from it.
    void rangesEqualTheWhole_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("plain text") << "/a.txt?size=300001&line=d%C3%A9j%C3%A0%20vu"
                                    << QStringList{"-s", "300001", "--line", "d\u00e9j\u00e0 vu", "a.txt"};
        QTest::newRow("long plain text, from its period")
            << "/b.txt?size=20MB&line=Hello%20World!" << QStringList{"-s", "20MB", "--line", "Hello World!", "b.txt"};
        QTest::newRow("random text") << "/c.txt?size=300KB&random=1&seed=4"
                                     << QStringList{"-s", "300KB", "--random", "--seed", "4", "c.txt"};
        QTest::newRow("pdf, in memory") << "/d.pdf?size=300KB" << QStringList{"-s", "300KB", "d.pdf"};
        QTest::newRow("docx, read back") << "/e.docx?size=300KB&random=1"
                                         << QStringList{"-s", "300KB", "--random", "e.docx"};
        QTest::newRow("tar of lines, stored") << "/g.tar?size=300001&line=d%C3%A9j%C3%A0%20vu"
                                              << QStringList{"-s", "300001", "--line", "d\u00e9j\u00e0 vu", "g.tar"};
        QTest::newRow("long tar of a character, stored")
            << "/h.TAR?size=20MB&char=%C3%A9" << QStringList{"-s", "20MB", "--char", "\u00e9", "h.TAR"};
        // The size asked for, 5, is less than the six characters of one line.
        QTest::newRow("tar of a short line, stored")
            << "/i.tar?size=5&line=abcdef" << QStringList{"-s", "5", "--line", "abcdef", "i.tar"};
        QTest::newRow("tar of a line the code page changes, made")
            << "/j.tar?size=100KB&line=%E6%97%A5%E6%9C%AC"
            << QStringList{"-s", "100KB", "--line", "\u65e5\u672c", "j.tar"};
        // 102400 is ten times 10240, the usual tar record of twenty 512-byte blocks.
        QTest::newRow("exact-size tar, made")
            << "/k.tar?size=102400&exact=1" << QStringList{"-s", "102400", "--exact-size", "k.tar"};
        QTest::newRow("zip, from its file")
            << "/f.zip?size=12MB&random=1&seed=1" << QStringList{"-s", "12MB", "--random", "--seed", "1", "f.zip"};
    }
    void rangesEqualTheWhole() {
        QFETCH(QString, query);
        QFETCH(QStringList, args);
        Server server;
        qputenv("SOURCE_DATE_EPOCH", "315532800");
        const ProcessResult local = Run(kCli, QStringList{"--stdout"} + args);
        qunsetenv("SOURCE_DATE_EPOCH");
        // An empty or failed local run would leave nothing to compare with, so it is ruled out
        // first.
        QVERIFY2(local.exitCode == 0 && !local.out.isEmpty(), local.err.constData());
        QTemporaryDir dir;
        const QString path = dir.filePath("expected");
        WriteAll(path, local.out);
        // The fixed ranges straddle 1536, 65536 and 262144, where blocks or buffers are likely to
        // meet. A range ending past the file is skipped: with n near 300000 the middle one would
        // end near 450000, so only the long files test it.
        Client(server,
               "expected = open(sys.argv[2], 'rb').read()\n"
               "q = sys.argv[3]\n"
               "n = len(expected)\n"
               "for _ in range(2):\n"
               "    r, body = get(q)\n"
               "    assert r.status == 200 and body == expected, (r.status, len(body), n)\n"
               "for a, b in [(0, 0), (0, 999), (1530, 1545), (65530, 65545), (262140, 262150),"
               " (n // 2 - 7, n // 2 + 300000), (n - 1500, n - 1000), (n - 5, n - 1)]:\n"
               "    if b >= n: continue\n"
               "    p, part = get(q, headers={'Range': 'bytes=%d-%d' % (a, b)})\n"
               "    assert p.status == 206 and part == expected[a:b + 1], (a, b, p.status, len(part))\n"
               "p, part = get(q, headers={'Range': 'bytes=-777'})\n"
               "assert p.status == 206 and part == expected[-777:]\n"
               "p, part = get(q, headers={'Range': 'bytes=%d-' % (n - 100)})\n"
               "assert p.status == 206 and part == expected[-100:]\n",
               {path, query});
    }

    // What the service refuses, each with its status and a one-line reason.
    void refusals_data() {
        // An empty header sends no extra line; otherwise the text becomes the value of X-Long.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("status");
        QTest::newRow("POST") << "POST"
                              << "/a.txt"
                              << "" << 405;
        QTest::newRow("DELETE") << "DELETE"
                                << "/a.txt"
                                << "" << 405;
        QTest::newRow("unknown key") << "GET"
                                     << "/a.txt?folder=/etc"
                                     << "" << 400;
        QTest::newRow("key twice") << "GET"
                                   << "/a.txt?size=1&size=2"
                                   << "" << 400;
        QTest::newRow("bad size") << "GET"
                                  << "/a.txt?size=ten"
                                  << "" << 400;
        QTest::newRow("bad switch") << "GET"
                                    << "/a.txt?exact=maybe"
                                    << "" << 400;
        // %2F decodes to a slash, so the name has to be judged after decoding.
        QTest::newRow("sub-folder") << "GET"
                                    << "/a%2Fb.txt"
                                    << "" << 400;
        QTest::newRow("climbs out") << "GET"
                                    << "/.."
                                    << "" << 400;
        QTest::newRow("no name") << "GET"
                                 << "/"
                                 << "" << 400;
        QTest::newRow("above max") << "GET"
                                   << "/a.txt?size=2MB"
                                   << "" << 413;
        QTest::newRow("cannot pad") << "GET"
                                    << "/a.pdf?size=10&exact=1"
                                    << "" << 400;
        // The same 40000 characters give 414 in the request line and 431 in a header.
        QTest::newRow("long query") << "GET"
                                    << "/a.txt?line=" + QString(40000, 'x') << "" << 414;
        QTest::newRow("long header") << "GET"
                                     << "/a.txt" << QString(40000, 'h') << 431;
    }
    void refusals() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, header);
        QFETCH(int, status);
        // The limit is what makes the 2MB row too large.
        Server server({"--max-size", "1MB"});
        // A raw socket sends method and path exactly as the row gives them. Connection: close lets
        // the script read until the service hangs up. For 414 and 431 only the status is checked,
        // not the body.
        Client(server,
               "s = socket.create_connection(('127.0.0.1', port), timeout=30)\n"
               "extra = 'X-Long: %s\\r\\n' % sys.argv[5] if sys.argv[5] else ''\n"
               "s.sendall(('%s %s HTTP/1.1\\r\\nHost: x\\r\\n%sConnection: close\\r\\n\\r\\n' % (sys.argv[2], "
               "sys.argv[3], extra)).encode())\n"
               "data = b''\n"
               "while True:\n"
               "    chunk = s.recv(65536)\n"
               "    if not chunk: break\n"
               "    data += chunk\n"
               "head, _, body = data.partition(b'\\r\\n\\r\\n')\n"
               "assert head.split()[1] == sys.argv[4].encode(), data[:300]\n"
               "if int(sys.argv[4]) in (400, 405, 413):\n"
               "    assert body.count(b'\\n') == 1 and len(body) > 5, body\n",
               {method, path, QString::number(status), header});
    }

    // Three hundred clients at once each get their whole file; silent clients hold no worker, and are
    // dropped after the time-out.
    void manyClientsAndSilentOnes() {
        // The 40 silent connections far outnumber the 4 given here, so the fetches would starve if
        // each held a worker.
        Server server({"-j", "4"});
        // A fetch that throws appends no result, so the count of 300 catches it as well as a wrong
        // body. An empty recv means the service closed the connection; its 15 seconds are counted
        // from the end of the fetches.
        Client(server, "silent = [socket.create_connection(('127.0.0.1', port)) for _ in range(40)]\n"
                       "results = []\n"
                       "def fetch(i):\n"
                       "    r, body = get('/f%d.txt?size=64KB&line=line%d' % (i, i))\n"
                       "    results.append(r.status == 200 and len(body) == int(r.getheader('Content-Length')) "
                       "and body.startswith(b'line%d' % i))\n"
                       "threads = [threading.Thread(target=fetch, args=(i,)) for i in range(300)]\n"
                       "for t in threads: t.start()\n"
                       "for t in threads: t.join()\n"
                       "assert len(results) == 300 and all(results), results.count(False)\n"
                       "start = time.time()\n"
                       "silent[0].settimeout(30)\n"
                       "assert silent[0].recv(1) == b''\n"
                       "assert time.time() - start < 15\n");
    }

    // SIGTERM ends the service within a second.
    void stopsOnSigterm() {
        Server server;
        // One answered request shows the service is fully up before the signal is sent.
        Client(server, "assert get('/a.txt?size=10')[0].status == 200\n");
        QElapsedTimer timer;
        timer.start();
        ::kill(pid_t(server.process().processId()), SIGTERM);
        // Waits longer than the second allowed, so that a slow stop is reported with its time.
        QVERIFY(server.process().waitForFinished(5000));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // 128 + 15, the shell's convention for SIGTERM. The program must exit with this code
        // itself, as QProcess does not add the 128.
        QCOMPARE(server.process().exitCode(), 143);
    }
};

QTEST_GUILESS_MAIN(TestCliServe)
#include "TestCliServe.moc"

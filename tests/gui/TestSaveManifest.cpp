#include "AppForm.h"
#include "Dialogs.h"
#include "Messages.h"
#include "TestSupport.h"
#include "WindowSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace padwright;
using namespace padwright::test;
using padwright::gui::FileDialogRequest;
using padwright::gui::MessageIcon;
using padwright::gui::ShownMessage;
using padwright::gui::TAppForm;

// File > Save Manifest...: the files of the last run with their checksums, checked by sha256sum and
// Python's json and csv.
class TestSaveManifest : public QObject {
    Q_OBJECT

private:
    std::vector<ShownMessage> m_messages;
    std::vector<FileDialogRequest> m_requests;
    QString m_answer; // what the next file dialog answers; empty is Cancel
    std::unique_ptr<TAppForm> m_form;
    QTemporaryDir m_dir;

    void generate(const QString& folder, const QString& names, int size) {
        m_form->Edit8->setText(folder);
        m_form->Memo1->setPlainText(names);
        m_form->SpinEdit1->setValue(size);
        m_messages.clear();
        QVERIFY(GenerateAndWait(*m_form));
    }

    // Saves the last run's manifest as path and waits until it is written.
    void saveManifest(const QString& path) {
        m_answer = path;
        m_form->SaveManifest1->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 60000);
        QTRY_VERIFY(!QApplication::overrideCursor());
    }

    static ProcessResult Sha256Check(const QString& folder, const QString& manifest) {
        return Run("sh", {"-c", "cd \"$0\" && sha256sum --strict -c \"$1\"", folder, manifest});
    }

    // The manifest's "complete" and its files as "path type size sha256" lines, each checksum
    // compared with Python's own of the file.
    static QString ReadJson(const QString& manifest) {
        const ProcessResult r = RunPython(R"(
import hashlib, json, os, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
print(m["complete"])
for f in m["files"]:
    data = open(os.path.join(m["folder"], f["path"]), "rb").read()
    assert f["sha256"] == hashlib.sha256(data).hexdigest(), f
    assert f["size"] == len(data), f
    print(f["path"], f["type"], f["size"])
)",
                                          {manifest});
        return r.exitCode == 0 ? QString::fromUtf8(r.out) : "failed: " + QString::fromUtf8(r.err);
    }

private slots:
    void init() {
        m_messages.clear();
        m_requests.clear();
        m_answer.clear();
        gui::SetFileDialogHandler([this](const FileDialogRequest& r) {
            m_requests.push_back(r);
            return m_answer;
        });
        m_form = ShowMainWindow(m_messages);
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        ResetWindowHooks();
    }

    // Disabled until a run writes a file; then each of the three forms holds the run's files.
    void savesTheLastRun() {
        QVERIFY(!m_form->SaveManifest1->isEnabled());
        QCOMPARE(m_form->SaveManifest1->text(), QStringLiteral("Save Manifest..."));
        const QString folder = m_dir.filePath("run");
        generate(folder, " \n", 10);
        QVERIFY(!m_form->SaveManifest1->isEnabled());

        generate(folder, "a.txt\nsub dir.json\na.txt\nz.zip", 3000);
        QVERIFY(m_form->SaveManifest1->isEnabled());
        saveManifest(folder + "/m.sha256");
        QCOMPARE(m_requests.size(), std::size_t(1));
        QCOMPARE(m_requests[0].kind, FileDialogRequest::Kind::Save);
        QCOMPARE(m_requests[0].filter, QStringLiteral("JSON File (*.json);;CSV File (*.csv);;SHA256 File (*.sha256)"));
        QCOMPARE(m_requests[0].directory, folder + "/");
        const ProcessResult check = Sha256Check(folder, "m.sha256");
        QVERIFY2(check.exitCode == 0, check.out + check.err);
        QCOMPARE(check.out.count(": OK\n"), 4);

        saveManifest(m_dir.filePath("m.json"));
        const QString json = ReadJson(m_dir.filePath("m.json"));
        QVERIFY2(json.startsWith("True\na.txt text 3000\nsub dir.json json "), qPrintable(json));
        QVERIFY2(json.contains("\na (2).txt text 3000\nz.zip zip "), qPrintable(json));
        QCOMPARE(json.count('\n'), 5);

        saveManifest(m_dir.filePath("m.csv"));
        const ProcessResult csv = RunPython("import csv, sys\n"
                                            "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
                                            "print(len(rows), rows[1]['path'], rows[1]['complete'])",
                                            {m_dir.filePath("m.csv")});
        QCOMPARE(csv.out.trimmed(), QByteArray("4 sub dir.json yes"));
        QCOMPARE(m_messages.size(), std::size_t(1)); // the run's "Completed!", and no error since
    }

    // After a failure the finished files are listed, and the manifest says the run is not complete.
    void afterAFailure() {
        const QString folder = m_dir.filePath("failed");
        generate(folder, "ok.txt\n../x.txt\nafter.txt", 100);
        QCOMPARE(m_messages.size(), std::size_t(1));
        QVERIFY(m_form->SaveManifest1->isEnabled());
        saveManifest(folder + "/m.json");
        QCOMPARE(ReadJson(folder + "/m.json"), QStringLiteral("False\nok.txt text 100\n"));
    }

    // Saved at once after a run of large files, the manifest waits for their checksums while the
    // window goes on; a new run meanwhile changes nothing in it.
    void savedWhileTheLastFilesAreHashed() {
        const QString folder = m_dir.filePath("large");
        generate(folder, "1.txt\n2.txt\n3.txt", 64 << 20);
        m_answer = m_dir.filePath("large.sha256");
        m_form->SaveManifest1->trigger();
        if (!QFile::exists(m_answer)) {
            QVERIFY(QApplication::overrideCursor());
            generate(m_dir.filePath("next"), "n.txt", 10); // the window answers meanwhile
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_answer), 60000);
        }
        QTRY_VERIFY(!QApplication::overrideCursor());
        const ProcessResult check = Sha256Check(folder, m_answer);
        QVERIFY2(check.exitCode == 0, check.out + check.err);
        QCOMPARE(check.out.count(": OK\n"), 3);
    }

    // Closed while a manifest waits for the last checksums, the window writes it before it goes.
    void closedWhileTheLastFilesAreHashed() {
        const QString folder = m_dir.filePath("closing");
        generate(folder, "1.txt\n2.txt\n3.txt", 64 << 20);
        m_answer = m_dir.filePath("closing.json");
        m_form->SaveManifest1->trigger();
        const bool waited = !QFile::exists(m_answer);
        m_form->close();
        QVERIFY(QFile::exists(m_answer));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(ReadJson(m_answer).count('\n'), 4);
        if (!waited)
            QSKIP("the checksums were all taken before the manifest was asked for");
    }

    void errorsShowInTheErrorBox() {
        generate(m_dir.filePath("e"), "a.txt", 1);
        for (const QString& path : {m_dir.filePath("no-such-folder/m.json"), m_dir.filePath("m.txt")}) {
            m_messages.clear();
            m_answer = path;
            m_form->SaveManifest1->trigger(); // written at once, or once the file is hashed
            QTRY_COMPARE(m_messages.size(), std::size_t(1));
            QCOMPARE(m_messages[0].caption, QStringLiteral("Padwright"));
            QCOMPARE(m_messages[0].icon, MessageIcon::Error);
            QVERIFY2(m_messages[0].text.contains(QFileInfo(path).fileName()), qPrintable(m_messages[0].text));
            QVERIFY(!QFile::exists(path));
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    // In the dialog a name typed without an extension takes the chosen filter's.
    void extensionFollowsTheFilter() {
        generate(m_dir.filePath("f"), "a.txt", 1);
        m_form->SaveManifest1->trigger(); // cancelled: the request is all this wants
        QCOMPARE(m_requests.size(), std::size_t(1));
        gui::SetFileDialogHandler({});
        QTemporaryDir dir;
        FileDialogRequest request = m_requests[0];
        request.directory = dir.path();
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* combo = dialog ? dialog->findChild<QComboBox*>("fileTypeCombo") : nullptr;
            auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (!combo || !name)
                return;
            poll.stop();
            QTest::keyClick(combo, Qt::Key_Down); // the user picks the second filter
            name->setText("checks");
            QMetaObject::invokeMethod(dialog, "accept");
        });
        poll.start(50);
        QCOMPARE(gui::AskForFile(m_form.get(), request), dir.filePath("checks.csv"));
    }
};

QTEST_MAIN(TestSaveManifest)
#include "TestSaveManifest.moc"

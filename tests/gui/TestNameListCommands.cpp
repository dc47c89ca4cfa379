/*
 * Triggers the list commands of the main window and checks the text of Memo1, the files on disk,
 * the file dialog requests and the messages. init installs a handler that stands in for the file
 * dialogs, records each request and answers with m_answer, then shows a fresh window. A test sets
 * m_answer, triggers an action and compares the results. Only fileDialogFilters takes the handler
 * away, to read the real dialogs from a timer.
 */
#include "AppForm.h"
#include "Dialogs.h"
#include "FormFormula.h"
#include "Messages.h"
#include "NameListEdit.h"
#include "TestSupport.h"
#include "WindowSupport.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace padwright;
using namespace padwright::test;
using padwright::gui::FileDialogRequest;
using padwright::gui::MessageIcon;
using padwright::gui::ShownMessage;
using padwright::gui::TAppForm;
using padwright::gui::TFormFormula;

// The File menu's list commands and the Insert menu's formula windows, on the main window.
class TestNameListCommands : public QObject {
    Q_OBJECT

private:
    std::vector<ShownMessage> m_messages;
    // Grows with each dialog request during a test, cancelled ones included, and is emptied by
    // init.
    std::vector<FileDialogRequest> m_requests;
    QString m_answer; // what the next file dialog answers; empty is Cancel
    std::unique_ptr<TAppForm> m_form;
    // Lives as long as the test object, so files stay from one test to the next. The name
    // missing.txt must therefore not be written by any test.
    QTemporaryDir m_dir;

    QString listText() const { return m_form->Memo1->toPlainText(); }

private slots:
    void init() {
        m_messages.clear();
        m_requests.clear();
        m_answer.clear();
        // m_answer is read when the dialog is asked for, not when the handler is installed, so a
        // test can change it between two commands.
        gui::SetFileDialogHandler([this](const FileDialogRequest& r) {
            m_requests.push_back(r);
            return m_answer;
        });
        m_form = ShowMainWindow(m_messages);
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() {
        // The window is destroyed first, while the handlers are still in place for anything it
        // does on closing.
        m_form.reset();
        ResetWindowHooks();
    }

    // Each use opens another window without blocking the main one; each appends to the same list.
    void formulaWindows() {
        m_form->Formula1->trigger();
        m_form->Formula1->trigger();
        QList<TFormFormula*> forms = m_form->findChildren<TFormFormula*>();
        QCOMPARE(forms.size(), 2);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(forms[0]->isVisible() && forms[1]->isVisible());
        QCOMPARE(forms[0]->Edit1->text(), QString("test$.txt"));
        forms[1]->Edit1->setText("a##.txt");
        QTest::mouseClick(forms[0]->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(forms[1]->BitBtn1, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The two forms were children of the main window; once the deferred deletes have run, none
        // may be left there.
        QVERIFY(m_form->findChildren<TFormFormula*>().isEmpty());
        const QStringList lines = listText().split('\n');
        // The window starts with five names, then come 1000 from test$.txt and 10 from a##.txt.
        // The first window's last name is at index 5 + 999 = 1004.
        QCOMPARE(lines.size(), 5 + 1000 + 10);
        QCOMPARE(lines.mid(4, 3), (QStringList{"Test5.txt", "test0.txt", "test1.txt"}));
        QCOMPARE(lines.mid(1004, 2), (QStringList{"test999.txt", "a00.txt"}));
        QCOMPARE(lines.last(), QString("a99.txt"));
    }

    // "Clear", then "Generate": nothing is written and no completion message appears.
    void clearThenGenerate() {
        m_form->New1->trigger();
        QCOMPARE(listText(), QString());
        QTemporaryDir out;
        m_form->Edit8->setText(out.path());
        QVERIFY(GenerateAndWait(*m_form));
        QVERIFY(FileNames(out.path()).isEmpty());
        QVERIFY(m_messages.empty());
    }

    void openReplacesTheList() {
        const QString path = m_dir.filePath("names-1252.txt");
        // The byte E9 followed by a full stop is not valid UTF-8, so the file is read as
        // Windows-1252 and gives é. The lone CR at the end counts as a line break, while the blank
        // line and the leading spaces are kept.
        WriteAll(path, "caf\xE9.txt\n\n  b.pdf\r");
        m_answer = path;
        m_form->Open1->trigger();
        QCOMPARE(m_requests.size(), std::size_t(1));
        QCOMPARE(m_requests[0].kind, FileDialogRequest::Kind::Open);
        QCOMPARE(m_requests[0].filter, QString("Any File (*.*)"));
        QCOMPARE(m_requests[0].defaultSuffix, QString());
        QCOMPARE(m_requests[0].title, QString());
        QCOMPARE(m_requests[0].directory, QString());
        QCOMPARE(listText(), QString("café.txt\n\n  b.pdf\n"));
        QVERIFY(m_messages.empty());
        // Cancel changes nothing.
        m_answer.clear();
        m_form->Open1->trigger();
        QCOMPARE(listText(), QString("café.txt\n\n  b.pdf\n"));
        // The old list comes back with one undo.
        m_form->Memo1->undo();
        QCOMPARE(listText(), QString("Test1.txt\nTest2.txt\nTest3.txt\nTest4.txt\nTest5.txt"));
    }

    void openFailureKeepsTheList_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: the file does not exist
        QTest::newRow("missing file") << "missing.txt" << QByteArray();
        // The mark settles the encoding as UTF-8. FF can never occur in UTF-8, so loading must
        // fail here instead of falling back to Windows-1252 as in openReplacesTheList.
        QTest::newRow("UTF-8 mark before bytes that are not UTF-8") << "bad.txt" << QByteArray("\xEF\xBB\xBFx\xFFy");
    }
    void openFailureKeepsTheList() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        m_answer = m_dir.filePath(name);
        if (!bytes.isEmpty())
            WriteAll(m_answer, bytes);
        const QString before = listText();
        m_form->Open1->trigger();
        QCOMPARE(listText(), before);
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].caption, QString("Padwright"));
        QCOMPARE(m_messages[0].icon, MessageIcon::Error);
        QVERIFY2(m_messages[0].text.contains(name), qPrintable(m_messages[0].text));
        QVERIFY(m_messages[0].text.endsWith('.'));
    }

    void saveAsThenOpen() {
        // The no-break space must reach the file unchanged; QTextDocument::toPlainText would turn
        // it into an ordinary space. The character 4E2D lies outside Windows-1252.
        m_form->Memo1->setPlainText("Ünï.txt\n\n  spaced.pdf\n\u4E2D.zip\tno\u00A0break");
        QTemporaryDir dir;
        m_answer = dir.filePath("saved.txt");
        // The new content takes 44 bytes, so leftovers of these 100 would show if the file were
        // not cut.
        WriteAll(m_answer, QByteArray(100, 'x')); // replaced, not appended to
        m_form->SaveAs1->trigger();
        QCOMPARE(m_requests.size(), std::size_t(1));
        QCOMPARE(m_requests[0].kind, FileDialogRequest::Kind::Save);
        QCOMPARE(m_requests[0].filter, QString("TXT File (*.txt);;Any File (*.*)"));
        QCOMPARE(m_requests[0].defaultSuffix, QString("txt"));
        QVERIFY(m_requests[0].confirmOverwrite);
        QCOMPARE(m_requests[0].title, QString());
        QVERIFY(m_messages.empty());
        // UTF-8, no mark, lines separated by CR LF, no break added after the last line.
        QCOMPARE(ReadAll(m_answer), QString("Ünï.txt\r\n\r\n  spaced.pdf\r\n\u4E2D.zip\tno\u00A0break").toUtf8());

        const QString saved = listText();
        m_form->New1->trigger();
        // m_answer still names the saved file, so this reads back what was just written.
        m_form->Open1->trigger();
        QCOMPARE(listText(), saved);

        // Cancel writes nothing.
        m_answer.clear();
        m_form->SaveAs1->trigger();
        // Save, Open and the cancelled Save each asked once.
        QCOMPARE(m_requests.size(), std::size_t(3));
        QCOMPARE(FileNames(dir.path()), QStringList{"saved.txt"});
    }

    // The real dialogs: "*.*" shows every file, names without a dot too, while the caption stays.
    void fileDialogFilters_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("open") << false << QStringList{"Any File (*.*)"} << QStringList{"names.txt", "README"};
        QTest::newRow("save") << true << QStringList{"TXT File (*.txt)", "Any File (*.*)"} << QStringList{"names.txt"};
    }
    void fileDialogFilters() {
        QFETCH(bool, save);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, shown);
        // Without the handler, AskForFile opens a real dialog.
        gui::SetFileDialogHandler({});
        QTemporaryDir dir;
        WriteAll(dir.filePath("README"), "a");
        WriteAll(dir.filePath("names.txt"), "a");
        FileDialogRequest request = save ? gui::SaveListRequest() : gui::OpenListRequest();
        request.directory = dir.path();
        QStringList seenCaptions, seenFiles;
        QString suffix;
        bool confirms = false;
        QTimer poll;
        int ticks = 0;
        // AskForFile does not return while its dialog is open, so the timer inspects the dialog
        // from within that dialog's event loop.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // listView, like fileTypeCombo below, is an object name inside Qt's own file dialog.
            // The rows under the root index are the names left after filtering.
            auto* view = dialog->findChild<QListView*>("listView");
            QStringList files;
            for (int i = 0; view && i < view->model()->rowCount(view->rootIndex()); ++i)
                files << view->model()->index(i, 0, view->rootIndex()).data().toString();
            // With too few rows the dialog gets 99 more looks, 50 ms apart, or about five seconds.
            // At the hundredth the rows are taken as they are, so a missing file fails the
            // comparison instead of hanging the test.
            if (files.size() < shown.size() && ++ticks < 100)
                return; // the folder is still being read
            // Ignoring case puts names.txt before README, the order used in the data rows.
            files.sort(Qt::CaseInsensitive);
            seenFiles = files;
            if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo"))
                for (int i = 0; i < combo->count(); ++i)
                    seenCaptions << combo->itemText(i);
            suffix = dialog->defaultSuffix();
            confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            // Rejecting the dialog ends the wait and makes AskForFile return an empty string.
            dialog->reject();
        });
        poll.start(50);
        QCOMPARE(gui::AskForFile(m_form.get(), request), QString());
        QCOMPARE(seenCaptions, captions);
        QCOMPARE(seenFiles, shown);
        QCOMPARE(suffix, save ? QString("txt") : QString());
        if (save)
            QVERIFY(confirms);
    }

    void saveAsFailure() {
        const QString before = listText();
        // The parent folder does not exist, so the file cannot be created.
        m_answer = m_dir.filePath("no-such-folder/list.txt");
        m_form->SaveAs1->trigger();
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].caption, QString("Padwright"));
        QCOMPARE(m_messages[0].icon, MessageIcon::Error);
        QVERIFY2(m_messages[0].text.contains("list.txt"), qPrintable(m_messages[0].text));
        QCOMPARE(listText(), before);
    }
};

QTEST_MAIN(TestNameListCommands)
#include "TestNameListCommands.moc"

/*
 * Drives the main window as a user would, setting fields and clicking buttons, then checks the
 * files on disk, the messages and the state of the window. Before each test a new window is shown
 * whose messages are collected in a shared list, and afterwards it is destroyed and the hooks are
 * reset. Most runs go through one helper that fills in the folder and the names and waits for the
 * end; tests that look at a run in progress click the button themselves and wait for its finished
 * signal. The option dialogs are opened from their menu actions and judged both by the settings
 * they leave and by the bytes of the next run.
 */
#include "AppForm.h"
#include "AppIdentity.h"
#include "BuildInfo.h"
#include "Dialogs.h"
#include "FormDamage.h"
#include "FormMoreTypes.h"
#include "FormRandomText.h"
#include "Messages.h"
#include "SmallDisk.h"
#include "TestConfig.h"
#include "TestSupport.h"
#include "WindowSupport.h"
#include "content/ContentWriter.h"
#include "formats/FormatTable.h"
#include "platform/File.h"
#include "run/DosyaKaydet.h"
#include "run/GenerationRun.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace padwright;
using namespace padwright::test;
using padwright::gui::MessageIcon;
using padwright::gui::ShownMessage;
using padwright::gui::TAppForm;

// Qt Test calls the private slots as tests, with init() and cleanup() around each test and each
// data row. One object serves them all, so its fields outlive a single test.
class TestAppForm : public QObject {
    Q_OBJECT

private:
    // Filled through the reference handed to ShowMainWindow(). generate() clears it, so the counts
    // checked after a run cover that run alone; tests that click a button directly clear it
    // themselves where they count.
    std::vector<ShownMessage> m_messages;
    std::unique_ptr<TAppForm> m_form;
    // Lives as long as the test object, so files of earlier tests and data rows are still there.
    // Tests write into named subfolders to keep their listings apart.
    QTemporaryDir m_dir;

    // Runs one generation to its end with the window's current options. A failing QVERIFY in here
    // returns from this helper only: the test is marked as failed, but its caller goes on with the
    // next line.
    void generate(const QString& folder, const QString& names) {
        m_form->Edit8->setText(folder);
        m_form->Memo1->setPlainText(names);
        m_messages.clear();
        QVERIFY(GenerateAndWait(*m_form));
    }

private slots:
    void init() {
        m_form = ShowMainWindow(m_messages);
        // Later checks on visibility, positions and key presses need a window that is really on
        // the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void cleanup() {
        // The window goes first, while the hooks are still in place, so that nothing it does on
        // closing runs without them.
        m_form.reset();
        ResetWindowHooks();
    }

    void defaults() {
        QCOMPARE(m_form->objectName(), QStringLiteral("AppForm"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("QUARLEX - Padwright"));
        QCOMPARE(Identity().AppVersion, std::string("2.0"));
        QCOMPARE(m_form->Memo1->toPlainText(), QStringLiteral("Test1.txt\nTest2.txt\nTest3.txt\nTest4.txt\nTest5.txt"));
        QCOMPARE(m_form->SpinEdit1->value(), 0);
        // The largest value of a 32-bit int, which is the type QSpinBox works with. Tests that
        // need a long run use it as the length.
        QCOMPARE(m_form->SpinEdit1->maximum(), 2147483647);
        QVERIFY(m_form->RadioButtonChar->isChecked());
        QCOMPARE(m_form->Edit1->text(), QStringLiteral("A"));
        QCOMPARE(m_form->Edit1->maxLength(), 1);
        // Char mode is the one chosen at the start, so the box for the Lines mode is off;
        // linesModeFromTheWindow() checks the reverse.
        QVERIFY(!m_form->Edit2->isEnabled());
        QCOMPARE(m_form->Edit8->text(), QString::fromStdString(Identity().LastFolder));
        for (QCheckBox* box : m_form->Panel5->findChildren<QCheckBox*>())
            QVERIFY(box->isChecked());
        QVERIFY(m_form->UpdateNotifications1->isChecked());
        QVERIFY(!m_form->UpdateNotifications1->isEnabled());
        QCOMPARE(m_form->Help2->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(m_form->BitBtn1->text(), QStringLiteral("Generate"));
    }

    void generateWithDefaultsAndADuplicate() {
        const QString folder = m_dir.filePath("run1");
        m_form->SpinEdit1->setValue(10);
        // The line of spaces is dropped, the second Test1.txt gets a number instead of overwriting
        // the first, and the leading spaces of the last name are kept.
        generate(folder, "Test1.txt\nTest2.txt\n   \nTest1.txt\n  lead.txt");
        QCOMPARE(FileNames(folder), (QStringList{"  lead.txt", "Test1 (2).txt", "Test1.txt", "Test2.txt"}));
        QCOMPARE(ReadAll(folder + "/Test1 (2).txt"), QByteArray(10, 'A'));
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].caption, QStringLiteral("Success"));
        QCOMPARE(m_messages[0].icon, MessageIcon::Information);
        // The folder was typed without a closing slash; the message shows it with one. The line
        // breaks of the message are bare carriage returns.
        QCOMPARE(m_messages[0].text, "Completed!\r\rFiles saved to: " + folder + "/");
        // The caption is "Generate" in a new window and "GENERATE" once a run has ended. Other
        // tests use this difference to tell whether a run was started at all.
        QCOMPARE(m_form->BitBtn1->text(), QStringLiteral("GENERATE"));
        QVERIFY(m_form->BitBtn1->isEnabled());
        QVERIFY(m_form->StatusPanel->text().contains(QRegularExpression("^Elapsed Time: \\d+\\.\\d{3} seconds$")));
        QVERIFY(!QApplication::overrideCursor());
    }

    void linesModeFromTheWindow() {
        const QString folder = m_dir.filePath("lines");
        m_form->RadioButtonLines->click();
        QVERIFY(m_form->Edit2->isEnabled());
        QVERIFY(!m_form->Edit1->isEnabled());
        m_form->SpinEdit1->setValue(20);
        generate(folder, "l.txt");
        // A line is never cut: 12 characters and the line break make 14 bytes, so the 20th byte
        // falls into the second line, which is written whole. The result has 26 bytes and no break
        // at its end.
        QCOMPARE(ReadAll(folder + "/l.txt"), QByteArray("Hello World!\r\nHello World!"));
    }

    void emptyListWritesNothing() {
        const QString folder = m_dir.filePath("empty");
        generate(folder, " \n\t\n");
        // No name is left, so there is neither a success message nor a warning. The run still
        // passes through its usual end, as the elapsed time and the "GENERATE" caption show.
        QVERIFY(m_messages.empty());
        QVERIFY(FileNames(folder).isEmpty());
        QVERIFY(m_form->StatusPanel->text().startsWith("Elapsed Time: 0"));
        QCOMPARE(m_form->BitBtn1->text(), QStringLiteral("GENERATE"));
    }

    // A locale with digits of its own shows the length in them; the run takes the number.
    void lengthUnderALocaleWithItsOwnDigits() {
        // A default-constructed QLocale is the current default, so this keeps the one to go back
        // to.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        // The default locale belongs to the whole process. The guard puts it back even when a
        // failing check returns early, or the tests after this one would run in Arabic.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        m_form = ShowMainWindow(m_messages); // its spin box speaks the locale
        m_form->Button1->click();
        // Proves that the locale took effect. If the box showed "1024" in ASCII digits, the file
        // check below would pass without testing anything.
        QVERIFY2(!m_form->SpinEdit1->text().contains(QStringLiteral("1024")), qPrintable(m_form->SpinEdit1->text()));
        const QString folder = m_dir.filePath("digits");
        generate(folder, "a.txt");
        QCOMPARE(ReadAll(folder + "/a.txt"), QByteArray(1024, 'A'));
    }

    // The boxes take text of any length a user can type or paste: no line edit's default cut.
    void longLines() {
        // The last character differs from the others, so a line cut short at its end cannot pass
        // for the whole one.
        const QString line = QString(40000, QLatin1Char('x')) + QLatin1Char('y');
        m_form->Edit8->setText(QString(40000, QLatin1Char('f')));
        // QLineEdit holds 32767 characters unless told otherwise, and setText() would cut at that
        // limit without a word.
        QCOMPARE(m_form->Edit8->text().size(), 40000);
        m_form->RadioButtonLines->click();
        m_form->Edit2->setText(line);
        // Exactly two lines of 40001 characters, each with its two-byte break: 80006 bytes. The
        // length is used up right after the second break, so here the file does end with one.
        m_form->SpinEdit1->setValue(2 * (40001 + 2));
        const QString folder = m_dir.filePath("long");
        generate(folder, "l.txt");
        QCOMPARE(ReadAll(folder + "/l.txt"), (line + "\r\n" + line + "\r\n").toLatin1());
    }

    // Qt Test calls a _data function once, before init() runs for the first row, so it must not
    // touch m_form. m_dir exists already and can be used.
    void folderProblems_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("textStart");
        QTest::addColumn<int>("icon");
        // A plain file in the place of a parent folder: "afile/sub" can never be created, whatever
        // the rights of the user.
        WriteAll(m_dir.filePath("afile"), "x");
        QTest::newRow("empty box") << ""
                                   << "WARNING" << QString() << int(MessageIcon::Warning);
        QTest::newRow("through a file") << m_dir.filePath("afile/sub") << "WARNING" << QString()
                                        << int(MessageIcon::Warning);
    }
    void folderProblems() {
        QFETCH(QString, folder);
        QFETCH(QString, caption);
        QFETCH(QString, textStart);
        QFETCH(int, icon);
        generate(folder, "x.txt");
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].caption, caption);
        QCOMPARE(int(m_messages[0].icon), icon);
        if (!textStart.isEmpty())
            QCOMPARE(m_messages[0].text, textStart);
        // An empty box is shown as "/" alone, so the first row expects a message that ends in
        // "\r\r/" and no file "/x.txt".
        const QString shownFolder = (folder.isEmpty() ? QString() : folder) + "/";
        QVERIFY2(m_messages[0].text.endsWith("\r\r" + shownFolder), qPrintable(m_messages[0].text));
        QCOMPARE(m_form->BitBtn1->text(), QStringLiteral("Generate")); // never entered the busy state
        QVERIFY(!QFileInfo::exists(shownFolder + "x.txt"));
    }

    void failureStopsTheRun_data() {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("reason");
        // ok.txt has just been written as a file, so the second name needs a folder where that
        // file lies.
        QTest::newRow("a file where a folder should be") << "ok.txt\nok.txt/x.txt\nafter.txt"
                                                         << "Not a directory";
        QTest::newRow("leads out of the folder") << "ok.txt\n../x.txt\nafter.txt"
                                                 << "/../x.txt\". The name leads out of the folder";
        // 304 characters with the extension, above the 255 bytes that common Linux file systems
        // allow for one name.
        QTest::newRow("name too long") << "ok.txt\n" + QString(300, 'n') + ".txt\nafter.txt"
                                       << "File name too long";
    }
    void failureStopsTheRun() {
        QFETCH(QString, names);
        QFETCH(QString, reason);
        // Each row gets a folder of its own, such as "fail-name-too-long", since m_dir is shared
        // and the listing below must hold this row's files only.
        const QString folder = m_dir.filePath(QString("fail-") + QTest::currentDataTag()).replace(' ', '-');
        // A marker: a failed run must leave the status as it was, not replace it with an elapsed
        // time.
        m_form->StatusPanel->setText("before");
        generate(folder, names);
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].caption, QStringLiteral("Padwright"));
        QCOMPARE(m_messages[0].icon, MessageIcon::Error);
        QVERIFY2(m_messages[0].text.contains(folder) && m_messages[0].text.contains(reason),
                 qPrintable(m_messages[0].text));
        QVERIFY(m_messages[0].text.endsWith('.'));
        // The file before the failure is kept, and after.txt, which could have been written, is
        // not there because the run stopped.
        QCOMPARE(FileNames(folder), QStringList{"ok.txt"});
        QCOMPARE(m_form->StatusPanel->text(), QStringLiteral("before"));
        QCOMPARE(m_form->BitBtn1->text(), QStringLiteral("GENERATE"));
        QVERIFY(m_form->BitBtn1->isEnabled());
        // The busy cursor is set for the whole application, so one left behind by a failed run
        // would stay over all windows.
        QVERIFY(!QApplication::overrideCursor());
    }

    // The window answers while large files are written, shows how far the whole batch is and which
    // files are being written, and Esc stops it: the cut files are removed and no completion message
    // appears.
    void escapeStopsALargeRun() {
        const QString folder = m_dir.filePath("stopped");
        // 2 GiB less one byte for each of the three files, shown as 2.0 GiB and together as 6.0
        // GiB. The run must still be busy when Esc is pressed.
        m_form->SpinEdit1->setValue(2147483647);
        m_form->Edit8->setText(folder);
        m_form->Memo1->setPlainText("big.txt\nafter.txt\nlast.txt");
        int ticks = 0;
        QTimer ticker;
        // The ticks are counted on the GUI thread, so they go on only if its event loop is not
        // blocked by the writing.
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(5);
        m_messages.clear();
        // Set up before the click, so that the signal cannot come before anyone listens.
        QSignalSpy finished(m_form.get(), &TAppForm::generationFinished);
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QVERIFY(m_form->isGenerating());
        QCOMPARE(m_form->BitBtn1->text(), QStringLiteral("GENERATING..."));
        QVERIFY(!m_form->BitBtn1->isEnabled());
        QVERIFY(m_form->Memo1->isReadOnly() && m_form->Edit8->isReadOnly());
        QVERIFY(!m_form->Panel3->isEnabled() && !m_form->Panel4->isEnabled() && !m_form->Panel5->isEnabled());
        // As many files at once as the machine writes, up to all three.
        const unsigned jobs = std::min(3u, GenerationRun::defaultJobs());
        // The status has two forms. With one job it shows the progress of the single file; with
        // more it shows that of the batch and the names in flight. For two jobs the pattern asks
        // for "0 of 3 done, 2 being written", the progress of 6.0 GiB, and big.txt and after.txt
        // at the end.
        const QRegularExpression inFlight(
            jobs == 1 ? QStringLiteral("^big\\.txt: \\d+ % \\(.* of 2\\.0 GiB\\), file 1 of 3$")
                      : QStringLiteral("^0 of 3 done, %1 being written: \\d+ % \\(.* of 6\\.0 GiB\\); big\\.txt, "
                                       "after\\.txt%2$")
                            .arg(jobs)
                            .arg(jobs == 3 ? ", last\\.txt" : ""));
        QTRY_VERIFY2_WITH_TIMEOUT(inFlight.match(m_form->StatusPanel->text()).hasMatch(),
                                  qPrintable(m_form->StatusPanel->text()), 30000);
        const int ticksBefore = ticks;
        QTRY_VERIFY(ticks > ticksBefore + 2); // the event loop goes on while the files are written
        QVERIFY(m_form->isGenerating());
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
        QVERIFY(finished.wait(60000));
        // No file had been finished, so the folder must be empty: each file that was begun has
        // been removed.
        QVERIFY2(FileNames(folder).isEmpty(), qPrintable(FileNames(folder).join(", ")));
        // Only the start is compared, because how many further names follow big.txt depends on the
        // number of jobs.
        QVERIFY2(m_form->StatusPanel->text().startsWith(
                     "Stopped: 0 of 3 files written; kept: none; cut short and removed: big.txt"),
                 qPrintable(m_form->StatusPanel->text()));
        QVERIFY(m_messages.empty());
        QCOMPARE(m_form->BitBtn1->text(), QStringLiteral("GENERATE"));
        // The controls locked at the start of the run must all be usable again, or the user could
        // not begin another one.
        QVERIFY(m_form->BitBtn1->isEnabled() && !m_form->Memo1->isReadOnly() && m_form->Panel4->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A document made from its text says so while it is made, as its progress starts again from 0.
    // (An .rtf writes every character of it; a .docx of one repeated character is done too soon.)
    void progressOfAConversion() {
        m_form->SpinEdit1->setValue(2147483647);
        m_form->Edit8->setText(m_dir.filePath("doc"));
        m_form->Memo1->setPlainText("big.rtf");
        QSignalSpy finished(m_form.get(), &TAppForm::generationFinished);
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        // The text is written first, and the status names the conversion only after that, so this
        // waits through the first pass.
        QTRY_VERIFY2_WITH_TIMEOUT(m_form->StatusPanel->text().startsWith("big.rtf (converting): "),
                                  qPrintable(m_form->StatusPanel->text()), 30000);
        QVERIFY(m_form->StatusPanel->text().endsWith(" of 2.0 GiB), file 1 of 1"));
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
        // The run may already have ended between the status check and the key press. wait() sees
        // only signals that arrive after it is called, so the recorded ones are looked at first.
        QVERIFY(!finished.isEmpty() || finished.wait(60000));
    }

    // Neither the progress of files with long names nor the stop message naming them widens the
    // window: the status is cut short, and its tooltip holds the whole text.
    void aLongStatusKeepsTheWindowsWidth() {
        // Taken before a status is shown, as the size that both the progress and the stop message
        // must leave unchanged.
        const QSize size = m_form->size();
        const QString name = QString(120, 'n');
        m_form->SpinEdit1->setValue(2147483647);
        m_form->Edit8->setText(m_dir.filePath("long"));
        m_form->Memo1->setPlainText(name + "1.txt\n" + name + "2.txt\n" + name + "3.txt");
        QSignalSpy finished(m_form.get(), &TAppForm::generationFinished);
        QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_form->StatusPanel->text().contains(name), 30000);
        // A layout change is posted as an event. Without handling it first, the size would be
        // compared before the window had a chance to grow.
        QCoreApplication::processEvents();
        QCOMPARE(m_form->size(), size);
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
        QVERIFY(finished.wait(60000));
        QCoreApplication::processEvents();
        const QString text = m_form->StatusPanel->text();
        QVERIFY2(text.startsWith("Stopped: ") && text.contains(name), qPrintable(text));
        QCOMPARE(m_form->size(), size);
        // An unchanged size is not enough: a larger minimum could still widen the window at the
        // next layout or keep the user from making it narrow again.
        QVERIFY(m_form->minimumSizeHint().width() <= size.width());
        const QString shown = m_form->StatusPanel->shownText();
        // The shown text ends in the ellipsis U+2026. With that one character taken off, the rest
        // must be the beginning of the full text.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1)), qPrintable(shown));
        QCOMPARE(m_form->StatusPanel->toolTip(), text);
        // A short text is shown whole, without a tooltip.
        m_form->StatusPanel->setText("Elapsed Time: 1.000 seconds");
        QCOMPARE(m_form->StatusPanel->shownText(), m_form->StatusPanel->text());
        QVERIFY(m_form->StatusPanel->toolTip().isEmpty());
    }

    // Tab and Shift+Tab leave the name list for the next or the previous control, as everywhere in
    // the window; the list keeps its text.
    void tabLeavesTheNameList_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
    }
    void tabLeavesTheNameList() {
        QFETCH(int, key);
        m_form->activateWindow();
        // A widget gets the keyboard focus only in an active window, so hasFocus() below would
        // stay false without this wait.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_form->Memo1->setFocus();
        QTRY_VERIFY(m_form->Memo1->hasFocus());
        const QString before = m_form->Memo1->toPlainText();
        // Shift+Tab arrives from a keyboard as Key_Backtab with Shift held, so the modifier goes
        // with that key.
        QTest::keyClick(m_form->Memo1, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(m_form->Memo1->toPlainText(), before);
        QVERIFY(!m_form->Memo1->hasFocus());
        // The focus must land on another control of this window. Losing it altogether would also
        // make the check above pass.
        QVERIFY(QApplication::focusWidget() && m_form->isAncestorOf(QApplication::focusWidget()));
    }

    // A full disk: the error names the file, the files before it stay.
    void diskFull() {
        const QString folder = m_dir.filePath("full");
        m_form->SpinEdit1->setValue(150000);
        {
            // One file of 150000 bytes fits into 200000, two need 300000, so the run has to fail.
            // The inner scope ends the failing writes before the results are checked.
            const FailingWrites full(200000);
            generate(folder, "one.txt\ntwo.txt\nthree.txt");
        }
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].icon, MessageIcon::Error);
        // Two files are written at once: either may be the one that finds the disk full.
        QVERIFY2(
            (m_messages[0].text.contains(folder + "/two.txt") || m_messages[0].text.contains(folder + "/one.txt")) &&
                m_messages[0].text.contains("No space left on device"),
            qPrintable(m_messages[0].text));
    }

    // A folder on a read-only file system cannot be written to.
    void readOnlyFolder() {
        const QString mnt = m_dir.filePath("ro");
        const SmallDisk disk(mnt, "64k", SmallDisk::ReadOnly);
        // Mounting may not be possible where the tests run; the test is then skipped with the
        // reason rather than failed.
        if (!disk.mounted())
            QSKIP(disk.skipReason());
        generate(mnt, "x.txt");
        QCOMPARE(m_messages.size(), std::size_t(1));
        // This folder exists but refuses the write, and it gets the caption "Warning". A folder
        // that cannot be made, as in folderProblems(), gets "WARNING".
        QCOMPARE(m_messages[0].caption, QStringLiteral("Warning"));
        QCOMPARE(m_messages[0].text, "Cannot write to directory!\r\r" + mnt + "/");
    }

    void optionsKeepTheRowOrder() {
        // Gives the position within the window, so that widgets with different parents can be
        // compared.
        auto top = [](QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); };
        m_form->FileSize1->trigger();
        m_form->FileContents1->trigger();
        QVERIFY(!m_form->Panel3->isVisible() && !m_form->Panel4->isVisible());
        // The layout moves the rows only when its posted events are handled; the positions read
        // before that would be the old ones.
        QApplication::processEvents();
        // With both rows hidden, Panel5 must close up to Panel2 and leave no gap.
        QCOMPARE(top(m_form->Panel5), top(m_form->Panel2) + m_form->Panel2->height());
        const int memoTopHidden = top(m_form->Memo1);
        m_form->FileContents1->trigger();
        QApplication::processEvents();
        QVERIFY(m_form->Panel4->isVisible());
        QCOMPARE(top(m_form->Panel4), top(m_form->Panel2) + m_form->Panel2->height());
        QCOMPARE(top(m_form->Panel5), top(m_form->Panel4) + m_form->Panel4->height());
        QVERIFY(top(m_form->Memo1) > memoTopHidden);
        // The rows come back in the opposite order to the one on screen: Panel4 first, then
        // Panel3. Panel3 must still go above Panel4, so the place of a row does not depend on when
        // it was shown.
        m_form->FileSize1->trigger();
        QApplication::processEvents();
        QCOMPARE(top(m_form->Panel3), top(m_form->Panel2) + m_form->Panel2->height());
        QCOMPARE(top(m_form->Panel4), top(m_form->Panel3) + m_form->Panel3->height());
        // Hidden rows still count: the conversions stay on.
        m_form->ConvertFiletype1->trigger();
        QVERIFY(!m_form->Panel5->isVisible());
        QVERIFY(m_form->currentSettings().convert[*FindFormat(".pdf")]);
    }

    // Exact File Size, off at every start, makes the length the finished file's size.
    void exactFileSize() {
        QVERIFY(m_form->ExactFileSize1->isCheckable() && !m_form->ExactFileSize1->isChecked());
        m_form->SpinEdit1->setValue(300);
        const QString folder = m_dir.filePath("exact");
        generate(folder, "off.json");
        QVERIFY(QFileInfo(folder + "/off.json").size() > 300); // the text alone is 300 bytes
        m_form->ExactFileSize1->trigger();
        // Both types wrap the text in a structure of their own, so the text has to shrink to make
        // room for it.
        generate(folder, "on.json\non.zip");
        for (const char* name : {"on.json", "on.zip"})
            QCOMPARE(QFileInfo(folder + "/" + name).size(), 300);
        // A right size could also come from cutting or padding a file, so both are opened by an
        // independent reader. "utf-8-sig" accepts a byte order mark if there is one, and testzip()
        // returns None when every member matches its checksum.
        const ProcessResult read =
            RunPython("import json,sys,zipfile; json.load(open(sys.argv[1], encoding='utf-8-sig'));"
                      "assert zipfile.ZipFile(sys.argv[2]).testzip() is None",
                      {folder + "/on.json", folder + "/on.zip"});
        QVERIFY2(read.exitCode == 0, read.err.constData());
    }

    // Options > More File Types...: a box for each type of the table without one in the window,
    // under its family, none ticked in a new window; a name of such a type converts only once its
    // box is ticked and OK taken, and Cancel keeps the ticks as they were.
    void moreFileTypesDialog() {
        QCOMPARE(m_form->MoreFileTypes1->text(), QStringLiteral("More File Types..."));
        auto openDialog = [this] {
            // A closed dialog is deleted through a posted event. Unless that is handled first,
            // findChild() could return the old dialog instead of the new one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the dialog closed before
            m_form->MoreFileTypes1->trigger();
            auto* dialog = m_form->findChild<gui::TFormMoreTypes*>();
            return dialog && dialog->isVisible() && dialog->isModal() ? dialog : nullptr;
        };
        // A QPointer turns null when its dialog is deleted, which lets the test check below that
        // closing it really frees it.
        QPointer<gui::TFormMoreTypes> dialog = openDialog();
        QVERIFY(dialog);
        std::vector<const FileFormat*> unboxed;
        // A negative `box` marks a type without a check box in the main window. The dialog must
        // offer exactly these, in the order of the table.
        for (const FileFormat* format : FileFormats())
            if (format->box < 0)
                unboxed.push_back(format);
        QCOMPARE(dialog->Boxes.size(), unboxed.size());
        for (std::size_t i = 0; i < unboxed.size(); ++i) {
            const auto& [format, box] = dialog->Boxes[i];
            QCOMPARE(format, unboxed[i]);
            QVERIFY(!box->isChecked());
            QVERIFY2(box->text().startsWith(QString::fromLatin1(format->name.data(), qsizetype(format->name.size())) +
                                            " (" + QString::fromLatin1(format->extension().data())),
                     qPrintable(box->text()));
            auto* group = qobject_cast<QGroupBox*>(box->parentWidget());
            QVERIFY(group);
            // Every box of a group is of one family.
            for (const auto& [other, otherBox] : dialog->Boxes)
                QCOMPARE(otherBox->parentWidget() == group, other->family == format->family);
        }
        // Captures `dialog` by reference, so after reopening it searches the boxes of the new
        // dialog.
        const auto boxOf = [&](const char* extension) {
            for (const auto& [format, box] : dialog->Boxes)
                if (format == FindFormat(extension))
                    return box;
            // Both returns of the lambda must deduce the same type, and a bare nullptr would not
            // be a QCheckBox pointer.
            return static_cast<QCheckBox*>(nullptr);
        };
        QVERIFY(boxOf(".csv") && !boxOf(".pdf"));
        dialog->BitBtn2->click();
        const QString folder = m_dir.filePath("more");
        m_form->SpinEdit1->setValue(3);
        generate(folder, "off.csv\noff.tsv");
        // With its box unticked, a .csv is the plain text of three characters.
        QCOMPARE(ReadAll(folder + "/off.csv"), QByteArray("AAA"));

        dialog = openDialog();
        boxOf(".csv")->click();
        dialog->BitBtn1->click();
        // The deletion is forced here so that the null check does not depend on when the event
        // loop next runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        generate(folder, "on.CSV\non.tsv");
        // The ticked type is converted, which adds a line break, and the upper-case extension
        // counts as the same type. The .tsv box was left alone, so on.tsv stays plain text.
        QCOMPARE(ReadAll(folder + "/on.CSV"), QByteArray("AAA\r\n"));
        QCOMPARE(ReadAll(folder + "/on.tsv"), QByteArray("AAA"));

        // Cancel keeps the ticks; the dialog opens with them.
        dialog = openDialog();
        QVERIFY(boxOf(".csv")->isChecked());
        // Unticks the box and then cancels, so the tick must still be found in the settings.
        boxOf(".csv")->click();
        dialog->BitBtn2->click();
        QVERIFY(m_form->currentSettings().convert[*FindFormat(".csv")]);
        QVERIFY(!m_form->currentSettings().convert[*FindFormat(".tsv")]);
    }

    // Options > Random Text...: off in every new window; OK turns it on (the status bar says so)
    // and the run writes the seeded lines, of the Line box's length in Lines mode; a seed too large
    // is refused and Cancel keeps what was there.
    void randomTextDialog() {
        QCOMPARE(m_form->RandomText1->text(), QStringLiteral("Random Text..."));
        QVERIFY(!m_form->currentSettings().random.enabled);
        QVERIFY(!m_form->StatusRandom->isVisible());
        auto openDialog = [this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the dialog closed before
            m_form->RandomText1->trigger();
            auto* dialog = m_form->findChild<gui::TFormRandomText*>();
            return dialog && dialog->isVisible() && dialog->isModal() ? dialog : nullptr;
        };
        QPointer<gui::TFormRandomText> dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->CheckBox1->isChecked() && !dialog->Edit1->isEnabled());
        dialog->CheckBox1->click();
        QVERIFY(dialog->Edit1->isEnabled());
        // This is 2 to the power of 64, one more than the largest unsigned 64-bit number, so it is
        // the smallest seed that cannot be held.
        dialog->Edit1->setText("18446744073709551616");
        m_messages.clear();
        dialog->BitBtn1->click();
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].icon, MessageIcon::Warning);
        // A refused value must leave the dialog open, so that the user can correct it.
        QVERIFY(dialog && dialog->isVisible());
        dialog->Edit1->setText("12");
        dialog->SpinEdit1->setValue(20);
        dialog->BitBtn1->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        QVERIFY(m_form->StatusRandom->isVisible());
        QCOMPARE(m_form->StatusRandom->text(), QStringLiteral("Random text on: seed 12, compressibility 20 %"));

        // Cancel keeps the settings; the dialog opens with them.
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->Edit1->text(), QStringLiteral("12"));
        // Switches the random text off but leaves by Cancel, so the run below still writes random
        // lines.
        dialog->CheckBox1->click();
        dialog->BitBtn2->click();
        QVERIFY(m_form->currentSettings().random.enabled);

        const QString folder = m_dir.filePath("random");
        m_form->RadioButtonLines->click();
        // Ten characters, one of them above U+FFFF: the random lines have ten, as in padwright-cli.
        m_form->Edit2->setText(QString("012345678\U0001F600"));
        m_form->SpinEdit1->setValue(1000);
        generate(folder, "r.txt\ns.txt");
        const QByteArray r = ReadAll(folder + "/r.txt");
        // 1000 bytes hold 83 lines of 10 characters and a two-byte break, 996 bytes in all. The
        // remaining 4 begin another line, which is written whole and without a break: 1006 bytes.
        QCOMPARE(r.size(), 83 * 12 + 10);
        // Splitting at "\n" leaves the "\r" on a piece, which makes it 11 long. The last line has
        // no break and is left out.
        for (const QByteArray& line : r.split('\n').mid(0, 83))
            QCOMPARE(line.size(), line.endsWith('\r') ? 11 : 10);
        // The Line box gives only the length of the random lines; its own text must not appear.
        QVERIFY(!r.contains("012345678"));
        QVERIFY(m_form->StatusRandom->isVisible());
        // The same text the core writes for seed 12; the second file has seed 13.
        ContentSettings expected;
        expected.size = 1000;
        // Switched on, seed 13, compressibility 20 and lines of ten characters: what the window
        // should use for the second file, whose seed is one above the 12 typed in.
        expected.random = {true, 13, 20, 10};
        const QString path = m_dir.filePath("expected.txt");
        platform::File file = platform::File::create(ToPath(path), platform::File::Mode::CreateNew);
        DosyaKaydet(file, expected, ConvertOptions{});
        QCOMPARE(ReadAll(folder + "/s.txt"), ReadAll(path));

        dialog = openDialog();
        QVERIFY(dialog);
        dialog->CheckBox1->click();
        dialog->BitBtn1->click();
        QVERIFY(!m_form->currentSettings().random.enabled);
        QVERIFY(!m_form->StatusRandom->isVisible());
    }

    // Options > Damage and Password...: none in every new window; OK applies what it shows to the
    // next run (the status bar says so), an amount it cannot read or an empty password is refused,
    // and a name whose type takes no password stops the run before anything is written.
    void damageAndPasswordDialog() {
        QCOMPARE(m_form->DamageAndPassword1->text(), QStringLiteral("Damage and Password..."));
        const ContentSettings start = m_form->currentSettings();
        QVERIFY(!start.damage && !start.as && !start.encryption && start.encryption.password.empty());
        QVERIFY(!m_form->StatusVariants->isVisible());
        auto openDialog = [this] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The dialog is shown without a nested event loop, so trigger() returns and the test
            // can work on the open dialog.
            m_form->DamageAndPassword1->trigger();
            auto* dialog = m_form->findChild<gui::TFormDamage*>();
            return dialog && dialog->isVisible() && dialog->isModal() ? dialog : nullptr;
        };
        QPointer<gui::TFormDamage> dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->ComboBox1->isEnabled() && !dialog->Edit2->isEnabled());
        QCOMPARE(dialog->Edit2->echoMode(), QLineEdit::Password);
        dialog->CheckBox1->click();
        dialog->ComboBox1->setCurrentText("junk");
        // Two things are wrong at the first OK, the amount 0 and the empty password, but one
        // message appears. The list is not cleared in between, so the count of 2 below means one
        // more for the password.
        dialog->Edit1->setText("0");
        dialog->CheckBox3->click();
        m_messages.clear();
        dialog->BitBtn1->click();
        QCOMPARE(m_messages.size(), std::size_t(1)); // junk:0
        dialog->Edit1->setText("5");
        dialog->BitBtn1->click();
        QCOMPARE(m_messages.size(), std::size_t(2)); // no password
        QVERIFY(dialog && dialog->isVisible());
        dialog->Edit2->setText("pw");
        QStringList methods;
        for (int i = 0; i < dialog->ComboBox3->count(); ++i)
            methods << dialog->ComboBox3->itemText(i);
        // The full list in its order, so a method added to or taken from the program has to be
        // entered here as well.
        QCOMPARE(methods, QStringList({"Default of the type", "aes256", "rc4-128", "rc4-cryptoapi", "zipcrypto"}));
        dialog->ComboBox3->setCurrentText("rc4-128");
        dialog->BitBtn1->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog);
        // The status bar shows that a password is set, but neither the password itself nor the
        // chosen method.
        QCOMPARE(m_form->StatusVariants->text(), QStringLiteral("Damage: junk:5, Password"));
        QVERIFY(m_form->StatusVariants->isVisible());

        m_form->SpinEdit1->setValue(3000);
        const QString folder = m_dir.filePath("variants");
        m_form->Edit8->setText(folder);
        m_form->Memo1->setPlainText("a.pdf\nb.txt");
        m_messages.clear();
        // Clicked directly and not through generate(): the names are refused within the click, so
        // no run starts that could be waited for.
        m_form->BitBtn1->click();
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].text, QString("\"b.txt\" is of a type that takes no password; the types that take one "
                                             "are .pdf, .doc, .docx, .xls, .xlsx, .zip, .odt, .ods, .odp or .pptx"));
        // a.pdf comes first and would take a password. Its absence shows that all names are
        // checked before the first file is written.
        QVERIFY(!QFileInfo::exists(folder + "/a.pdf"));

        generate(folder, "a.pdf");
        const QByteArray pdf = ReadAll(folder + "/a.pdf");
        // The junk after the end, and an RC4 document that opens with its password alone.
        QCOMPARE(pdf.lastIndexOf("%%EOF\n"), pdf.size() - 6 - 5);
        // In a PDF, revision 3 of the standard security handler is the one for RC4 with keys of up
        // to 128 bits, which shows that the method chosen in the dialog was used.
        QVERIFY(pdf.contains("/R 3"));
        QCOMPARE(Run("qpdf", {"--password=pw", "--check", folder + "/a.pdf"}).exitCode, 0);
        // qpdf ends with 2 on an error. Without this check, a file that was not encrypted at all
        // could pass the one above.
        QCOMPARE(Run("qpdf", {"--password=other", "--check", folder + "/a.pdf"}).exitCode, 2);

        // Reopened, the dialog shows the settings; switched off, the run writes plain files again.
        dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->Edit1->text(), QStringLiteral("5"));
        QCOMPARE(dialog->ComboBox3->currentText(), QStringLiteral("rc4-128"));
        dialog->CheckBox1->click();
        dialog->CheckBox3->click();
        dialog->CheckBox2->click();
        // Asks for the content of one type under the name of another: c.pdf keeps its name but
        // must begin with the signature of a ZIP entry.
        dialog->ComboBox2->setCurrentText(".zip");
        dialog->BitBtn1->click();
        QCOMPARE(m_form->StatusVariants->text(), QStringLiteral("Content: .zip"));
        generate(folder, "c.pdf");
        QVERIFY(ReadAll(folder + "/c.pdf").startsWith("PK\x03\x04"));
    }

    // Presets count in powers of 1024, so "10 MB" is 10 * 1048576 = 10485760. The name of each row
    // is also the caption that presets() expects on the button.
    void presets_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("value");
        QTest::newRow("1 KB") << "Button1" << 1024;
        QTest::newRow("1 MB") << "Button7" << 1048576;
        QTest::newRow("10 MB") << "Button8" << 10485760;
        QTest::newRow("100 MB") << "Button9" << 104857600;
        QTest::newRow("1 GB") << "Button10" << 1073741824;
    }
    void presets() {
        QFETCH(QString, button);
        QFETCH(int, value);
        auto* b = m_form->findChild<QPushButton*>(button);
        QVERIFY(b);
        QCOMPARE(b->text(), QString(QTest::currentDataTag()));
        b->click();
        QCOMPARE(m_form->SpinEdit1->value(), value);
        // Checks the settings too, as it is these that a run takes its length from, not the number
        // shown in the box.
        QCOMPARE(m_form->currentSettings().size, std::int64_t(value));
    }

    void folderChooserOpensAtLastFolder() {
        std::vector<gui::FileDialogRequest> asked;
        QString answer = m_dir.filePath("chosen");
        // Stands in for the system's folder dialog and records what it was asked. It refers to
        // local variables, so it is valid only while this function runs; changing `answer` later
        // changes the next reply.
        gui::SetFileDialogHandler([&](const gui::FileDialogRequest& r) {
            asked.push_back(r);
            return answer;
        });
        const QString last = QString::fromStdString(Identity().LastFolder);
        m_form->Edit8->setText("/typed/by/hand");
        m_form->Button3->click();
        QCOMPARE(asked.size(), std::size_t(1));
        QCOMPARE(asked[0].title, QStringLiteral("Select folder:"));
        QCOMPARE(asked[0].acceptText, QStringLiteral("Select"));
        // The chooser starts at the folder remembered from before, not at the one typed into the
        // box.
        QCOMPARE(asked[0].directory, last);
        QCOMPARE(m_form->Edit8->text(), answer);
        answer.clear(); // cancel changes nothing
        m_form->Button3->click();
        // The accepted folder has become the remembered one, so the second request starts there.
        // The empty reply then leaves the box as it was.
        QCOMPARE(asked[1].directory, m_dir.filePath("chosen"));
        QCOMPARE(m_form->Edit8->text(), m_dir.filePath("chosen"));
    }

    // F1 opens the help page, or the README when the build names no help host.
    void onlineHelpOnF1() {
        QStringList opened;
        gui::SetShellHandler([&](const QString& t) { opened << t; });
        qputenv("PADWRIGHT_HELP_HOST", "help.example.net");
        QTest::keyClick(m_form.get(), Qt::Key_F1);
        // Removed before the checks, since a failing one returns at once and would leave the
        // variable set for the rest of the process.
        qunsetenv("PADWRIGHT_HELP_HOST");
        QCOMPARE(opened, QStringList{"http://help.example.net/help/padwright/"});
        // The macro is the host compiled into the program. With one set, F1 would open that page
        // and the README could not be reached, so the second half is skipped.
        if (!QByteArray(PADWRIGHT_HELP_HOST).isEmpty())
            QSKIP("this build names a help host");
        QTest::keyClick(m_form.get(), Qt::Key_F1);
        // value(1) gives an empty string when F1 opened nothing, so the test fails with a readable
        // difference instead of an index out of range.
        QCOMPARE(opened.value(1), QStringLiteral(PADWRIGHT_BIN_DIR "/README.md"));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestAppForm)
#include "TestAppForm.moc"

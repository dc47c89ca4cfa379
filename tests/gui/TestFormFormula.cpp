/*
 * Opens the formula window over a plain QPlainTextEdit and checks which names it appends, when it
 * warns and when it closes. The tests fill Edit1, press a button or key, then compare the memo's
 * text and the messages that the handler from init stored in m_messages. A form deletes itself on
 * close, so tests of its lifetime hold it in a QPointer and run processDeletes before looking at
 * the pointer.
 */
#include "FormFormula.h"
#include "Messages.h"
#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace padwright::gui;

// Qt Test calls init before and cleanup after each test function, and again for each data row, so
// rows share no messages.
class TestFormFormula : public QObject {
    Q_OBJECT

private:
    QList<ShownMessage> m_messages;

    // Delete-on-close only posts a DeferredDelete event. Sending those events here destroys closed
    // forms at once, without waiting for an event loop; a QPointer checked earlier would still be
    // set.
    static void processDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Empty parts are kept: a memo ending in a break yields a last empty string, which counts in
    // size().
    static QStringList lines(const QPlainTextEdit& memo) { return memo.toPlainText().split('\n'); }

private slots:
    void init() {
        m_messages.clear();
        SetMessageHandler([this](const ShownMessage& m) { m_messages << m; });
    }
    void cleanup() { SetMessageHandler({}); }

    void windowAndDefaults() {
        QPlainTextEdit memo;
        auto* form = new TFormFormula(&memo);
        form->show();
        QCOMPARE(form->objectName(), QString("FormFormula"));
        QCOMPARE(form->windowTitle(), QString("Formula"));
        QVERIFY(!form->isModal());
        QVERIFY(form->testAttribute(Qt::WA_DeleteOnClose));
        // 217 by 201, wider only where a substitute font needs the room.
        QCOMPARE(form->height(), 201);
        QVERIFY(form->width() >= 217);
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(form->Edit1->text(), QString("test$.txt"));
        form->Edit1->setText(QString(40000, '$')); // no cut at a line edit's 32767 characters
        QCOMPARE(form->Edit1->text().size(), 40000);
        QVERIFY(form->BitBtn1->isDefault());
        QCOMPARE(form->BitBtn1->text(), QString("OK"));
        QCOMPARE(form->BitBtn2->text(), QString("Cancel"));
        const QList<std::pair<QLabel*, QString>> captions{
            {form->Label1, "*"},
            {form->Label8, "Any Character"},
            {form->Label4, "%"},
            {form->Label9, "Vowel (aeiou)"},
            {form->Label5, "&"},
            {form->Label10, "Consonant (bcdfghjklmnpqrstvwxyz)"},
            {form->Label6, "#"},
            {form->Label11, "Digit (0-9)"},
            {form->Label7, "$"},
            {form->Label12, "Number Series (0-999)"},
            {form->Label2, "Please enter your filename formula:"},
        };
        for (const auto& [label, caption] : captions) {
            QCOMPARE(label->text(), caption);
            // A caption must end inside the form and be at least as wide as its size hint, so that
            // a wider font cuts no text.
            QVERIFY2(label->geometry().right() < form->width(), qPrintable(caption));
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(caption));
        }
        QVERIFY(form->Label5->font().bold() && !form->Label10->font().bold());
        form->close();
    }

    // Enter presses the default button: the default formula appends test0.txt .. test999.txt.
    void enterAppendsTheDefaultSeries() {
        QPlainTextEdit memo;
        memo.setPlainText("Test1.txt\nTest2.txt");
        QPointer<TFormFormula> form = new TFormFormula(&memo);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->Edit1->setFocus();
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        processDeletes();
        QVERIFY(form.isNull());
        const QStringList l = lines(memo);
        // Two lines were there before and the series 0 to 999 adds 1000. Number n therefore sits
        // at index n + 2, which puts test10.txt, without leading zeros, at index 12.
        QCOMPARE(l.size(), 1002);
        QCOMPARE(l.mid(0, 4), (QStringList{"Test1.txt", "Test2.txt", "test0.txt", "test1.txt"}));
        QCOMPARE(l[12], QString("test10.txt"));
        QCOMPARE(l.last(), QString("test999.txt"));
        QVERIFY(m_messages.isEmpty());
    }

    void twoOpenDialogsAppendOneAfterTheOther() {
        QPlainTextEdit memo;
        memo.setPlainText("Test1.txt");
        QPointer<TFormFormula> first = new TFormFormula(&memo);
        QPointer<TFormFormula> second = new TFormFormula(&memo);
        first->show();
        // Both windows are open before either is accepted, so the second must append to the list
        // as it stands at its own OK, not as it was when the window opened.
        second->show();
        first->Edit1->setText("a##.txt");
        second->Edit1->setText("%*");
        QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
        const QString afterFirst = memo.toPlainText();
        QTest::mouseClick(second->BitBtn1, Qt::LeftButton);
        processDeletes();
        QVERIFY(first.isNull() && second.isNull());
        const QStringList l = lines(memo);
        // Both # signs take the same digit, so a##.txt gives ten names, a00 to a99, not a hundred.
        // In %* the star runs through 26 letters and the % stays as written.
        QCOMPARE(l.size(), 1 + 10 + 26);
        QCOMPARE(l.mid(0, 3), (QStringList{"Test1.txt", "a00.txt", "a11.txt"}));
        QCOMPARE(l.mid(10, 3), (QStringList{"a99.txt", "%a", "%b"}));
        QCOMPARE(l.last(), QString("%z"));
        // Each dialog's names are one edit: one undo takes back exactly the second series.
        memo.undo();
        QCOMPARE(memo.toPlainText(), afterFirst);
    }

    // The list ends in a break afterwards if it did before or was empty. Only the final break
    // counts as the end of the list: "x\n\n" keeps its blank line and the names follow it.
    void appendKeepsTheListsLastBreak_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty list") << ""
                                    << "a\ne\ni\no\nu\n";
        QTest::newRow("ends in a break") << "x\n"
                                         << "x\na\ne\ni\no\nu\n";
        QTest::newRow("no break at the end") << "x"
                                             << "x\na\ne\ni\no\nu";
        QTest::newRow("blank last line kept") << "x\n\n"
                                              << "x\n\na\ne\ni\no\nu\n";
    }
    void appendKeepsTheListsLastBreak() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QPlainTextEdit memo;
        memo.setPlainText(before);
        auto* form = new TFormFormula(&memo);
        form->show();
        form->Edit1->setText("%");
        form->BitBtn1Click();
        QCOMPARE(memo.toPlainText(), after);
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel button") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void cancelChangesNothing() {
        QFETCH(int, how);
        QPlainTextEdit memo;
        memo.setPlainText("Test1.txt\nTest2.txt\n");
        QPointer<TFormFormula> form = new TFormFormula(&memo);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // This formula would add ten names, so a cancel that still accepted would show in the
        // memo.
        form->Edit1->setText("b#");
        if (how == 0)
            QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(form->Edit1, Qt::Key_Escape);
        else
            form->close();
        processDeletes();
        QVERIFY(form.isNull());
        QCOMPARE(memo.toPlainText(), QString("Test1.txt\nTest2.txt\n"));
        QVERIFY(m_messages.isEmpty());
    }

    void noWildcardWarnsAndStaysOpen_data() {
        QTest::addColumn<QString>("formula");
        QTest::newRow("plain name") << "plain.txt";
        QTest::newRow("empty") << "";
    }
    void noWildcardWarnsAndStaysOpen() {
        QFETCH(QString, formula);
        QPlainTextEdit memo;
        memo.setPlainText("Test1.txt");
        QPointer<TFormFormula> form = new TFormFormula(&memo);
        form->show();
        form->Edit1->setText(formula);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        // Deletes are flushed here too, so that the check below proves the form was never closed.
        processDeletes();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].caption, QString("Warning"));
        QCOMPARE(m_messages[0].text, QString("No special char used!"));
        QCOMPARE(m_messages[0].icon, MessageIcon::Warning);
        QVERIFY(!form.isNull() && form->isVisible());
        QCOMPARE(memo.toPlainText(), QString("Test1.txt"));
        // Corrected, the same dialog goes on.
        form->Edit1->setText(formula + "#");
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        processDeletes();
        QVERIFY(form.isNull());
        // Either corrected formula ends in one #, which gives ten names after the existing
        // Test1.txt.
        QCOMPARE(lines(memo).size(), 11);
    }

    // The list may be gone before the dialog's OK: it closes without touching anything.
    void listGoneBeforeOk() {
        auto* memo = new QPlainTextEdit;
        QPointer<TFormFormula> form = new TFormFormula(memo);
        form->show();
        // The form is not a child of the memo and outlives it, so its OK must notice that the list
        // is gone.
        delete memo;
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        processDeletes();
        QVERIFY(form.isNull());
        QVERIFY(m_messages.isEmpty());
    }
};

QTEST_MAIN(TestFormFormula)
#include "TestFormFormula.moc"

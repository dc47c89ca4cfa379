#include "AppForm.h"
#include "Application.h"
#include "FeedbackForm.h"
#include "FormFormula.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace padwright;
using padwright::gui::TAppForm;
using padwright::gui::TFormFormula;

// The windows' titles as an X server holds them (the offscreen platform of the other window tests
// does not show what the X11 platform adds to a title). Runs on Xvfb; skips without a display.
class TestWindowTitles : public QObject {
    Q_OBJECT

private:
    QString m_xprop;

    // The title the X server holds for a window, as UTF-8 (_NET_WM_NAME).
    QString title(QWidget* window) const {
        QProcess xprop;
        xprop.start(m_xprop, {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_NAME")});
        xprop.waitForFinished(10000);
        static const QRegularExpression value(QStringLiteral("= \"(.*)\"\\s*$"));
        return value.match(QString::fromUtf8(xprop.readAllStandardOutput())).captured(1);
    }

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X display (run under xvfb-run)");
        m_xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (m_xprop.isEmpty())
            QSKIP("xprop is not installed");
        gui::SetUpApplication(); // what the program's main does
    }

    // Every window shows exactly its own title: nothing of the application's is added to it.
    void titlesAsGiven() {
        TAppForm main;
        main.show();
        QPlainTextEdit list;
        QPointer<TFormFormula> formula = new TFormFormula(&list);
        formula->show();
        QPointer<gui::TFeedbackForm> feedback = new gui::TFeedbackForm;
        feedback->show();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("text"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_COMPARE(title(&main), QStringLiteral("QUARLEX - Padwright"));
        QTRY_COMPARE(title(formula), QStringLiteral("Formula"));
        QTRY_COMPARE(title(feedback), QStringLiteral("Padwright feedback"));
        QTRY_COMPARE(title(&box), QStringLiteral("Warning"));
        delete formula;
        delete feedback;
    }
};

int main(int argc, char* argv[]) {
    // The X11 platform where there is a display; elsewhere the test skips.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    TestWindowTitles test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestWindowTitles.moc"

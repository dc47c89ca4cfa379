#include "AboutBox.h"
#include "AppForm.h"
#include "AppIdentity.h"
#include "BuildInfo.h"
#include "Dialogs.h"
#include "Messages.h"
#include "TestConfig.h"
#include "TestSupport.h"
#include "WindowSupport.h"
#include "about/DropMatrix.h"
#include "about/Pictures.h"
#include "i18n/Language.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <deque>

using namespace padwright;
using namespace padwright::gui;
using namespace padwright::test;

namespace {

// What the drops drew, one line per call: "fill x y w h" or "char x y ch r g b".
class RecordingCanvas : public MatrixCanvas {
public:
    QStringList calls;
    void fillBlack(int x, int y, int width, int height) override {
        calls << QString("fill %1 %2 %3 %4").arg(x).arg(y).arg(width).arg(height);
    }
    void drawChar(int x, int y, QChar ch, MatrixColour c) override {
        calls << QString("char %1 %2 %3 %4 %5 %6").arg(x).arg(y).arg(ch).arg(c.red).arg(c.green).arg(c.blue);
    }
};

// Random numbers from a script; once it runs out, 0.
DropMatrix::Random Scripted(std::shared_ptr<std::deque<int>> values) {
    return [values](int range) {
        if (values->empty() || range <= 0)
            return 0;
        const int v = values->front();
        values->pop_front();
        return v % range;
    };
}

// Loads a language file with the given entries for the code 1031, or none when content is null.
void UseLanguage(QTemporaryDir& dir, const QByteArray& content) {
    if (!content.isNull()) {
        QDir().mkpath(dir.filePath("Languages"));
        WriteAll(dir.filePath("Languages/LanguageCodes.csv"), "1031,German.lang.txt\r\n");
        WriteAll(dir.filePath("Languages/German.lang.txt"), content);
    }
    SelectLanguageFile(dir.path(), 1031);
}

// The main window of a user whose locale is the given one, with the languages shipped beside
// this executable.
std::unique_ptr<TAppForm> MainWindowIn(const QByteArray& locale) {
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", locale);
    auto form = std::make_unique<TAppForm>();
    qputenv("LC_ALL", saved);
    return form;
}

void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint global) {
    const QPointF local = target->mapFromGlobal(QPointF(global));
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, local, QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

    QStringList m_opened;
    QList<ShownMessage> m_messages;
    QList<QPair<QMenu*, QPoint>> m_popups;
    std::uint32_t m_now = 1000;
    QTemporaryDir m_noLanguage;

private slots:
    void initTestCase() {
        Identity().loadVersion({});
        SetShellHandler([this](const QString& target) { m_opened << target; });
        SetMessageHandler([this](const ShownMessage& m) { m_messages << m; });
        SetPopupClock([this] { return m_now; });
        SetPopupHandler([this](QMenu* menu, QPoint at) { m_popups << qMakePair(menu, at); });
    }
    void init() {
        m_opened.clear();
        m_messages.clear();
        m_popups.clear();
        SelectLanguageFile(m_noLanguage.path(), 1031);
    }

    // ---- The drop model, without a window

    void layout_data() {
        QTest::addColumn<int>("bitmapWidth");
        QTest::addColumn<int>("bitmapHeight");
        QTest::addColumn<int>("matrixWidth");
        QTest::addColumn<int>("matrixHeight");
        QTest::addColumn<int>("dropCount");
        QTest::newRow("the box") << 452 << 400 << 56 << 33 << 112;
        QTest::newRow("partial cells dropped") << 15 << 23 << 1 << 1 << 2;
        QTest::newRow("narrower than a cell") << 7 << 400 << 0 << 33 << 0;
        QTest::newRow("2500 columns fill every slot") << 20000 << 400 << 2500 << 33 << 5000;
        QTest::newRow("3000 columns: capped at 5000") << 24000 << 400 << 3000 << 33 << 5000;
    }
    void layout() {
        QFETCH(int, bitmapWidth);
        QFETCH(int, bitmapHeight);
        QFETCH(int, matrixWidth);
        QFETCH(int, matrixHeight);
        QFETCH(int, dropCount);
        DropMatrix m;
        m.start(bitmapWidth, bitmapHeight);
        QCOMPARE(m.matrixWidth(), matrixWidth);
        QCOMPARE(m.matrixHeight(), matrixHeight);
        QCOMPARE(m.dropCount(), dropCount);
        // Slot i falls in column i mod matrixWidth: two per column while the slots last.
        QVector<int> perColumn(matrixWidth);
        for (int i = 0; i < m.dropCount(); ++i) {
            const MatrixDrop& d = m.drop(i);
            QCOMPARE(d.Column, i % matrixWidth);
            QVERIFY(d.Row >= 0 && d.Row < qMax(1, matrixHeight));
            QVERIFY(d.Speed >= 1 && d.Speed <= 3);
            QVERIFY(d.Brightness >= 0 && d.Brightness <= 99);
            ++perColumn[d.Column];
        }
        for (int c = 0; c < matrixWidth; ++c)
            QCOMPARE(perColumn[c], c < dropCount - matrixWidth ? 2 : 1);
        m.addDrop(); // no slot left, or none needed
        QCOMPARE(m.dropCount(), dropCount == 5000 ? 5000 : dropCount + (matrixWidth > 0 ? 1 : 0));
    }

    void drawDropChar_data() {
        QTest::addColumn<int>("matrixHeight");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("head row 10 erases row 4")
            << 33 << 0 << 10 << 50 << QStringList{"fill 0 48 8 12", "char 0 108 q 24 42 16", "char 0 120 q 74 127 49"};
        QTest::newRow("head row 3 erases row 31")
            << 33 << 2 << 3 << 50 << QStringList{"fill 16 372 8 12", "char 16 24 q 24 42 16", "char 16 36 q 74 127 49"};
        QTest::newRow("row 0: head only")
            << 33 << 1 << 0 << 50 << QStringList{"fill 8 336 8 12", "char 8 0 q 74 127 49"};
        QTest::newRow("brightness 0 is black")
            << 33 << 0 << 5 << 0 << QStringList{"fill 0 396 8 12", "char 0 48 q 0 0 0", "char 0 60 q 0 0 0"};
        QTest::newRow("brightness 99") << 33 << 0 << 40 << 99
                                       << QStringList{"fill 0 0 8 12", "char 0 468 q 49 84 32",
                                                      "char 0 480 q 148 252 98"};
        QTest::newRow("rows past the bottom")
            << 33 << 0 << 34 << 50 << QStringList{"fill 0 336 8 12", "char 0 396 q 24 42 16", "char 0 408 q 74 127 49"};
        QTest::newRow("fewer than 40 rows wrap several times")
            << 5 << 0 << 2 << 50 << QStringList{"fill 0 48 8 12", "char 0 12 q 24 42 16", "char 0 24 q 74 127 49"};
    }
    void drawDropChar() {
        QFETCH(int, matrixHeight);
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(int, brightness);
        QFETCH(QStringList, calls);
        DropMatrix m;
        m.start(8 * 10, matrixHeight * 12 + 11);
        QCOMPARE(m.matrixHeight(), matrixHeight);
        MatrixDrop d;
        d.Column = column;
        d.Row = row;
        d.Brightness = brightness;
        RecordingCanvas canvas;
        m.drawDropChar(canvas, d, QLatin1Char('q'));
        QCOMPARE(canvas.calls, calls);
    }

    void step() {
        // One column of 33 rows; the script feeds the two drops' rows, speeds and brightness,
        // then the characters and the restart of a drop.
        auto script = std::make_shared<std::deque<int>>(std::deque<int>{
            5, 1, 40,  // drop 0: row 5, speed 2, brightness 40
            32, 0, 10, // drop 1: row 32, speed 1, brightness 10
        });
        DropMatrix m(Scripted(script));
        m.setCharset("qrx");
        m.start(8, 33 * 12);
        QCOMPARE(m.dropCount(), 2);

        RecordingCanvas canvas;
        *script = {0, 1}; // frame 0: both move; "q" for drop 0, "r" for drop 1
        m.step(canvas);
        QCOMPARE(m.frame(), 1);
        QCOMPARE(m.drop(0).Row, 6);
        QCOMPARE(m.drop(1).Row, 33);
        QCOMPARE(canvas.calls.size(), 6);
        QVERIFY(canvas.calls[2].startsWith("char 0 60 q "));  // drop 0's head on row 5
        QVERIFY(canvas.calls[5].startsWith("char 0 384 r ")); // drop 1's head on row 32

        *script = {2, 2}; // frame 1: drop 0 waits and flickers in place, drop 1 reaches row 34
        m.step(canvas);
        QCOMPARE(m.drop(0).Row, 6);
        QCOMPARE(m.drop(1).Row, 34);
        QVERIFY(canvas.calls[8].startsWith("char 0 72 x "));

        *script = {0, 0, 2, 77}; // frame 2: drop 0 moves; drop 1 passes the bottom and restarts
        m.step(canvas);
        QCOMPARE(m.drop(0).Row, 7);
        QCOMPARE(m.drop(1).Row, 0);
        QCOMPARE(m.drop(1).Speed, 3);
        QCOMPARE(m.drop(1).Brightness, 77);
        QCOMPARE(m.drop(1).Column, 0);

        canvas.calls.clear();
        m.step(canvas); // frame 3: drop 0 waits; drop 1 draws its head alone on row 0, then moves
        QCOMPARE(m.drop(0).Row, 7);
        QCOMPARE(m.drop(1).Row, 1);
        QCOMPARE(canvas.calls.size(), 5);
        QVERIFY(canvas.calls[4].startsWith("char 0 0 "));
        QCOMPARE(m.frame(), 4);

        m.start(8, 33 * 12);
        QCOMPARE(m.frame(), 0);
    }

    // ---- The window

    void caption_data() {
        QTest::addColumn<QByteArray>("language"); // null: none loaded
        QTest::addColumn<QStringList>("texts");   // caption, OK, Info, the three menu items
        QTest::newRow("English") << QByteArray()
                                 << QStringList{"About Padwright",     "OK",        "Info", "Acknowledgements...",
                                                "How to uninstall...", "License..."};
        QTest::newRow("German as shipped")
            << ReadAll(QString(PADWRIGHT_BIN_DIR) + "/Languages/German.lang.txt")
            << QStringList{"\u00dcber Padwright",         "OK",       "Info", "Danksagungen...",
                           "Deinstallationsanleitung...", "Lizenz..."};
        QTest::newRow("placeholder first")
            << QByteArray("{About %s}%s Hakk\xC4\xB1nda\r\n{OK}Tamam\r\n")
            << QStringList{"Padwright Hakk\u0131nda", "Tamam",     "Info", "Acknowledgements...",
                           "How to uninstall...",     "License..."};
        QTest::newRow("pattern without placeholder")
            << QByteArray("{About %s}\xC3\x9C"
                          "ber\r\n")
            << QStringList{"About Padwright", "OK", "Info", "Acknowledgements...", "How to uninstall...", "License..."};
        QTest::newRow("pattern with two placeholders")
            << QByteArray("{About %s}%s %s\r\n")
            << QStringList{"About Padwright", "OK", "Info", "Acknowledgements...", "How to uninstall...", "License..."};
    }
    void caption() {
        QFETCH(QByteArray, language);
        QFETCH(QStringList, texts);
        QTemporaryDir dir;
        UseLanguage(dir, language);
        TAboutBox box;
        QCOMPARE(box.objectName(), QString("AboutBox"));
        const QStringList shown{box.windowTitle(),    box.BitBtn1->text(),         box.BitBtn2->text(),
                                box.Credits1->text(), box.Howtouninstall1->text(), box.LicensePrivacyPolicy1->text()};
        QCOMPARE(shown, texts);
        QCOMPARE(box.Label2->text(), QString("Padwright 2.0"));
        QVERIFY(!box.Image1->pixmap().isNull());
        QCOMPARE(box.Image2->pixmap().deviceIndependentSize().toSize(), QSize(344, 105));
        QCOMPARE(box.size(), QSize(446, 374));
        QCOMPARE(box.PanelEgg->pos(), QPoint(61, 77));
        QVERIFY(!box.PanelEgg->isVisible());
        QVERIFY(box.tmTimer->isActive());
        QCOMPARE(box.tmTimer->interval(), 50);
    }

    // Every shipped translation of the buttons fits them, the arrow included.
    void shippedCaptionsFit() {
        const QString folder = QString(PADWRIGHT_BIN_DIR) + "/Languages";
        const QStringList files = QDir(folder).entryList({"*.lang.txt"}, QDir::Files);
        QVERIFY(!files.isEmpty());
        QStringList tooWide;
        for (const QString& file : files) {
            QTemporaryDir dir;
            UseLanguage(dir, ReadAll(folder + '/' + file));
            TAboutBox box;
            for (QPushButton* b : {box.BitBtn1, box.BitBtn2})
                if (b->sizeHint().width() > b->width())
                    tooWide << QString("%1: %2 (%3)").arg(file, b->text()).arg(b->sizeHint().width());
        }
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join("; ")));
    }

    void closes_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Escape on OK") << "escape ok";
        QTest::newRow("Escape on Info") << "escape info";
    }
    void closes() {
        QFETCH(QString, how);
        QPointer<TAboutBox> box = new TAboutBox;
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        if (how == "ok") {
            QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
        } else {
            QPushButton* b = how == "escape ok" ? box->BitBtn1 : box->BitBtn2;
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Escape);
        }
        QTRY_VERIFY(box.isNull()); // closing destroys the box
    }

    void animationDrawsInTheMargins() {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.matrix().charset(), QString("qrx"));
        QVERIFY(box.matrix().dropCount() > 0);
        // Some head turns green on the black surface within a few frames.
        const auto lit = [&box] {
            const QImage& img = box.backing();
            for (int y = 0; y < img.height(); y += 2)
                for (int x = 0; x < img.width(); ++x)
                    if (qGreen(img.pixel(x, y)) > 60)
                        return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lit(), 5000);
        QVERIFY(box.matrix().frame() > 0);
    }

    void infoMenu_data() {
        QTest::addColumn<std::uint32_t>("closedAt");
        QTest::addColumn<std::uint32_t>("clickedAt");
        QTest::addColumn<bool>("opens");
        QTest::newRow("same moment") << 1000u << 1000u << false;
        QTest::newRow("99 ms later") << 1000u << 1099u << false;
        QTest::newRow("100 ms later") << 1000u << 1100u << true;
        QTest::newRow("counter wrapped, 32 ms later") << 0xFFFFFFF0u << 0x10u << false;
        QTest::newRow("counter wrapped, 116 ms later") << 0xFFFFFFF0u << 0x64u << true;
    }
    void infoMenu() {
        QFETCH(std::uint32_t, closedAt);
        QFETCH(std::uint32_t, clickedAt);
        QFETCH(bool, opens);
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        m_now = closedAt;
        QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_popups.size(), 1);
        QCOMPARE(m_popups[0].first, box.PopupMenu1);
        QCOMPARE(m_popups[0].second, box.BitBtn2->mapToGlobal(QPoint(0, box.BitBtn2->height())));

        m_now = clickedAt;
        QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_popups.size(), opens ? 2 : 1);
        // The third click does the opposite of the second: a swallowed click is forgotten,
        // and a menu that just closed is not opened again.
        QTest::mouseClick(box.BitBtn2, Qt::LeftButton);
        QCOMPARE(m_popups.size(), 2);
    }

    void infoMenuIsARealPopup() {
        SetPopupHandler({});
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        int shown = 0;
        connect(box.PopupMenu1, &QMenu::aboutToShow, this, [&] {
            ++shown;
            QTimer::singleShot(20, box.PopupMenu1, &QMenu::close);
        });
        m_now = 5000;
        box.BitBtn2Click(); // returns once the menu has closed
        QCOMPARE(shown, 1);
        box.BitBtn2Click(); // the click that closed it: not again
        QCOMPARE(shown, 1);
        SetPopupHandler([this](QMenu* menu, QPoint at) { m_popups << qMakePair(menu, at); });
    }

    // The links open the maker's pages, or the README when the build names no home host.
    void links_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("host"); // PADWRIGHT_HOME_HOST; empty: none
        QTest::addColumn<QString>("address");
        const QString readme = QStringLiteral(PADWRIGHT_BIN_DIR "/README.md");
        QTest::newRow("home page") << "Label5" << QByteArray("www.example.com") << "http://www.example.com/";
        QTest::newRow("acknowledgements") << "Credits1" << QByteArray("www.example.com")
                                          << "https://www.example.com/blog/credits-and-acknowledgements/";
        QTest::newRow("uninstall") << "Howtouninstall1" << QByteArray("www.example.com")
                                   << "http://www.example.com/blog/how-to-uninstall-quarlex-software/";
        QTest::newRow("home page, no host") << "Label5" << QByteArray() << readme;
        QTest::newRow("acknowledgements, no host") << "Credits1" << QByteArray() << readme;
        QTest::newRow("uninstall, no host") << "Howtouninstall1" << QByteArray() << readme;
    }
    void links() {
        QFETCH(QString, item);
        QFETCH(QByteArray, host);
        QFETCH(QString, address);
        if (host.isEmpty() && !QByteArray(PADWRIGHT_HOME_HOST).isEmpty())
            QSKIP("this build names a home host");
        qputenv("PADWRIGHT_HOME_HOST", host);
        const auto restore = qScopeGuard([] { qunsetenv("PADWRIGHT_HOME_HOST"); });
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (item == "Label5") {
            QCOMPARE(box.Label5->text(), host.isEmpty() ? QStringLiteral("README") : QString::fromLatin1(host));
            QCOMPARE(box.Label5->toolTip(), address);
            QCOMPARE(box.Label5->cursor().shape(), Qt::PointingHandCursor);
            QTest::mouseClick(box.Label5, Qt::RightButton);
            QVERIFY(m_opened.isEmpty());
            QTest::mouseClick(box.Label5, Qt::LeftButton);
        } else {
            box.findChild<QAction*>(item)->trigger();
        }
        QCOMPARE(m_opened, QStringList{address});
        QVERIFY(m_messages.isEmpty());
    }

    void license_data() {
        QTest::addColumn<QString>("folder"); // "shipped": beside this executable; "empty": a folder without it
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("shipped") << "shipped" << QByteArray() << ""
                                 << "";
        QTest::newRow("missing") << "empty" << QByteArray() << "License"
                                 << "File not found!";
        QTest::newRow("missing, German") << "empty"
                                         << ReadAll(QString(PADWRIGHT_BIN_DIR) + "/Languages/German.lang.txt")
                                         << "Lizenz"
                                         << "Datei nicht gefunden!";
        QTest::newRow("a folder named license.txt") << "folder" << QByteArray() << "License"
                                                    << "File not found!";
    }
    void license() {
        QFETCH(QString, folder);
        QFETCH(QByteArray, language);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QTemporaryDir dir;
        UseLanguage(dir, language);
        TAboutBox box;
        if (folder != "shipped")
            box.setProgramFolder(dir.path());
        if (folder == "folder")
            QDir(dir.path()).mkdir("license.txt");
        box.LicensePrivacyPolicy1->trigger();
        if (caption.isEmpty()) {
            const QString expected = QDir(PADWRIGHT_BIN_DIR).absoluteFilePath("license.txt");
            QCOMPARE(m_opened, QStringList{expected});
            QVERIFY(ReadAll(expected).contains("MIT License"));
            QVERIFY(m_messages.isEmpty());
        } else {
            QVERIFY(m_opened.isEmpty());
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(m_messages[0].caption, caption);
            QCOMPARE(m_messages[0].text, text);
            QCOMPARE(m_messages[0].icon, MessageIcon::Error);
        }
    }

    void hiddenPicture() {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.Panel1->pos(), QPoint(48, 42));
        QTest::mouseDClick(box.Image1, Qt::LeftButton);
        QVERIFY(box.PanelEgg->isVisible());
        QVERIFY(box.TimerEgg->isActive());
        QTRY_VERIFY(box.Panel1->x() > 48);
        // While the panel slides, double-clicks on the icon and on the picture change nothing.
        QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
        QVERIFY(box.PanelEgg->isVisible());
        QVERIFY(box.TimerEgg->isActive());
        const int x = box.Panel1->x();
        QTest::mouseDClick(box.Image1, Qt::LeftButton);
        QVERIFY(box.Panel1->x() >= x);
        // The panel leaves the window entirely, then the timer stops.
        QTRY_VERIFY_WITH_TIMEOUT(!box.TimerEgg->isActive(), 10000);
        QVERIFY(box.Panel1->x() > box.width());
        QVERIFY(box.Panel1->x() <= box.width() + 5);
        QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
        QVERIFY(!box.PanelEgg->isVisible());
        QCOMPARE(box.Panel1->pos(), QPoint(48, 42));
    }

    void dragging_data() {
        QTest::addColumn<QString>("by");
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("background, left button") << "AboutBox" << int(Qt::LeftButton) << QPoint(30, -10);
        QTest::newRow("background, middle button") << "AboutBox" << int(Qt::MiddleButton) << QPoint(30, -10);
        QTest::newRow("background, right button") << "AboutBox" << int(Qt::RightButton) << QPoint(0, 0);
        QTest::newRow("panel") << "Panel1" << int(Qt::LeftButton) << QPoint(30, -10);
        QTest::newRow("logo") << "Image2" << int(Qt::LeftButton) << QPoint(30, -10);
        QTest::newRow("product name") << "Label2" << int(Qt::LeftButton) << QPoint(30, -10);
        QTest::newRow("button does not drag") << "BitBtn1" << int(Qt::LeftButton) << QPoint(0, 0);
    }
    void dragging() {
        QFETCH(QString, by);
        QFETCH(int, button);
        QFETCH(QPoint, moved);
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QWidget* target = by == box.objectName() ? &box : box.findChild<QWidget*>(by);
        QVERIFY(target);
        const QPoint start = box.pos();
        const QPoint grip = target->mapToGlobal(QPoint(5, 5));
        const auto b = Qt::MouseButton(button);
        SendMouse(target, QEvent::MouseButtonPress, b, grip);
        SendMouse(target, QEvent::MouseMove, b, grip + QPoint(20, -4));
        SendMouse(target, QEvent::MouseMove, b, grip + QPoint(30, -10));
        QCOMPARE(box.pos() - start, moved);
        SendMouse(target, QEvent::MouseButtonRelease, b, grip + QPoint(30, -10));
        QVERIFY(!box.isDragging());
        SendMouse(target, QEvent::MouseMove, Qt::NoButton, grip + QPoint(60, 60));
        QCOMPARE(box.pos() - start, moved);
    }

    // ---- From the main window

    void mainWindowSelectsTheLanguage_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("aboutCaption");
        QTest::addColumn<QString>("successCaption");
        QTest::newRow("English") << QByteArray("en_GB.UTF-8") << "About Padwright"
                                 << "Success";
        QTest::newRow("German") << QByteArray("de_DE.UTF-8") << "\u00dcber Padwright"
                                << "Erfolg";
        QTest::newRow("Turkish") << QByteArray("tr_TR.UTF-8") << "Padwright Hakk\u0131nda"
                                 << "Ba\u015far\u0131l\u0131";
    }
    void mainWindowSelectsTheLanguage() {
        QFETCH(QByteArray, locale);
        QFETCH(QString, aboutCaption);
        QFETCH(QString, successCaption);
        auto form = MainWindowIn(locale);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->About1->text(), QString("&About...")); // the main window stays English

        // "About..." opens the box modally; it is gone once closed.
        QString shownCaption;
        QPointer<QWidget> modal;
        QTimer::singleShot(0, this, [&] {
            modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<TAboutBox*>(modal.data())) {
                shownCaption = box->windowTitle();
                QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
            }
        });
        form->About1->trigger();
        QCOMPARE(shownCaption, aboutCaption);
        QTRY_VERIFY(modal.isNull());

        // A generation run translates the caption of its message, not the text.
        QTemporaryDir out;
        form->Edit8->setText(out.path());
        form->Memo1->setPlainText("a.txt");
        QVERIFY(GenerateAndWait(*form));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].caption, successCaption);
        QVERIFY(m_messages[0].text.startsWith("Completed!\r\rFiles saved to: "));
    }

    void picturesAtTwiceTheScale() {
        for (const QPixmap& p : {pictures::Logo(QSize(344, 105), 2.0), pictures::Cat(QSize(320, 220), 2.0)}) {
            QCOMPARE(p.devicePixelRatio(), 2.0);
            QCOMPARE(p.deviceIndependentSize().toSize(), p.size() / 2);
            const QImage img = p.toImage();
            int opaque = 0;
            for (int y = 0; y < img.height(); y += 4)
                for (int x = 0; x < img.width(); x += 4)
                    opaque += qAlpha(img.pixel(x, y)) == 255;
            QVERIFY(opaque > 200);                 // something is drawn
            QVERIFY(qAlpha(img.pixel(0, 0)) == 0); // on a transparent ground
        }
        const QIcon arrow = pictures::Arrow();
        QCOMPARE(arrow.availableSizes().size(), 2);
    }
};

QTEST_MAIN(TestAboutBox)
#include "TestAboutBox.moc"

/*
 * Tests the update check of the main window, the notice it opens and the feedback dialog, with
 * TestService giving the answers and recording the requests. initTestCase runs once and needs a
 * running service; init then empties the records and installs handlers that store messages and
 * opened links. The state of the update check, the language table and the timer settings are
 * shared by the whole process, so startProgram and cleanup set them back between tests. Feedback
 * tests fill in the form, send it and compare the recorded fields, the message shown and whether
 * the form is still there.
 */
#include "AppForm.h"
#include "Dialogs.h"
#include "FeedbackForm.h"
#include "Messages.h"
#include "NewVer.h"
#include "TestService.h"
#include "TestSupport.h"
#include "WindowSupport.h"
#include "i18n/Language.h"
#include "online/Check.h"
#include "platform/Online.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <utility>

using namespace padwright;
using namespace padwright::test;
using padwright::gui::MessageIcon;
using padwright::gui::ShownMessage;
using padwright::gui::TAppForm;
using padwright::gui::TFeedbackForm;
using padwright::gui::TNewVer;

namespace {

// Builds an answer to the update check in which only the version varies. The address in it is the
// one that checkAnnouncesANewVersion expects to be opened by a click on the link.
QByteArray Answer(const QByteArray& version) {
    return "<version>" + version +
           "</version>\r\n<url>https://dl.example.org/pw.exe</url>\r\n<message/>\r\n<result>1</result>\r\n";
}

// Sends one mouse event directly, so its effect is complete on return. As Qt defines it, a move
// names no button of its own but lists the held one, while a release names the button and lists
// none as held. The global position is worked out when sending, so after the window has moved, the
// same local point gives another global one.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestOnlineWindows : public QObject {
    Q_OBJECT

private:
    TestService m_service;
    std::vector<ShownMessage> m_messages;
    // The targets handed to the shell handler, in order; tests read them here and nothing is
    // launched.
    QStringList m_opened;

    // Opens the program's settings file anew for each call. QSettings cannot be copied; returning
    // it by value works because C++17 builds the object directly in the caller.
    QSettings settings() const {
        return QSettings(platform::SettingsKeyLocation(online::SettingsKeyName("QUARLEX - Padwright")),
                         QSettings::IniFormat);
    }
    // A main window whose update check runs a fresh pass of its own, as at a program start.
    std::unique_ptr<TAppForm> startProgram() {
        // This state outlives the windows. The flags of an earlier test would still be set when
        // the next window starts, so they are cleared before TAppForm is constructed.
        online::CheckState& check = online::SharedCheck();
        check.CheckerStarted = false;
        check.CheckFinished = false;
        check.UpdateAvailable = false;
        check.SettingsRegistry.reset();
        auto form = std::make_unique<TAppForm>();
        form->show();
        return form;
    }
    // The version is always 2.1, which the expected link captions repeat; only the address differs
    // between tests.
    std::unique_ptr<TNewVer> popup(const QString& url) {
        return std::make_unique<TNewVer>(nullptr, QStringLiteral("2.1"), url);
    }

private slots:
    void initTestCase() {
        // If this fails, Qt Test runs none of the test functions, since nearly all the checks on
        // requests need the service.
        QVERIFY(m_service.running());
        SetTestIdentity();
        // The check's timer ticks in tens of milliseconds here instead of seconds.
        gui::UpdateTimers.checker = 20;
    }
    void init() {
        m_service.startTest();
        m_messages.clear();
        m_opened.clear();
        gui::SetMessageHandler([this](const ShownMessage& m) { m_messages.push_back(m); });
        gui::SetShellHandler([this](const QString& target) { m_opened << target; });
    }
    // noticeTranslated and translatedVote change the language globals, and closeButtonAndTimeout
    // counts PopupLifeTicks down to 0. Without this reset, later tests would get German captions
    // or a notice with no ticks left.
    void cleanup() {
        ResetWindowHooks();
        ActiveLanguageFile.clear();
        LanguageTable.clear();
        gui::PopupLifeTicks = 11;
    }

    // ---- the check from the main window, and the notice

    void checkAnnouncesANewVersion() {
        m_service.answer(Answer("2.1"));
        const auto form = startProgram();
        // The menu item stays disabled until the check has finished, so the tests use it as the
        // signal that the result is in.
        QVERIFY(!form->UpdateNotifications1->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(form->UpdateNotifications1->isEnabled(), 10000);
        QVERIFY(!form->TimerChecker->isActive());
        QVERIFY(form->UpdateNotifications1->isChecked());
        QCOMPARE(m_service.newRequests().size(), 1);

        // The notice is a child of the main window, which is how noticesOffAtTheNextRun can tell
        // that none was made.
        auto* notice = form->findChild<TNewVer*>();
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->Label1->text(), QStringLiteral("UPDATE AVAILABLE"));
        QCOMPARE(notice->Label2->text(), QStringLiteral("Click to download Padwright 2.1"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The notice sits 5 pixels from the top and right edges. QRect::right() is the last column
        // inside the screen, hence the + 1: with a screen 1920 wide at x 0, right() is 1919 and
        // the left edge is 1920 - 320 - 5 = 1595. The comparison is retried because a window
        // system may place the window late.
        QTRY_COMPARE(notice->geometry(), QRect(screen.right() + 1 - 320 - 5, screen.top() + 5, 320, 68));
        QVERIFY(notice->windowFlags().testFlag(Qt::Tool)); // no taskbar button of its own
        // The notice must not take the focus from the main window when it appears.
        QCOMPARE(QApplication::activeWindow(), form.get());

        // Switching notices off is stored at once and leaves this run's notice alone.
        form->UpdateNotifications1->trigger();
        QVERIFY(!form->UpdateNotifications1->isChecked());
        QCOMPARE(settings().value("Settings/ShowUpdate").toString(), QStringLiteral("0"));
        QVERIFY(notice->isVisible());
        form->UpdateNotifications1->trigger();
        QCOMPARE(settings().value("Settings/ShowUpdate").toString(), QStringLiteral("1"));

        QTest::mouseClick(notice->Label2, Qt::LeftButton);
        QCOMPARE(m_opened, QStringList{QStringLiteral("https://dl.example.org/pw.exe")});
        QVERIFY(!notice->isVisible());
    }

    void noticesOffAtTheNextRun() {
        // The temporary QSettings is destroyed at the end of this statement and writes its value
        // then, before the window is started and reads it.
        QSettings(settings().fileName(), QSettings::IniFormat).setValue("Settings/ShowUpdate", "0");
        m_service.answer(Answer("2.1"));
        const auto form = startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(form->UpdateNotifications1->isEnabled(), 10000);
        QVERIFY(!form->UpdateNotifications1->isChecked());
        QVERIFY(!form->findChild<TNewVer*>());
        // With notices off, the check finishes without asking the service, yet HowMany must still
        // read 1.
        QCOMPARE(m_service.newRequests().size(), 0);
        QCOMPARE(settings().value("Settings/HowMany").toString(), QStringLiteral("1"));

        // A setting that cannot be saved is reported; the check mark has changed all the same.
        const QString file = settings().fileName();
        QVERIFY(QFile::remove(file));
        // A folder with the file's name makes saving fail without depending on access rights.
        QVERIFY(QDir().mkdir(file));
        form->UpdateNotifications1->trigger();
        QVERIFY(form->UpdateNotifications1->isChecked());
        QCOMPARE(m_messages.size(), std::size_t(1));
        QCOMPARE(m_messages[0].caption, QStringLiteral("Padwright"));
        QVERIFY(m_messages[0].text.contains(QStringLiteral("ShowUpdate")));
        QCOMPARE(m_messages[0].icon, MessageIcon::Error);
    }

    void linkTarget_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        // Expected wherever the address does not begin with http or https. The scheme is compared
        // without regard to case, and an accepted address is opened exactly as given, upper case
        // included.
        const QString home = QStringLiteral("http://www.example.com/");
        QTest::newRow("https") << "https://dl.example.org/a.exe"
                               << "https://dl.example.org/a.exe";
        QTest::newRow("upper-case http") << "HTTP://dl.example.org/a"
                                         << "HTTP://dl.example.org/a";
        QTest::newRow("empty") << QString() << home;
        QTest::newRow("other scheme") << "ftp://dl.example.org/a" << home;
        QTest::newRow("no scheme") << "dl.example.org/a" << home;
    }
    void linkTarget() {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        qputenv("PADWRIGHT_HOME_HOST", "www.example.com");
        // A failing QCOMPARE returns from the function at once; the guard removes the variable
        // even then, so later rows and tests do not see it.
        const auto restore = qScopeGuard([] { qunsetenv("PADWRIGHT_HOME_HOST"); });
        const auto notice = popup(url);
        QTRY_VERIFY(notice->isVisible());
        notice->Label2Click();
        QCOMPARE(m_opened, QStringList{opened});
        QVERIFY(!notice->isVisible());
    }

    void closeButtonAndTimeout() {
        auto notice = popup(QString());
        QTRY_VERIFY(notice->isVisible());
        QTest::mouseClick(notice->Button1, Qt::LeftButton);
        QVERIFY(!notice->isVisible());
        QVERIFY(m_opened.isEmpty());

        // Left alone, it closes when the count of TimerClose runs out (11 ticks in a real run):
        // still open after the first tick, closed after the second.
        gui::PopupLifeTicks = 2;
        // std::exchange sets the longer interval and hands back the old one. It applies only while
        // the notice is constructed and is restored before the first check that could leave the
        // function. At 250 ms a tick, the value 1 lasts long enough for the retried comparison to
        // see it.
        const int second = std::exchange(gui::UpdateTimers.close, 250);
        // The assignment also destroys the first notice, which was closed by its button.
        notice = popup(QString());
        gui::UpdateTimers.close = second;
        QTRY_VERIFY(notice->isVisible());
        QTRY_COMPARE(gui::PopupLifeTicks, 1);
        QVERIFY(notice->isVisible());
        QTRY_VERIFY(!notice->isVisible());
        QCOMPARE(gui::PopupLifeTicks, 0);
    }

    // Left and middle button drag the notice by any part listed here except the link, which is
    // there to be clicked. The button is stored as an int and cast back in dragging.
    void dragging_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("icon") << "Image1" << int(Qt::LeftButton) << true;
        QTest::newRow("heading") << "Label1" << int(Qt::LeftButton) << true;
        QTest::newRow("background") << "Panel1" << int(Qt::LeftButton) << true;
        QTest::newRow("close strip") << "Panel3" << int(Qt::LeftButton) << true;
        QTest::newRow("middle button") << "Image1" << int(Qt::MiddleButton) << true;
        QTest::newRow("right button") << "Image1" << int(Qt::RightButton) << false;
        QTest::newRow("link") << "Label2" << int(Qt::LeftButton) << false;
    }
    void dragging() {
        QFETCH(QString, part);
        QFETCH(int, button);
        QFETCH(bool, moves);
        const auto notice = popup(QString());
        QTRY_VERIFY(notice->isVisible());
        // The position is read only after the notice has its final size, so that a late layout
        // change is not taken for a drag.
        QTRY_COMPARE(notice->size(), QSize(320, 68));
        const QPoint before = notice->pos();
        auto* widget = notice->findChild<QWidget*>(part);
        QVERIFY(widget);
        const QPoint start = widget->rect().center();
        SendMouse(widget, QEvent::MouseButtonPress, start, Qt::MouseButton(button));
        SendMouse(widget, QEvent::MouseMove, start + QPoint(-40, 25), Qt::MouseButton(button));
        // The pointer moved by (-40, 25) on the screen, and the window must follow by exactly that
        // amount, or not at all.
        QCOMPARE(notice->pos(), moves ? before + QPoint(-40, 25) : before);
        SendMouse(widget, QEvent::MouseButtonRelease, start + QPoint(-40, 25), Qt::MouseButton(button));
        // Once released, moving the mouse drags no more.
        const QPoint after = notice->pos();
        // This move still reports the button as held, although it was released. The notice must
        // therefore remember the end of the drag itself and not rely on the buttons in the event.
        SendMouse(widget, QEvent::MouseMove, start, Qt::MouseButton(button));
        QCOMPARE(notice->pos(), after);
    }

    void linkColourFollowsTheCursor() {
        const auto notice = popup(QString());
        QTRY_VERIFY(notice->isVisible());
        QTRY_COMPARE(notice->size(), QSize(320, 68));
        QCursor::setPos(notice->Label2->mapToGlobal(notice->Label2->rect().center()));
        // Some platforms ignore setPos. The cursor is read back, and the test is skipped if it did
        // not arrive over the link.
        if (!notice->Label2->rect().contains(notice->Label2->mapFromGlobal(QCursor::pos())))
            QSKIP("this platform does not move the cursor");
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        QTRY_COMPARE_WITH_TIMEOUT(notice->Label2->palette().color(QPalette::WindowText), highlight, 300);
        // This point lies left of and above the notice, so the cursor is no longer over the link
        // and the normal text colour must return within 300 ms.
        QCursor::setPos(notice->mapToGlobal(QPoint(-50, -50)));
        QTRY_COMPARE_WITH_TIMEOUT(notice->Label2->palette().color(QPalette::WindowText), text, 300);
    }

    void noticeTranslated() {
        ActiveLanguageFile = QStringLiteral("de.lang.txt");
        // An entry holds the original text in braces, followed by its translation. Only "Click to
        // download" is looked up; the program name and version are added after it. The table is
        // filled before the notice is built because the captions are checked straight after
        // construction.
        LanguageTable = {QStringLiteral("{UPDATE AVAILABLE}NEUE VERSION"),
                         QStringLiteral("{Click to download}Hier herunterladen:")};
        const auto notice = popup(QString());
        QCOMPARE(notice->Label1->text(), QStringLiteral("NEUE VERSION"));
        QCOMPARE(notice->Label2->text(), QStringLiteral("Hier herunterladen: Padwright 2.1"));
    }

    // ---- feedback

    void feedbackLayout() {
        TFeedbackForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Padwright feedback"));
        QCOMPARE(form.size(), QSize(525, 326));
        // The window is centred, frame included, in the part of the screen left free by taskbars
        // and the like.
        QCOMPARE(form.frameGeometry().center(), form.screen()->availableGeometry().center());
        QCOMPARE(QApplication::focusWidget(), form.Memo1);
        QCOMPARE(form.Edit1->maxLength(), 100);
        QCOMPARE(form.Panel4->text(), QStringLiteral("I like it!"));
        QCOMPARE(form.Panel5->text(), QStringLiteral("I dislike it!"));
        // Tab in the comment field must move on to the address field instead of inserting a tab
        // character.
        QTest::keyClick(form.Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Edit1);
        QTest::keyClick(form.Edit1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.BitBtn1);
        // Five characters over the limit are cut off, even when the text is set by code and not
        // typed.
        form.Memo1->setPlainText(QString(10005, QLatin1Char('a')));
        QCOMPARE(form.Memo1->toPlainText().size(), 10000);
    }

    // The two panels act as one switch with three states. Pressing a panel selects its vote and
    // clears the other, and pressing the selected one again returns to no vote. The picture on a
    // panel counts as the panel itself, and the right button is ignored.
    void voteToggles() {
        TFeedbackForm form;
        form.show();
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        const QColor face = QApplication::palette().color(QPalette::Button);
        // Reads both panel colours at the moment of the call, so the same lambda serves after each
        // press.
        const auto colours = [&] {
            return std::pair(form.Panel4->palette().color(QPalette::Window),
                             form.Panel5->palette().color(QPalette::Window));
        };
        QTest::mousePress(form.Panel4, Qt::RightButton);
        QCOMPARE(form.vote(), online::Vote::None);
        QTest::mousePress(form.Image1, Qt::LeftButton);
        QCOMPARE(form.vote(), online::Vote::Like);
        QCOMPARE(colours(), std::pair(highlight, face));
        QCOMPARE(form.Panel4->frameShadow(), QFrame::Sunken);
        QTest::mousePress(form.Panel5, Qt::LeftButton);
        QCOMPARE(form.vote(), online::Vote::Dislike);
        QCOMPARE(colours(), std::pair(face, highlight));
        QCOMPARE(form.Panel4->frameShadow(), QFrame::Raised);
        QTest::mousePress(form.Image2, Qt::LeftButton);
        QCOMPARE(form.vote(), online::Vote::None);
        QCOMPARE(colours(), std::pair(face, face));
    }

    // The feedback field is built from the vote's caption, a CR and the trimmed comment, whose
    // inner line breaks become CR LF. Without a vote it holds the comment alone. An empty address
    // leaves the email field out, and a given one is trimmed. Only the answer OK in capitals, with
    // or without a line break after it, counts as delivered.
    void send_data() {
        QTest::addColumn<bool>("like");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("delivered");
        // These fields come first in every request, in this order.
        const QStringList head = {"cmd=feedback", "appname=QUARLEX - Padwright", "version=2.0"};
        QTest::newRow("vote, OK and a line break")
            << true << " Nice\n"
            << QString() << QByteArray("OK\r\n") << (head + QStringList{"feedback=I like it!\rNice"}) << true;
        QTest::newRow("address") << false << "Nice"
                                 << " anna+pw@mail.example.org " << QByteArray("OK")
                                 << (head + QStringList{"feedback=Nice", "email=anna+pw@mail.example.org"}) << true;
        QTest::newRow("lines of the comment")
            << true << "First\nSecond\n\nThird\n"
            << QString() << QByteArray("OK")
            << (head + QStringList{"feedback=I like it!\rFirst\r\nSecond\r\n\r\nThird"}) << true;
        QTest::newRow("ok in lower case")
            << false << "Nice" << QString() << QByteArray("ok") << (head + QStringList{"feedback=Nice"}) << false;
    }
    void send() {
        QFETCH(bool, like);
        QFETCH(QString, comment);
        QFETCH(QString, email);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, fields);
        QFETCH(bool, delivered);
        m_service.answer(answer);
        QPointer<TFeedbackForm> form = new TFeedbackForm;
        form->show();
        if (like)
            QTest::mousePress(form->Panel4, Qt::LeftButton);
        form->Memo1->setPlainText(comment);
        form->Edit1->setText(email);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        // Sending has finished when the click returns, so no override cursor may remain, and the
        // requests can be read below without waiting.
        QVERIFY(!QApplication::overrideCursor());

        const QList<QJsonObject> requests = m_service.newRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0]["path"].toString(), QStringLiteral("/php/feedback.php"));
        QCOMPARE(TestService::fields(requests[0]), fields);
        QCOMPARE(m_messages.size(), std::size_t(1));
        if (delivered) {
            QCOMPARE(m_messages[0].caption, QStringLiteral("Success"));
            QCOMPARE(m_messages[0].text, QStringLiteral("Your feedback is received.\r\rThank you!"));
            QCOMPARE(m_messages[0].icon, MessageIcon::Information);
            // After a delivery the form closes and deletes itself, so the test must not delete it.
            QTRY_VERIFY(form.isNull());
        } else {
            QCOMPARE(m_messages[0].caption, QStringLiteral("Failure"));
            QCOMPARE(m_messages[0].text,
                     QStringLiteral(
                         "Something went wrong. Your feedback could not be delivered.\r\rPlease try again later."));
            QCOMPARE(m_messages[0].icon, MessageIcon::Error);
            // After a failure the form stays open with the comment untouched, ready for another
            // try. It was never closed, so the test deletes it.
            QVERIFY(form && form->isVisible());
            QCOMPARE(form->Memo1->toPlainText(), comment);
            delete form;
        }
    }

    // An empty message column means that no message may appear. The comment is checked before the
    // address: with both wrong, the focus goes to the comment and nothing is said about the
    // address.
    void nothingSent_data() {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank comment") << " \t\r\n " << QString() << "Memo1" << QString();
        QTest::newRow("blank comment, bad address") << " "
                                                    << "x"
                                                    << "Memo1" << QString();
        QTest::newRow("blank inside the address") << "Nice"
                                                  << "an na@example.com"
                                                  << "Edit1"
                                                  << "Invalid e-mail address!";
        QTest::newRow("non-ascii address") << "Nice"
                                           << "jürgen@example.com"
                                           << "Edit1"
                                           << "Invalid e-mail address!";
    }
    void nothingSent() {
        QFETCH(QString, comment);
        QFETCH(QString, email);
        QFETCH(QString, focus);
        QFETCH(QString, message);
        TFeedbackForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::mousePress(form.Panel4, Qt::LeftButton); // a vote alone is not sent either
        form.Memo1->setPlainText(comment);
        form.Edit1->setText(email);
        // The focus starts on the Send button, so finding it on Memo1 or Edit1 afterwards shows
        // that the form moved it there.
        form.BitBtn1->setFocus();
        form.BitBtn1Click();
        QCOMPARE(m_service.newRequests().size(), 0);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        if (message.isEmpty()) {
            QVERIFY(m_messages.empty());
        } else {
            QCOMPARE(m_messages.size(), std::size_t(1));
            QCOMPARE(m_messages[0].caption, QStringLiteral("Failure"));
            QCOMPARE(m_messages[0].text, message);
            QCOMPARE(m_messages[0].icon, MessageIcon::Error);
        }
        QVERIFY(form.isVisible());
    }

    void translatedVote() {
        ActiveLanguageFile = QStringLiteral("de.lang.txt");
        // Only these three texts have a translation. The window title is put together from the
        // program name and the translated word.
        LanguageTable = {QStringLiteral("{I dislike it!}Gefällt mir nicht!"), QStringLiteral("{feedback}Rückmeldung"),
                         QStringLiteral("{Failure}Fehler")};
        // Any answer other than OK counts as a failure, which brings up the message with the
        // translated caption.
        m_service.answer("nope");
        TFeedbackForm form;
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Padwright Rückmeldung"));
        QCOMPARE(form.Panel5->text(), QStringLiteral("Gefällt mir nicht!"));
        QTest::mousePress(form.Panel5, Qt::LeftButton);
        form.Memo1->setPlainText(QStringLiteral("Zu bunt"));
        form.BitBtn1Click();
        const QList<QJsonObject> requests = m_service.newRequests();
        QCOMPARE(requests.size(), 1);
        // A translated vote is sent in English first, with the translation in brackets after it.
        // No address was entered, so feedback is the last field.
        QCOMPARE(TestService::fields(requests[0]).last(),
                 QStringLiteral("feedback=I dislike it! (Gefällt mir nicht!)\rZu bunt"));
        QCOMPARE(m_messages.at(0).caption, QStringLiteral("Fehler"));
    }

    void escapeCloses_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("comment") << "Memo1";
        QTest::newRow("address") << "Edit1";
        QTest::newRow("Send") << "BitBtn1";
    }
    void escapeCloses() {
        QFETCH(QString, control);
        QPointer<TFeedbackForm> form = new TFeedbackForm;
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // The comment is filled in, so closing with Escape must neither ask about the text nor
        // send it.
        form->Memo1->setPlainText(QStringLiteral("Nice"));
        auto* widget = form->findChild<QWidget*>(control);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Escape);
        QTRY_VERIFY(form.isNull());
        QCOMPARE(m_service.newRequests().size(), 0);
    }

    void menuOpensAModalDialog() {
        const auto form = startProgram();
        QPointer<QWidget> shown;
        // Queued before the trigger because the modal dialog can keep trigger() from returning.
        // The callback then runs in the dialog's own event loop and closes it.
        QTimer::singleShot(0, [&] {
            shown = QApplication::activeModalWidget();
            if (shown)
                shown->close();
        });
        form->SendFeedback1->trigger();
        // By now the closed dialog may or may not have been destroyed, so the pointer is allowed
        // to be null already; the next line waits until it is.
        QVERIFY(qobject_cast<TFeedbackForm*>(shown.data()) || shown.isNull());
        QTRY_VERIFY(shown.isNull()); // destroyed when closed
        QVERIFY(!form->findChild<TFeedbackForm*>());
    }
};

QTEST_MAIN(TestOnlineWindows)
#include "TestOnlineWindows.moc"

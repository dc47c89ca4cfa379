#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace padwright::gui {

// Ticks of TimerClose left before the update notice closes itself; program-wide, never reset.
extern qint64 PopupLifeTicks;

// The intervals of the update check's timers in milliseconds, read when a window is made: the main
// window's TimerChecker and the notice's TimerStart, TimerClose and TimerLink. Tests shorten them so
// that they do not wait on real seconds.
struct UpdateTimerIntervals {
    int checker = 1000;
    int start = 1;
    int close = 1000;
    int link = 100;
};
extern UpdateTimerIntervals UpdateTimers;

// The update notice: a small frameless window at the top right of the primary screen that names
// the new version, links to its download and closes itself after about eleven seconds. It is
// created hidden, shows itself without taking the focus from the main window, and can be dragged.
class TNewVer : public QWidget {
    Q_OBJECT

public:
    TNewVer(QWidget* mainWindow, const QString& latestVersion, const QString& downloadUrl);

    QFrame* Panel1;       // the whole notice
    QLabel* Image1;       // the program icon
    QFrame* Panel2;       // the text strip
    QLabel* Label1;       // "UPDATE AVAILABLE"
    QLabel* Label2;       // "Click to download ...", a link
    QFrame* Panel3;       // the close strip
    QPushButton* Button1; // close
    QTimer* TimerStart;   // opens the notice once it exists
    QTimer* TimerClose;   // counts PopupLifeTicks down, then closes
    QTimer* TimerLink;    // highlights Label2 under the mouse

public slots:
    void TimerStartTimer();
    void TimerCloseTimer();
    void TimerLinkTimer();
    void Label2Click();
    void Button1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormMouseDown(QMouseEvent* event);
    void FormMouseMove(QMouseEvent* event);
    void FormMouseUp();
    // The 100 ms window animation: growing out of the centre, or shrinking into it.
    void animate(bool opening, const std::function<void()>& done);

    QWidget* m_mainWindow;
    QString m_downloadUrl;
    bool dragging = false;
    int dx = 0;
    int dy = 0;
};

} // namespace padwright::gui

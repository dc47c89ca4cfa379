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

// The update notice: a small frameless window at the top right of the primary screen that names
// the new version, links to its download and closes itself after about eleven seconds. It is
// created hidden, shows itself without taking the focus from the main window, and can be dragged.
class TNewVer : public QWidget {
    Q_OBJECT

public:
    TNewVer(QWidget* mainWindow, const QString& latestVersion, const QString& downloadUrl);

    QFrame* Panel1;
    QLabel* Image1;
    QFrame* Panel2;
    QLabel* Label1;
    QLabel* Label2;
    QFrame* Panel3;
    QPushButton* Button1;
    QTimer* TimerStart;
    QTimer* TimerClose;
    QTimer* TimerLink;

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

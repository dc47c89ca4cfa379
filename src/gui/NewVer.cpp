#include "NewVer.h"

#include "AppIdentity.h"
#include "Dialogs.h"
#include "i18n/Language.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace padwright::gui {

qint64 PopupLifeTicks = 11;
UpdateTimerIntervals UpdateTimers;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 68;
constexpr int kAnimationMs = 100;

QFrame* Strip(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameStyle(QFrame::NoFrame);
    return frame;
}

QTimer* Timer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

} // namespace

TNewVer::TNewVer(QWidget* mainWindow, const QString& latestVersion, const QString& downloadUrl)
    // A tool window of the main window: on top, with no taskbar button of its own.
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_mainWindow(mainWindow),
      m_downloadUrl(downloadUrl) {
    setObjectName(QStringLiteral("NewVer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::ArrowCursor);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    setFont(font);
    setFixedSize(kWidth, kHeight);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    outer->addWidget(Panel1);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(60, 60);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/padwright.svg")).pixmap(48, 48));
    row->addSpacing(3);
    row->addWidget(Image1);

    Panel2 = Strip(Panel1, "Panel2");
    // A press on the labels' strip is neither a drag nor a click on the panel behind it.
    Panel2->setAttribute(Qt::WA_NoMousePropagation);
    auto* column = new QVBoxLayout(Panel2);
    column->setContentsMargins(3, 3, 3, 0);
    column->setSpacing(0);
    Label1 = new QLabel(TranslateText(QStringLiteral("UPDATE AVAILABLE")), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont bold = font;
    bold.setBold(true);
    Label1->setFont(bold);
    column->addWidget(Label1);
    Label2 = new QLabel(TranslateText(QStringLiteral("Click to download")) + QLatin1Char(' ') +
                            QString::fromStdString(Identity().AppProductName) + QLatin1Char(' ') + latestVersion,
                        Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    QFont underlined = font;
    underlined.setUnderline(true);
    Label2->setFont(underlined);
    Label2->setCursor(Qt::PointingHandCursor);
    column->addWidget(Label2, 1);
    row->addWidget(Panel2, 1);

    Panel3 = Strip(Panel1, "Panel3");
    Panel3->setFixedWidth(22);
    auto* side = new QVBoxLayout(Panel3);
    side->setContentsMargins(0, 0, 0, 0);
    Button1 = new QPushButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(22, 22);
    Button1->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setFocusPolicy(Qt::NoFocus);
    side->addWidget(Button1);
    side->addStretch(1);
    row->addWidget(Panel3);

    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(Panel3), static_cast<QWidget*>(Label2)})
        w->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TNewVer::Button1Click);

    // FormCreate: the top right corner of the primary screen, 5 pixels in from both edges.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + area.width() - kWidth - 5, area.y() + 5);
    }

    TimerStart = Timer(this, "TimerStart", UpdateTimers.start);
    TimerClose = Timer(this, "TimerClose", UpdateTimers.close);
    TimerLink = Timer(this, "TimerLink", UpdateTimers.link);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);
    for (QTimer* timer : {TimerStart, TimerClose, TimerLink})
        timer->start();
}

void TNewVer::animate(bool opening, const std::function<void()>& done) {
    const QRect full(pos(), QSize(kWidth, kHeight));
    const QPoint centre = full.center();
    // Opening grows sideways out of the centre line; closing shrinks into the centre point.
    const QRect small = opening ? QRect(centre.x(), full.y(), 1, kHeight) : QRect(centre, QSize(1, 1));
    setMinimumSize(1, 1);
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(opening ? small : full);
    animation->setEndValue(opening ? full : small);
    connect(animation, &QPropertyAnimation::finished, this, [this, full, done] {
        done(); // first: a closing notice hides before it gets its size back
        setGeometry(full);
        setFixedSize(kWidth, kHeight);
    });
    if (opening) {
        setGeometry(small);
        show();
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TNewVer::TimerStartTimer() {
    TimerStart->stop();
    animate(true, [] {});
    if (m_mainWindow)
        m_mainWindow->activateWindow(); // the popup leaves the focus where the user works
}

void TNewVer::TimerCloseTimer() {
    if (--PopupLifeTicks > 0)
        return;
    TimerClose->stop();
    animate(false, [this] { close(); });
}

void TNewVer::TimerLinkTimer() {
    const bool over = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
    QPalette palette = Label2->palette();
    palette.setColor(QPalette::WindowText,
                     QApplication::palette().color(over ? QPalette::Highlight : QPalette::WindowText));
    Label2->setPalette(palette);
}

void TNewVer::Label2Click() {
    const bool web = m_downloadUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     m_downloadUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (web)
        ShellOpen(m_downloadUrl);
    else
        OpenPage(HomePageAddress(), QCoreApplication::applicationDirPath());
    close();
}

void TNewVer::Button1Click() {
    close();
}

void TNewVer::closeEvent(QCloseEvent* event) {
    // Closing hides the notice for good: nothing of it runs on.
    for (QTimer* timer : {TimerStart, TimerClose, TimerLink})
        timer->stop();
    QWidget::closeEvent(event);
}

bool TNewVer::eventFilter(QObject* watched, QEvent* event) {
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse)
        return false;
    if (watched == Label2) {
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
            Label2->rect().contains(mouse->position().toPoint()))
            Label2Click();
        return true; // the link never starts a drag
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        FormMouseDown(mouse);
        return true;
    case QEvent::MouseMove:
        FormMouseMove(mouse);
        return true;
    case QEvent::MouseButtonRelease:
        FormMouseUp();
        return true;
    default:
        return false;
    }
}

void TNewVer::FormMouseDown(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        return;
    dragging = true;
    const QPoint point = event->globalPosition().toPoint();
    dx = point.x();
    dy = point.y();
}

void TNewVer::FormMouseMove(QMouseEvent* event) {
    if (!dragging)
        return;
    const QPoint point = event->globalPosition().toPoint();
    move(pos() + QPoint(point.x() - dx, point.y() - dy));
    dx = point.x();
    dy = point.y();
}

void TNewVer::FormMouseUp() {
    dragging = false;
}

} // namespace padwright::gui

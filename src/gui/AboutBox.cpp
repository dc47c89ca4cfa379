/*
 * Builds and drives the About window: a black box whose margins show falling characters, with a
 * central panel that can be dragged and slid aside to reveal a picture. The constructor creates
 * the controls with English captions, then FormCreate starts the animation and puts in the
 * translated texts and pictures. A timer draws each animation step into an image, m_backing, and
 * paintEvent copies that image to the window. Mouse events of the child widgets come through one
 * event filter, which turns them into drags, double-clicks or a click on the link. PopupBelow
 * keeps its memory outside the window, shared by the whole process.
 */
#include "AboutBox.h"

#include "AppIdentity.h"
#include "Dialogs.h"
#include "Messages.h"
#include "ProgramFiles.h"
#include "about/Pictures.h"
#include "i18n/Language.h"
#include "platform/Platform.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace padwright::gui {
namespace {

// The memory of PopupBelow, shared by every About box of the run.
struct PopupMemory {
    // QPointer turns null when its object is destroyed, so a button or menu of a closed box cannot
    // be mistaken for a new one that happens to get the same address.
    QPointer<QPushButton> button;
    QPointer<QMenu> menu;
    std::uint32_t closedAt = 0;
    std::function<std::uint32_t()> clock;
    std::function<void(QMenu*, QPoint)> handler;
};

// The static is built at the first call and lives until the program ends, so a clock or handler
// once set stays in force for later boxes too.
PopupMemory& Popup() {
    static PopupMemory memory;
    return memory;
}

// The counter is 32 bits wide and may wrap, so callers compare ticks by unsigned subtraction, not
// by order.
std::uint32_t PopupTicks() {
    return Popup().clock ? Popup().clock() : platform::TickCount();
}

// Draws the drops into the backing image of the box.
class ImageCanvas : public MatrixCanvas {
public:
    // drawText places text by its baseline, while the matrix gives the top of a cell; the ascent,
    // measured once here, is what drawChar adds to get from one to the other.
    ImageCanvas(QImage& image, const QFont& font) : m_painter(&image), m_ascent(QFontMetrics(font).ascent()) {
        m_painter.setFont(font);
    }
    void fillBlack(int x, int y, int width, int height) override { m_painter.fillRect(x, y, width, height, Qt::black); }
    // The cell is blacked out first, since the image keeps its earlier contents and the new
    // character would otherwise be drawn over the old one.
    void drawChar(int x, int y, QChar ch, MatrixColour colour) override {
        m_painter.fillRect(x, y, DropMatrix::charWidth, DropMatrix::charHeight, Qt::black);
        m_painter.setPen(QColor(colour.red, colour.green, colour.blue));
        m_painter.drawText(QPoint(x, y + m_ascent), QString(ch));
    }

private:
    QPainter m_painter;
    int m_ascent;
};

// A monospaced font whose lines fit the 12-pixel cell, internal leading included.
QFont MatrixFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    int size = DropMatrix::charHeight;
    font.setPixelSize(size);
    // The pixel size shrinks one step at a time until the whole line height fits the cell. The
    // loop ends at 6 pixels even if the font is still too tall, so it stops for any font.
    while (size > 6 && QFontMetrics(font).height() > DropMatrix::charHeight)
        font.setPixelSize(--size);
    return font;
}

QFont Tahoma(int pixels, bool underline = false, const QString& family = QStringLiteral("Tahoma")) {
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setUnderline(underline);
    return font;
}

// "About %s" with the product name; a translation that does not hold exactly one "%s"
// cannot be formatted and gives way to the English pattern.
QString AboutCaption() {
    // The check guards the replace below, which fills in each "%s" it finds: a translation with
    // none would lose the product name, and one with two would show it twice.
    QString pattern = TranslateText(QStringLiteral("About %s"));
    if (pattern.count(QLatin1String("%s")) != 1)
        pattern = QStringLiteral("About %s");
    return pattern.replace(QLatin1String("%s"), QString::fromStdString(Identity().AppProductName));
}

} // namespace

// The window is made to delete itself on closing, so it must be created with new. With
// WA_OpaquePaintEvent Qt does not clear the background first, which obliges paintEvent to cover
// the whole window. buildControls comes before FormCreate because the latter fills in controls
// that must already exist.
TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_programFolder(QCoreApplication::applicationDirPath()) {
    setObjectName(QStringLiteral("AboutBox"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
    buildControls();
    FormCreate();
}

TAboutBox::~TAboutBox() = default;

// Each control gets a parent and is freed with it. The geometry is in fixed logical pixels for a
// 446 by 374 window. The captions set here are placeholders where FormCreate later sets a
// translated one.
void TAboutBox::buildControls() {
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(446, 374);
    setFont(Tahoma(11));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);

    // The hidden picture lies below the central panel, which covers it until it slides away.
    PanelEgg = new QFrame(this);
    PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
    PanelEgg->setGeometry(0, 0, 324, 220);
    PanelEgg->setAutoFillBackground(true);
    PanelEgg->hide();
    ImageEgg = new QLabel(PanelEgg);
    ImageEgg->setObjectName(QStringLiteral("ImageEgg"));
    ImageEgg->setGeometry(2, 0, 320, 220);
    ImageEgg->setAlignment(Qt::AlignCenter);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The panel leaves margins for the animation: 48 pixels at the left and, since 446 - 48 - 350
    // = 48, the same at the right; 42 above and 374 - 42 - 291 = 41 below.
    Panel1->setGeometry(48, 42, 350, 291);
    Panel1->setAutoFillBackground(true);
    Panel1->setFrameShape(QFrame::Box);
    Panel1->setLineWidth(1);
    QPalette panel = dark;
    panel.setColor(QPalette::WindowText, QColor(0x30, 0x30, 0x30)); // the frame's line
    Panel1->setPalette(panel);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(3, 4, 344, 105);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    // One pixel larger on each side than the 32-pixel icon at (10, 123), so the frame's line runs
    // just outside it.
    Bevel1->setGeometry(9, 122, 34, 34);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setPalette(panel);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(10, 123, 32, 32);
    Image1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setFont(Tahoma(16));
    Label2->setPalette(dark);

    const QString buttonStyle = QStringLiteral("QPushButton { color: white; background: #1b1b1b; border: 1px solid "
                                               "#4a4a4a; border-radius: 3px; padding: 0 6px; }"
                                               "QPushButton:hover { background: #262626; border-color: #7cfc5a; }"
                                               "QPushButton:pressed { background: #0f2a12; }"
                                               "QPushButton:focus { border-color: #7cfc5a; }");
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(49, 226, 122, 33);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Info"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(177, 226, 122, 33);
    BitBtn2->setIcon(pictures::Arrow());
    BitBtn2->setIconSize(QSize(16, 16));
    BitBtn2->setLayoutDirection(Qt::RightToLeft); // the arrow on the right
    for (QPushButton* b : {BitBtn1, BitBtn2}) {
        b->setFont(Tahoma(16));
        b->setStyleSheet(buttonStyle);
    }

    // The maker's web address; the program's README when the build names no home host.
    const std::string homeHost = HomeHost();
    Label5 = new QLabel(homeHost.empty() ? QStringLiteral("README") : QString::fromStdString(homeHost), Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setFont(Tahoma(11, true, QStringLiteral("MS Sans Serif")));
    Label5->setAlignment(Qt::AlignCenter);
    QPalette link = dark;
    link.setColor(QPalette::WindowText, QColor(0x00, 0xFF, 0x00));
    Label5->setPalette(link);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->setToolTip(PageOrReadme(HomePageAddress(), m_programFolder));
    // The height follows the font in use, and the label is then placed from the bottom up: 1 pixel
    // for the panel's line and 3 of space. With a height of 20 its top is at 291 - 1 - 3 - 20 =
    // 267.
    const int linkHeight = QFontMetrics(Label5->font()).height() + 4;
    Label5->setGeometry(4, Panel1->height() - 1 - 3 - linkHeight, Panel1->width() - 8, linkHeight);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Credits1 = PopupMenu1->addAction(QStringLiteral("Acknowledgements..."), this, &TAboutBox::Credits1Click);
    Credits1->setObjectName(QStringLiteral("Credits1"));
    Howtouninstall1 =
        PopupMenu1->addAction(QStringLiteral("How to uninstall..."), this, &TAboutBox::Howtouninstall1Click);
    Howtouninstall1->setObjectName(QStringLiteral("Howtouninstall1"));
    LicensePrivacyPolicy1 =
        PopupMenu1->addAction(QStringLiteral("License..."), this, &TAboutBox::LicensePrivacyPolicy1Click);
    LicensePrivacyPolicy1->setObjectName(QStringLiteral("LicensePrivacyPolicy1"));

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    // The interval sets the speed of the slide, as TimerEggTimer moves the panel by a fixed 5
    // pixels a tick. The timer is not started here; Image1DblClick does that.
    TimerEgg->setInterval(5);
    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);

    // The window can be dragged by its background, its panel and its pictures.
    for (QWidget* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1), static_cast<QWidget*>(Image2),
                       static_cast<QWidget*>(Label2), static_cast<QWidget*>(ImageEgg), static_cast<QWidget*>(Label5)})
        w->installEventFilter(this);
}

// Runs once, from the constructor, after buildControls. The character set is given to the matrix
// before StartMatrix starts it.
void TAboutBox::FormCreate() {
    m_matrix.setCharset(QStringLiteral("qrx"));
    StartMatrix();
    setWindowTitle(AboutCaption());
    ShowProgramIcon();
    Label2->setText(QString::fromStdString(Identity().AppProductName + " " + Identity().AppVersion));
    BitBtn1->setText(TranslateText(QStringLiteral("OK")));
    BitBtn2->setText(TranslateText(QStringLiteral("Info")));
    Credits1->setText(TranslateText(QStringLiteral("Acknowledgements...")));
    Howtouninstall1->setText(TranslateText(QStringLiteral("How to uninstall...")));
    LicensePrivacyPolicy1->setText(TranslateText(QStringLiteral("License...")));
    HighDPIImageYukle();
    // Centres the hidden panel in the window: (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77, which
    // lies wholly behind Panel1 in its resting place.
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
}

// The program's icon: the one of the window that opened the box, else the application's.
void TAboutBox::ShowProgramIcon() {
    QPixmap pixmap = windowIcon().pixmap(QSize(32, 32), devicePixelRatioF());
    if (pixmap.isNull())
        pixmap = pictures::ProgramIcon().pixmap(QSize(32, 32), devicePixelRatioF());
    Image1->setPixmap(pixmap);
}

// The pictures are made anew at the label's size for the current pixel ratio, not scaled from the
// earlier pixmaps, so they stay sharp after a move to another screen.
void TAboutBox::HighDPIImageYukle() {
    const qreal dpr = devicePixelRatioF();
    Image2->setPixmap(pictures::Logo(Image2->size(), dpr));
    ImageEgg->setPixmap(pictures::Cat(ImageEgg->size(), dpr));
}

// Called when the window changes screens, whose pixel ratio may differ. The pictures, the icon and
// the animation's surface all depend on that ratio and are rebuilt together.
void TAboutBox::FormAfterMonitorDpiChanged() {
    HighDPIImageYukle();
    ShowProgramIcon();
    if (!m_backing.isNull())
        LayoutMatrix();
}

// ---- The animation

void TAboutBox::StartMatrix() {
    // The font is chosen before LayoutMatrix and the timer, since each StepMatrix draws with it. A
    // 50 ms interval gives about 20 steps a second.
    m_matrixFont = MatrixFont();
    const QSize outer = frameGeometry().size();
    m_matrix.start(outer.width(), outer.height());
    LayoutMatrix();
    tmTimer->start(50);
}

// Makes a fresh black surface in device pixels: at a ratio of 1.5 the 446 by 374 window needs 669
// by 561. With the ratio set on the image, the drawing code goes on using logical coordinates.
// What was drawn before is lost.
void TAboutBox::LayoutMatrix() {
    const qreal dpr = devicePixelRatioF();
    m_backing = QImage(QSize(qRound(width() * dpr), qRound(height() * dpr)), QImage::Format_RGB32);
    m_backing.setDevicePixelRatio(dpr);
    m_backing.fill(Qt::black);
    m_matrix.layout();
    update();
}

void TAboutBox::StepMatrix() {
    {
        // The inner block ends the canvas, and with it the QPainter on m_backing, before the
        // repaint is asked for. An image should not have a painter still open on it when another
        // paints from it.
        ImageCanvas canvas(m_backing, m_matrixFont);
        m_matrix.step(canvas);
    }
    // Only the margins show the animation; the panels cover the rest.
    QRegion dirty(rect());
    for (QWidget* panel : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(PanelEgg)})
        if (panel->isVisible())
            dirty -= panel->geometry();
    // Asks for a repaint of what is left of the window once the visible panels are cut out, which
    // spares redrawing them 20 times a second. While the picture is hidden, just Panel1 is cut
    // out.
    update(dirty);
}

void TAboutBox::tmTimerTimer() {
    StepMatrix();
}

// Draws the ready image and computes nothing, so a repaint at any moment shows the last step. The
// black fill covers the time before there is a surface.
void TAboutBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_backing.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(0, 0, m_backing);
}

// The surface is compared in device pixels, with the same rounding as in LayoutMatrix, so a resize
// event that changes nothing does not wipe the animation.
void TAboutBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A resize before the animation has its surface is ignored.
    if (!m_backing.isNull() && m_backing.size() != size() * devicePixelRatioF())
        LayoutMatrix();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_centred)
        return;
    // Set before the move, so the box is centred at its first showing and later stays where the
    // user dragged it. It also keeps the screenChanged connection below from being made twice.
    m_centred = true;
    if (QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    // The native window exists by the time the box is shown, not in the constructor, which is why
    // the connection is made here.
    if (QWindow* w = windowHandle())
        connect(w, &QWindow::screenChanged, this, &TAboutBox::FormAfterMonitorDpiChanged);
}

// ---- The hidden picture

void TAboutBox::Image1DblClick() {
    // A double-click during the slide is ignored. PanelEgg is shown first, so the picture is
    // already there as Panel1 uncovers it.
    if (TimerEgg->isActive())
        return;
    PanelEgg->show();
    TimerEgg->start();
}

// Moves the panel right until its left edge is past the window's width. From x = 48 that takes 80
// ticks: 48 + 80 * 5 = 448 is more than 446, while 443 after 79 is not.
void TAboutBox::TimerEggTimer() {
    Panel1->move(Panel1->x() + 5, Panel1->y());
    if (width() < Panel1->x())
        TimerEgg->stop();
}

// Puts Panel1 back in one jump, to x = (446 - 350) / 2 = 48; its y was not changed by the slide.
// During the slide the call does nothing, as the timer would move the panel away again.
void TAboutBox::ImageEggDblClick() {
    if (TimerEgg->isActive())
        return;
    PanelEgg->hide();
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

// ---- Dragging

void TAboutBox::FormMouseDown(Qt::MouseButton button, QPointF screenPos) {
    // Any button but the right one starts a drag. The position is kept in screen coordinates,
    // because coordinates relative to the window would shift as the window moves.
    if (button == Qt::RightButton)
        return;
    dragging = true;
    dx = qRound(screenPos.x());
    dy = qRound(screenPos.y());
}

void TAboutBox::FormMouseMove(QPointF screenPos) {
    if (!dragging)
        return;
    const int x = qRound(screenPos.x());
    const int y = qRound(screenPos.y());
    // Moves by the distance since the last event, then remembers the new position. A mouse event
    // that a label ignores goes on to its parent and can arrive twice; the second time the
    // distance is zero.
    move(pos() + QPoint(x - dx, y - dy));
    dx = x;
    dy = y;
}

void TAboutBox::FormMouseUp() {
    dragging = false;
}

void TAboutBox::mousePressEvent(QMouseEvent* event) {
    FormMouseDown(event->button(), event->globalPosition());
}

void TAboutBox::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove(event->globalPosition());
}

void TAboutBox::mouseReleaseEvent(QMouseEvent*) {
    FormMouseUp();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (watched == Image1)
            Image1DblClick();
        else if (watched == ImageEgg)
            ImageEggDblClick();
        break;
    case QEvent::MouseButtonPress:
        if (watched != Label5)
            FormMouseDown(static_cast<QMouseEvent*>(event)->button(),
                          static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::MouseMove:
        FormMouseMove(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    // The release ends a drag wherever it happens. For the link it counts as a click if the left
    // button is let go inside the label, so moving off it before releasing cancels the click.
    case QEvent::MouseButtonRelease:
        FormMouseUp();
        if (watched == Label5 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            Label5->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            Label5Click();
        break;
    default:
        break;
    }
    // The base class does not consume the event, so the watched widget still gets it after the
    // work done here.
    return QDialog::eventFilter(watched, event);
}

// ---- Buttons, menu and link

void TAboutBox::BitBtn1Click() {
    close();
}

void TAboutBox::BitBtn2Click() {
    PopupBelow(BitBtn2, PopupMenu1);
}

void TAboutBox::Label5Click() {
    OpenPage(HomePageAddress(), m_programFolder);
}

void TAboutBox::Credits1Click() {
    OpenPage(CreditsPageAddress(), m_programFolder);
}

void TAboutBox::Howtouninstall1Click() {
    OpenPage(UninstallPageAddress(), m_programFolder);
}

void TAboutBox::LicensePrivacyPolicy1Click() {
    // The path is checked before it is opened: a missing file, or a folder of that name, leads to
    // the message below instead.
    const QString path = LicenseFileFor(m_programFolder); // beside the executable, or the installed one
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        ShellOpen(info.absoluteFilePath()); // the desktop's text editor
        return;
    }
    ShowMessage(this, TranslateText(QStringLiteral("License")), TranslateText(QStringLiteral("File not found!")),
                MessageIcon::Error);
}

// ---- PopupBelow

void PopupBelow(QPushButton* button, QMenu* menu) {
    PopupMemory& memory = Popup();
    // The unsigned difference stays right when the counter wraps: closed at 0xFFFFFFF0 and clicked
    // at 0x10 gives 32 ms, which is under 100, so the menu stays closed.
    if (memory.button == button && memory.menu == menu && button &&
        std::uint32_t(PopupTicks() - memory.closedAt) < 100) {
        // Forgetting the pair makes the next click open the menu again, even if it too comes
        // within the 100 ms.
        memory.button = nullptr;
        memory.menu = nullptr;
        return;
    }
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    if (memory.handler)
        memory.handler(menu, below);
    else
        menu->exec(below);
    // Taken after exec() has returned, so it is the time of closing, not of opening; a menu left
    // open for long still gets the full 100 ms.
    memory.closedAt = PopupTicks();
    memory.button = button;
    memory.menu = menu;
}

void SetPopupClock(std::function<std::uint32_t()> clock) {
    Popup().clock = std::move(clock);
}

// With a handler set, PopupBelow does not call exec() and records the closing time as soon as the
// handler returns. An empty function brings back the real popup.
void SetPopupHandler(std::function<void(QMenu*, QPoint)> handler) {
    Popup().handler = std::move(handler);
}

} // namespace padwright::gui

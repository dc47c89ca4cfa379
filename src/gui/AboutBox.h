#pragma once

#include "about/DropMatrix.h"

#include <QDialog>
#include <QImage>
#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTimer;

namespace padwright::gui {

// The About box: the product and its version on a black window with falling characters in
// the margins, "OK", "Info" with its menu of links, the maker's address, and a hidden picture
// behind the central panel (double-click the icon; double-click the picture to go back).
// It deletes itself when closed.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // Renders the logo and the hidden picture for the present device pixel ratio.
    void HighDPIImageYukle();

    // The folder "license.txt" is looked for from (see LicenseFileFor): the executable's folder unless set.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }

    // Controls, under their designer names.
    QFrame* Panel1 = nullptr;                 // the central panel over the animation
    QLabel* Image2 = nullptr;                 // the logo
    QFrame* Bevel1 = nullptr;                 // the frame around the program icon
    QLabel* Image1 = nullptr;                 // the program icon; a double-click shows the hidden picture
    QLabel* Label2 = nullptr;                 // product name and version
    QPushButton* BitBtn1 = nullptr;           // OK
    QPushButton* BitBtn2 = nullptr;           // Info: opens PopupMenu1
    QLabel* Label5 = nullptr;                 // the maker's address, a link
    QFrame* PanelEgg = nullptr;               // the hidden picture's panel, below Panel1
    QLabel* ImageEgg = nullptr;               // the hidden picture; a double-click goes back
    QMenu* PopupMenu1 = nullptr;              // the Info menu
    QAction* Credits1 = nullptr;              // "Acknowledgements..."
    QAction* Howtouninstall1 = nullptr;       // "How to uninstall..."
    QAction* LicensePrivacyPolicy1 = nullptr; // "License..." (license.txt)
    QTimer* tmTimer = nullptr;                // steps the falling characters
    QTimer* TimerEgg = nullptr;               // slides Panel1 away from or back over the hidden picture

    const DropMatrix& matrix() const { return m_matrix; }
    const QImage& backing() const { return m_backing; }
    bool isDragging() const { return dragging; }

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();
    void Image1DblClick();
    void ImageEggDblClick();
    void tmTimerTimer();
    void TimerEggTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormAfterMonitorDpiChanged();
    void FormMouseDown(Qt::MouseButton button, QPointF screenPos);
    void FormMouseMove(QPointF screenPos);
    void FormMouseUp();
    void ShowProgramIcon();
    void StartMatrix();
    void LayoutMatrix();
    void StepMatrix();
    void buildControls();

    DropMatrix m_matrix;
    QImage m_backing; // the drawing surface of the animation; empty until StartMatrix
    QFont m_matrixFont;
    QString m_programFolder;
    bool m_centred = false;
    bool dragging = false;
    int dx = 0;
    int dy = 0;
};

// Drops menu below button, unless the same button opened the same menu and that menu
// closed less than 100 ms ago: then the click was the one that closed it, and the memory
// is forgotten instead. Returns when the menu has closed.
void PopupBelow(QPushButton* button, QMenu* menu);

// Tests replace the millisecond tick counter that PopupBelow reads (an empty function
// restores the system's) and see each opening of a menu instead of a real popup.
void SetPopupClock(std::function<std::uint32_t()> clock);
void SetPopupHandler(std::function<void(QMenu*, QPoint)> handler);

} // namespace padwright::gui

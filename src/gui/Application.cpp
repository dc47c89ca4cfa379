#include "Application.h"

#include "AppIdentity.h"

#include <QApplication>

namespace padwright::gui {

void SetUpApplication() {
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("padwright"));
}

} // namespace padwright::gui

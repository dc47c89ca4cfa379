#include "Application.h"

#include "AppIdentity.h"
#include "BuildInfo.h"

#include <QApplication>

namespace padwright::gui {

void SetUpApplication() {
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral(PADWRIGHT_APP_ID));
}

} // namespace padwright::gui

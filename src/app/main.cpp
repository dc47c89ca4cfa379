#include "AppForm.h"
#include "AppIdentity.h"
#include "BuildInfo.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    padwright::platform::CreateAppMutex("QUARLEX_Padwright");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(padwright::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(padwright::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral(PADWRIGHT_APP_ID));
    padwright::gui::TAppForm form;
    form.show();
    return app.exec();
}

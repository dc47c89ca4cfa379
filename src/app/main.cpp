#include "AppForm.h"
#include "AppIdentity.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    padwright::platform::CreateAppMutex("QUARLEX_Padwright");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(padwright::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(padwright::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("padwright"));
    padwright::gui::TAppForm form;
    form.show();
    return app.exec();
}

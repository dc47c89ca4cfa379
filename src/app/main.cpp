#include "AppForm.h"
#include "Application.h"
#include "platform/Platform.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    padwright::platform::CreateAppMutex("QUARLEX_Padwright");
    QApplication app(argc, argv);
    padwright::gui::SetUpApplication();
    padwright::gui::TAppForm form;
    form.show();
    return app.exec();
}

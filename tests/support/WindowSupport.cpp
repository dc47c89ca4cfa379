/*
 * Runs the main window under test, swapping process hooks in and out around it.
 */
#include "WindowSupport.h"

#include "Dialogs.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace padwright::test {

// The handler holds a reference, so messages must outlive it or be followed by ResetWindowHooks.
std::unique_ptr<gui::TAppForm> ShowMainWindow(std::vector<gui::ShownMessage>& messages) {
    gui::SetMessageHandler([&messages](const gui::ShownMessage& m) { messages.push_back(m); });
    auto form = std::make_unique<gui::TAppForm>();
    form->show();
    return form;
}

void ResetWindowHooks() {
    gui::SetMessageHandler({});
    gui::SetFileDialogHandler({});
    gui::SetShellHandler({});
}

bool GenerateAndWait(gui::TAppForm& form, int timeoutMs) {
    QSignalSpy finished(&form, &gui::TAppForm::generationFinished);
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    // wait() ignores signals that came before it, so a run that ended during the click is caught
    // by isGenerating().
    return !form.isGenerating() || finished.wait(timeoutMs);
}

} // namespace padwright::test

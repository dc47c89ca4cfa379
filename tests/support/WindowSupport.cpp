#include "WindowSupport.h"

#include "Dialogs.h"

namespace padwright::test {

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

} // namespace padwright::test

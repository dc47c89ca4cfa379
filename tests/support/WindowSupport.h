#pragma once

#include "AppForm.h"
#include "Messages.h"

#include <memory>
#include <vector>

namespace padwright::test {

// A new main window, shown, whose messages are recorded in messages instead of appearing.
std::unique_ptr<gui::TAppForm> ShowMainWindow(std::vector<gui::ShownMessage>& messages);

// Messages, file dialogs and the shell back to the real ones, for a test's cleanup().
void ResetWindowHooks();

} // namespace padwright::test

#pragma once

#include "AppForm.h"
#include "Messages.h"

#include <memory>
#include <vector>

namespace padwright::test {

// A new main window, shown, whose messages are recorded in messages instead of appearing.
std::unique_ptr<gui::TAppForm> ShowMainWindow(std::vector<gui::ShownMessage>& messages);

// Clicks Generate and waits until the run it starts has ended and its result is shown.
// Returns false when the run did not end in time.
bool GenerateAndWait(gui::TAppForm& form, int timeoutMs = 120000);

// Messages, file dialogs and the shell back to the real ones, for a test's cleanup().
void ResetWindowHooks();

} // namespace padwright::test

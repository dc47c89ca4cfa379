#pragma once

namespace padwright::gui {

// The application-wide settings of the program, once its QApplication exists: its name and its
// desktop entry (the application id). No display name: the X11 platform would append it to every window title.
void SetUpApplication();

} // namespace padwright::gui

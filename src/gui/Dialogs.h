#pragma once

#include <QString>
#include <functional>
#include <string>

class QPushButton;
class QWidget;

namespace padwright::gui {

// The OK button (the default) and the Cancel button of one of the program's dialogs, with their icons,
// named BitBtn1 and BitBtn2 as in every dialog; the dialog places them.
struct OkCancelButtons {
    QPushButton* ok;
    QPushButton* cancel;
};
OkCancelButtons MakeOkCancelButtons(QWidget* dialog);

// One request for a file or folder dialog, as the program makes it.
struct FileDialogRequest {
    enum class Kind { Open, Save, Folder };
    Kind kind = Kind::Open;
    QString title;
    QString directory;     // where the dialog opens
    QString fileName;      // initial name
    QString filter;        // "Text files (*.txt);;All files (*)"
    QString defaultSuffix; // without the dot
    QString acceptText;    // the OK button's caption, where it is set
    bool confirmOverwrite = true;
    // A name typed without an extension gets the extension of the filter chosen ("*.csv": csv);
    // defaultSuffix is then the first filter's.
    bool suffixFollowsFilter = false;
};

// Shows the dialog; returns the chosen path, or an empty text when cancelled.
QString AskForFile(QWidget* parent, const FileDialogRequest& request);

// Tests answer file dialogs: while a handler is set it answers every request instead of a window.
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;
void SetFileDialogHandler(FileDialogHandler handler);

// Opens an address or a file with the desktop's handler ("open" in the system shell).
// Failures are ignored. Tests record the requests instead.
void ShellOpen(const QString& target);
using ShellHandler = std::function<void(const QString&)>;
void SetShellHandler(ShellHandler handler);

// What a link to one of the maker's pages opens: the page's address, or, when the build names no
// host for it, the program's own README found from programFolder (empty when there is none).
QString PageOrReadme(const std::string& address, const QString& programFolder);
// Opens that, if there is anything to open.
void OpenPage(const std::string& address, const QString& programFolder);

} // namespace padwright::gui

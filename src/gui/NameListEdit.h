#pragma once

#include "Dialogs.h"

#include <QString>
#include <string>
#include <vector>

class QPlainTextEdit;
class QWidget;

// The name list of the main window is a plain-text edit, one file name per line. These are the
// operations the window's commands and the formula window perform on it; each is one edit that
// the user can undo in one step.
namespace padwright::gui {

// Appends names as new last lines, in one edit. The lines already in the list stay.
void AppendNames(QPlainTextEdit* list, const std::vector<std::string>& names);

// Replaces the list's whole text, with every line break made one line of the list.
void ReplaceListText(QPlainTextEdit* list, const QString& text);

// The list's text as it is saved: lines separated by CR LF, encoded in UTF-8.
std::string ListTextForSaving(const QPlainTextEdit* list);

// The two file dialogs of the list commands.
FileDialogRequest OpenListRequest();
FileDialogRequest SaveListRequest();

// "Clear": empties the list, without asking.
void ClearNameList(QPlainTextEdit* list);
// "Open...": asks for a file and replaces the list with its names. A failure is shown in the
// general error box and leaves the list as it was. Answers whether the list was replaced.
bool OpenNameList(QWidget* parent, QPlainTextEdit* list);
// "Save As...": asks for a file and writes the list to it. A failure is shown in the general error box.
// Answers whether the file was written.
bool SaveNameListAs(QWidget* parent, const QPlainTextEdit* list);

} // namespace padwright::gui

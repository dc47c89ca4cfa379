#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace padwright::gui {

enum class MessageIcon { Information, Warning, Error };

struct ShownMessage {
    QString caption;
    QString text;
    MessageIcon icon;
};

// A modal message box with one OK button. Two carriage returns in the text show as one empty line.
void ShowMessage(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon);

// The general error box: the application title as caption, the error icon, and the message
// with a full stop appended when its last character comes after ".".
void ShowError(QWidget* parent, const QString& message);

// Runs a command and shows any error that escapes it in the general error box:
// no exception leaves an event handler.
void Guarded(QWidget* parent, const std::function<void()>& command);

// Tests answer message boxes: while a handler is set it receives every message instead of a window.
using MessageHandler = std::function<void(const ShownMessage&)>;
void SetMessageHandler(MessageHandler handler);

} // namespace padwright::gui

#include "Messages.h"

#include "AppIdentity.h"
#include "Error.h"

#include <QMessageBox>

namespace padwright::gui {
namespace {

MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

} // namespace

void ShowMessage(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon) {
    if (Handler()) {
        Handler()({caption, text, icon});
        return;
    }
    // Paragraph breaks are two carriage returns; a Qt message box breaks lines on line feeds.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information
                    : icon == MessageIcon::Warning   ? QMessageBox::Warning
                                                     : QMessageBox::Critical,
                    caption, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowError(QWidget* parent, const QString& message) {
    const std::string text = WithFullStop(message.toStdString());
    ShowMessage(parent, QString::fromUtf8(kApplicationTitle), QString::fromStdString(text), MessageIcon::Error);
}

void Guarded(QWidget* parent, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromStdString(MessageOf(e)));
    } catch (...) {
        ShowError(parent, QStringLiteral("Unknown error"));
    }
}

void SetMessageHandler(MessageHandler handler) {
    Handler() = std::move(handler);
}

} // namespace padwright::gui

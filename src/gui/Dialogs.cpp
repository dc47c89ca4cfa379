#include "Dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace padwright::gui {
namespace {

FileDialogHandler& DialogHandler() {
    static FileDialogHandler handler;
    return handler;
}

ShellHandler& OpenHandler() {
    static ShellHandler handler;
    return handler;
}

} // namespace

QString AskForFile(QWidget* parent, const FileDialogRequest& request) {
    if (DialogHandler())
        return DialogHandler()(request);
    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    switch (request.kind) {
    case FileDialogRequest::Kind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Kind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        break;
    case FileDialogRequest::Kind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (!request.acceptText.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.acceptText);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void SetFileDialogHandler(FileDialogHandler handler) {
    DialogHandler() = std::move(handler);
}

void ShellOpen(const QString& target) {
    if (OpenHandler()) {
        OpenHandler()(target);
        return;
    }
    const QUrl url = target.contains(QLatin1String("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    QDesktopServices::openUrl(url); // failures are ignored
}

void SetShellHandler(ShellHandler handler) {
    OpenHandler() = std::move(handler);
}

} // namespace padwright::gui

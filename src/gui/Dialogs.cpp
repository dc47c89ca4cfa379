#include "Dialogs.h"

#include "AppIdentity.h"
#include "Paths.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>

namespace padwright::gui {

OkCancelButtons MakeOkCancelButtons(QWidget* dialog) {
    auto* ok = new QPushButton(dialog->style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    auto* cancel =
        new QPushButton(dialog->style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    cancel->setAutoDefault(false);
    return {ok, cancel};
}
namespace {

FileDialogHandler& DialogHandler() {
    static FileDialogHandler handler;
    return handler;
}

ShellHandler& OpenHandler() {
    static ShellHandler handler;
    return handler;
}

// "*.*" names every file, as on Windows, where the pattern matches names without a dot too. Qt takes
// a filter's patterns from its caption, so such a filter gets "*" as its pattern while its caption
// keeps showing "(*.*)": the patterns go into a second pair of parentheses that the dialog hides.
void SetNameFilters(QFileDialog& dialog, const QString& filter) {
    QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    bool anyFile = false;
    for (const QString& f : std::as_const(filters)) {
        const QRegularExpressionMatch m = patterns.match(f);
        anyFile = anyFile || (m.hasMatch() && m.captured(1).split(QLatin1Char(' ')).contains(QStringLiteral("*.*")));
    }
    if (anyFile) {
        for (QString& f : filters) {
            const QRegularExpressionMatch m = patterns.match(f);
            QString list = m.hasMatch() ? m.captured(1) : QStringLiteral("*");
            list.replace(QStringLiteral("*.*"), QStringLiteral("*"));
            f += QStringLiteral(" (") + list + QLatin1Char(')');
        }
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    }
    dialog.setNameFilters(filters);
}

// The extension of a filter's first pattern: "csv" for "CSV File (*.csv)", else nothing.
QString FilterSuffix(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^ ()*?]+)[ )]"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString AskForFile(QWidget* parent, const FileDialogRequest& request) {
    if (DialogHandler())
        return DialogHandler()(request);
    QFileDialog dialog(parent, request.title, request.directory);
    if (!request.filter.isEmpty())
        SetNameFilters(dialog, request.filter);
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
    if (request.suffixFollowsFilter)
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            const QString suffix = FilterSuffix(filter);
            if (!suffix.isEmpty())
                dialog.setDefaultSuffix(suffix);
        });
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

QString PageOrReadme(const std::string& address, const QString& programFolder) {
    if (!address.empty())
        return QString::fromStdString(address);
    return QString::fromStdString(LocalReadme(Utf8Path(programFolder.toStdString())));
}

void OpenPage(const std::string& address, const QString& programFolder) {
    const QString target = PageOrReadme(address, programFolder);
    if (!target.isEmpty())
        ShellOpen(target);
}

} // namespace padwright::gui

#include "NameListEdit.h"

#include "Messages.h"
#include "Paths.h"
#include "names/NameList.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace padwright::gui {

void AppendNames(QPlainTextEdit* list, const std::vector<std::string>& names) {
    if (names.empty())
        return;
    QTextDocument* doc = list->document();
    // The list "ends open" when it is empty or its last line is an empty one after a line break.
    const bool endsOpen = doc->lastBlock().length() <= 1;
    const QString text = QString::fromStdString(NameListAppendText(names, endsOpen, "\n"));
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
}

void ReplaceListText(QPlainTextEdit* list, const QString& text) {
    const QString normalized = QString::fromStdString(NormalizeLineBreaks(text.toStdString(), "\n"));
    QTextCursor cursor(list->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    if (normalized.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(normalized);
    cursor.endEditBlock();
}

std::string ListTextForSaving(const QPlainTextEdit* list) {
    // Block by block: the document's plain text would turn non-breaking spaces into spaces.
    QString text;
    for (QTextBlock block = list->document()->begin(); block.isValid(); block = block.next()) {
        if (block != list->document()->begin())
            text += QStringLiteral("\r\n");
        text += block.text();
    }
    return text.toStdString();
}

FileDialogRequest OpenListRequest() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.filter = QStringLiteral("Any File (*.*)");
    return request;
}

FileDialogRequest SaveListRequest() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.filter = QStringLiteral("TXT File (*.txt);;Any File (*.*)");
    request.defaultSuffix = QStringLiteral("txt");
    request.confirmOverwrite = true;
    return request;
}

void ClearNameList(QPlainTextEdit* list) {
    ReplaceListText(list, QString());
}

bool OpenNameList(QWidget* parent, QPlainTextEdit* list) {
    const QString chosen = AskForFile(parent, OpenListRequest());
    if (chosen.isEmpty())
        return false;
    bool replaced = false;
    Guarded(parent, [&] {
        const std::filesystem::path path = Utf8Path(chosen.toStdString());
        const std::string text = ReadNameListFile(path);
        ReplaceListText(list, QString::fromStdString(text));
        replaced = true;
    });
    return replaced;
}

bool SaveNameListAs(QWidget* parent, const QPlainTextEdit* list) {
    const QString chosen = AskForFile(parent, SaveListRequest());
    if (chosen.isEmpty())
        return false;
    bool saved = false;
    Guarded(parent, [&] {
        SaveNameListFile(Utf8Path(chosen.toStdString()), ListTextForSaving(list));
        saved = true;
    });
    return saved;
}

} // namespace padwright::gui

// The language code table and a language file, as they lie beside the program: the input is split at
// its first NUL into LanguageCodes.csv and the language file that the table may name.
#include "i18n/Language.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir program;
    static const bool made = QDir(program.path()).mkpath(QStringLiteral("Languages"));
    (void)made;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString folder = program.path() + QStringLiteral("/Languages/");
    Write(folder + QStringLiteral("LanguageCodes.csv"), split < 0 ? input : input.left(split));
    Write(folder + QStringLiteral("Fuzz.lang.txt"), split < 0 ? QByteArray() : input.mid(split + 1));
    padwright::LanguageFileList.clear();
    try {
        padwright::SelectLanguageFile(program.path(), 1031);
    } catch (...) {
        // a chosen file that cannot be read
    }
    padwright::TranslateText(QStringLiteral("Warning"));
    padwright::TranslateText(QStringLiteral("Send Feedback"));
    padwright::TranslateText(QString());
    padwright::SplitLines(padwright::DecodeTextFile(input));
    return 0;
}

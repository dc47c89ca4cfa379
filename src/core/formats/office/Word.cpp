#include "content/Damage.h"
#include "content/FileFormat.h"
#include "content/office/AgileEncryption.h"
#include "content/office/Formats.h"
#include "content/office/OfficeConversion.h"
#include "content/office/Rc4CryptoApi.h"

namespace padwright {

namespace {
constexpr std::string_view kDocExtensions[] = {".doc"};
constexpr std::string_view kDocxExtensions[] = {".docx"};
} // namespace

// Reads its text twice, and looks back into it; padded by unused sectors of the compound file.
extern const FileFormat kDocFormat{
    "DOC",
    kDocExtensions,
    "application/msword",
    Family::Office,
    [](LineSource& lines, ConversionContext& context) { ConvertToWord(lines, context, office::kWordDocument97); },
    false,
    PaddingRule{UINT64_MAX, 512},
    {},
    1,
    nullptr,
    office::kRc4CryptoApiEncryptions};

// Padded by the archive comment.
extern const FileFormat kDocxFormat{
    "DOCX",
    kDocxExtensions,
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    Family::Office,
    [](LineSource& lines, ConversionContext& context) { ConvertToWord(lines, context, office::kWordXmlDocument); },
    true,
    PaddingRule{0xFFFF, 1},
    {},
    2,
    BreakZipCrc,
    office::kAgileEncryptions,
    office::EncryptOfficePackage};

} // namespace padwright

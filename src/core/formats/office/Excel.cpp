#include "content/Damage.h"
#include "content/FileFormat.h"
#include "content/office/AgileEncryption.h"
#include "content/office/Formats.h"
#include "content/office/OfficeConversion.h"
#include "content/office/Rc4CryptoApi.h"
#include "content/office/SheetLimits.h"

namespace padwright {

namespace {
constexpr std::string_view kXlsExtensions[] = {".xls"};
constexpr std::string_view kXlsxExtensions[] = {".xlsx"};
} // namespace

// Both keep their cells until the workbook is saved. The .xls is padded by unused sectors of the
// compound file, the .xlsx by the archive comment.
extern const FileFormat kXlsFormat{
    "XLS",
    kXlsExtensions,
    "application/vnd.ms-excel",
    Family::Office,
    [](LineSource& lines, ConversionContext& context) { ConvertToExcel(lines, context, office::kExcelWorkbook97); },
    false,
    PaddingRule{UINT64_MAX, 512},
    office::kWorkbook97Limits,
    3,
    nullptr,
    office::kRc4CryptoApiEncryptions};

extern const FileFormat kXlsxFormat{
    "XLSX",
    kXlsxExtensions,
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    Family::Office,
    [](LineSource& lines, ConversionContext& context) { ConvertToExcel(lines, context, office::kExcelXmlWorkbook); },
    false,
    PaddingRule{0xFFFF, 1},
    office::kXmlWorkbookLimits,
    4,
    BreakZipCrc,
    office::kAgileEncryptions,
    office::EncryptOfficePackage};

} // namespace padwright

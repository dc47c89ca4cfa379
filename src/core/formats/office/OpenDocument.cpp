#include "content/Damage.h"
#include "content/FileFormat.h"
#include "content/XmlPackages.h"
#include "content/office/SheetLimits.h"

namespace padwright {

namespace {
constexpr std::string_view kOdtExtensions[] = {".odt"};
constexpr std::string_view kOdsExtensions[] = {".ods"};
constexpr std::string_view kOdpExtensions[] = {".odp"};
constexpr std::string_view kOpenDocumentEncryptions[] = {"aes256"};
} // namespace

// All three are padded by the archive comment. The spreadsheet has the XML workbook's limits.
extern const FileFormat kOdtFormat{"ODT",
                                   kOdtExtensions,
                                   "application/vnd.oasis.opendocument.text",
                                   Family::Office,
                                   ConvertToODT,
                                   true,
                                   PaddingRule{0xFFFF, 1},
                                   {},
                                   -1,
                                   BreakZipCrc,
                                   kOpenDocumentEncryptions};

extern const FileFormat kOdsFormat{"ODS",
                                   kOdsExtensions,
                                   "application/vnd.oasis.opendocument.spreadsheet",
                                   Family::Office,
                                   ConvertToODS,
                                   true,
                                   PaddingRule{0xFFFF, 1},
                                   office::kXmlWorkbookLimits,
                                   -1,
                                   BreakZipCrc,
                                   kOpenDocumentEncryptions};

extern const FileFormat kOdpFormat{"ODP",
                                   kOdpExtensions,
                                   "application/vnd.oasis.opendocument.presentation",
                                   Family::Office,
                                   ConvertToODP,
                                   true,
                                   PaddingRule{0xFFFF, 1},
                                   {},
                                   -1,
                                   BreakZipCrc,
                                   kOpenDocumentEncryptions};

} // namespace padwright

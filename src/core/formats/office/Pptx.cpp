#include "content/Damage.h"
#include "content/FileFormat.h"
#include "content/XmlPackages.h"
#include "content/office/AgileEncryption.h"

namespace padwright {

namespace {
constexpr std::string_view kExtensions[] = {".pptx"};
}

// Padded by the archive comment.
extern const FileFormat kPptxFormat{"PPTX",
                                    kExtensions,
                                    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
                                    Family::Office,
                                    ConvertToPPTX,
                                    true,
                                    PaddingRule{0xFFFF, 1},
                                    {},
                                    -1,
                                    BreakZipCrc,
                                    office::kAgileEncryptions,
                                    office::EncryptOfficePackage};

} // namespace padwright

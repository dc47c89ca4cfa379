#include "OfficeConversion.h"

#include "Automation.h"
#include "Error.h"
#include "content/LineSource.h"
#include "text/Paths.h"

#include <exception>

namespace padwright {
namespace {

using office::DispatchPtr;
using office::Variant;

// The file formats of SaveAs, by extension.
constexpr int kWordDocument97 = 0;
constexpr int kWordXmlDocument = 12;
constexpr int kExcelWorkbook97 = 56;
constexpr int kExcelXmlWorkbook = 51;

// Word's alert levels: none, all.
constexpr int kAlertsNone = 0;
constexpr int kAlertsAll = -1;

DispatchPtr startApplication(std::string_view progId, const char* failure) {
    try {
        return office::CreateAutomationObject(progId);
    } catch (...) {
        // Why it failed is not told: the application is simply not there.
        throw Error(failure);
    }
}

// Runs a clean-up step that must happen whatever went before. Its own failure is passed on only
// when nothing failed earlier: the first failure is the one the user needs to see.
template <class Step> void cleanUp(std::exception_ptr& failure, Step step) {
    try {
        step();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

} // namespace

void ConvertToWord(LineSource& lines, const std::filesystem::path& path, const ConvertOptions&) {
    const std::string fileName = PathUtf8(path);
    int format = LowerExtension(fileName) == ".doc" ? kWordDocument97 : kWordXmlDocument;
    const DispatchPtr app = startApplication("Word.Application", "Error: Microsoft Word could not be started.");
    std::exception_ptr failure;
    try {
        app->set("Visible", false);
        const DispatchPtr documents = app->get("Documents").toObject();
        const DispatchPtr document = documents->get("Add").toObject();
        const DispatchPtr content = document->get("Content").toObject();
        // The lines, each followed by CR LF, by reference: the server reads them as it saves.
        content->set("Text", office::LinesText{&lines});
        app->set("DisplayAlerts", kAlertsNone);
        try {
            document->call("SaveAs", {Variant(fileName), Variant::byRef(format)});
        } catch (...) {
            failure = std::current_exception();
        }
        cleanUp(failure, [&] { app->set("DisplayAlerts", kAlertsAll); });
    } catch (...) {
        failure = std::current_exception();
    }
    // The document is not closed on its own: quitting the application ends it.
    cleanUp(failure, [&] { app->call("Quit"); });
    if (failure)
        std::rethrow_exception(failure);
}

void ConvertToExcel(LineSource& lines, const std::filesystem::path& path, const ConvertOptions&) {
    const std::string fileName = PathUtf8(path);
    int format = LowerExtension(fileName) == ".xls" ? kExcelWorkbook97 : kExcelXmlWorkbook;
    const DispatchPtr app = startApplication("Excel.Application", "Error: Microsoft Excel could not be started.");
    std::exception_ptr failure;
    try {
        app->set("Visible", false);
        app->set("DisplayAlerts", false);
        const DispatchPtr workbooks = app->get("Workbooks").toObject();
        const DispatchPtr workbook = workbooks->get("Add").toObject();
        const DispatchPtr sheet = workbook->get("ActiveSheet").toObject();
        lines.rewind();
        std::string_view line;
        for (int row = 1; lines.next(line); ++row) {
            const DispatchPtr cell = sheet->get("Cells", {Variant(row), Variant(1)}).toObject();
            cell->set("Value", office::CodePageText{line, &lines});
        }
        try {
            workbook->call("SaveAs", {Variant(fileName), Variant::byRef(format)});
        } catch (...) {
            failure = std::current_exception();
        }
        cleanUp(failure, [&] { workbook->call("Close", {Variant(false)}); });
        cleanUp(failure, [&] { app->set("DisplayAlerts", true); });
    } catch (...) {
        // Before the save the workbook stays open and alerts stay off: quitting ends both.
        failure = std::current_exception();
    }
    cleanUp(failure, [&] { app->call("Quit"); });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace padwright

#include "OfficeConversion.h"

#include "Automation.h"
#include "Error.h"
#include "Paths.h"
#include "content/LineSource.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

namespace padwright {
namespace {

using office::DispatchPtr;
using office::Variant;

// Word's alert levels: none, all.
constexpr int kAlertsNone = 0;
constexpr int kAlertsAll = -1;

DispatchPtr startApplication(std::string_view progId, ConversionContext& context, const char* failure) {
    try {
        return office::CreateAutomationObject(progId, context);
    } catch (...) {
        // Why it failed is not told: the application is simply not there.
        throw Error(failure);
    }
}

// Runs a step that must not keep the ones after it from running (a save, then the clean-up). Its
// failure is kept only when nothing failed earlier: the first failure is the one the user needs to see.
template <class Step> void attempt(std::exception_ptr& failure, Step step) {
    try {
        step();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
}

// Starts the application of progId, lets work drive it and quits it, whatever work did; then passes
// the first failure on. work records in failure what it got past.
template <class Work>
void runApplication(std::string_view progId, ConversionContext& context, const char* notStarted, Work work) {
    const DispatchPtr app = startApplication(progId, context, notStarted);
    std::exception_ptr failure;
    try {
        work(app, failure);
    } catch (...) {
        failure = std::current_exception();
    }
    attempt(failure, [&] { app->call("Quit"); });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void ConvertToWord(LineSource& lines, ConversionContext& context, int saveFormat) {
    const std::string fileName = PathUtf8(context.path);
    int format = saveFormat;
    // The document is not closed on its own: quitting the application ends it.
    const auto drive = [&](const DispatchPtr& app, std::exception_ptr& failure) {
        app->set("Visible", false);
        const DispatchPtr documents = app->get("Documents").toObject();
        const DispatchPtr document = documents->get("Add").toObject();
        const DispatchPtr content = document->get("Content").toObject();
        // The lines, each followed by CR LF, by reference: the server reads them as it saves.
        content->set("Text", office::LinesText{&lines});
        app->set("DisplayAlerts", kAlertsNone);
        attempt(failure, [&] { document->call("SaveAs", {Variant(fileName), Variant::byRef(format)}); });
        attempt(failure, [&] { app->set("DisplayAlerts", kAlertsAll); });
    };
    runApplication("Word.Application", context, "Error: Microsoft Word could not be started.", drive);
}

void ConvertToExcel(LineSource& lines, ConversionContext& context, int saveFormat) {
    const std::string fileName = PathUtf8(context.path);
    int format = saveFormat;
    // Should a step before the save fail, the workbook stays open and alerts stay off: quitting ends both.
    const auto drive = [&](const DispatchPtr& app, std::exception_ptr& failure) {
        app->set("Visible", false);
        app->set("DisplayAlerts", false);
        const DispatchPtr workbooks = app->get("Workbooks").toObject();
        const DispatchPtr workbook = workbooks->get("Add").toObject();
        const DispatchPtr sheet = workbook->get("ActiveSheet").toObject();
        lines.rewind();
        std::string_view line;
        for (std::uint64_t row = 1; lines.next(line); ++row) {
            // Rows past the largest integer are all past the end of a sheet: they are asked for as that row.
            const int asked = int(std::min<std::uint64_t>(row, std::numeric_limits<int>::max()));
            const DispatchPtr cell = sheet->get("Cells", {Variant(asked), Variant(1)}).toObject();
            cell->set("Value", office::CodePageText{line, &lines});
        }
        attempt(failure, [&] { workbook->call("SaveAs", {Variant(fileName), Variant::byRef(format)}); });
        attempt(failure, [&] { workbook->call("Close", {Variant(false)}); });
        attempt(failure, [&] { app->set("DisplayAlerts", true); });
    };
    runApplication("Excel.Application", context, "Error: Microsoft Excel could not be started.", drive);
}

} // namespace padwright

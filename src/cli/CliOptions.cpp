#include "CliOptions.h"

#include "BuildInfo.h"
#include "Error.h"
#include "Paths.h"
#include "ScaleOptions.h"
#include "content/ContentWriter.h"
#include "formats/FormatTable.h"
#include "names/Formula.h"
#include "names/NameList.h"
#include "names/SizePlan.h"
#include "run/LimitPlan.h"
#include "run/Manifest.h"
#include "run/Variants.h"
#include "text/Utf8.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace padwright::cli {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

std::string ReadNameListArgument(const std::string& path) {
    if (path == "-")
        return ReadNameListStandardInput();
    return ReadNameListFile(Utf8Path(path));
}

std::int64_t ParseSizeArgument(const std::string& text) {
    try {
        return ParseByteSize(text);
    } catch (const Error& e) {
        throw UsageError{e.what()};
    }
}

std::vector<std::int64_t> ParseSizeList(const std::string& text) {
    std::vector<std::int64_t> sizes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // "10MB", "10MB+1", "10MB-1": a size and an optional whole number of bytes (or a size) added or taken.
        const std::size_t sign = item.find_first_of("+-", 1);
        if (item.empty())
            throw UsageError{"invalid size list \"" + text + "\" (sizes separated by commas: 10MB-1,10MB,10MB+1)"};
        if (sign + 1 == item.size())
            throw UsageError{"invalid size \"" + item + "\" (a size, optionally with + or - and a number of bytes)"};
        std::int64_t size = ParseSizeArgument(item.substr(0, sign));
        if (sign != std::string::npos) {
            const std::int64_t k = ParseSizeArgument(item.substr(sign + 1));
            if (item[sign] == '-') {
                if (k > size)
                    throw UsageError{"size \"" + item + "\" is below 0"};
                size -= k;
            } else {
                if (k > std::numeric_limits<std::int64_t>::max() - size)
                    throw UsageError{"size \"" + item + "\" is too large"};
                size += k;
            }
        }
        sizes.push_back(size);
        if (comma == std::string::npos)
            return sizes;
        start = comma + 1;
    }
}

namespace {

// The options. Values pass through Latin-1 so that every byte of an argument comes back unchanged.
struct OptionTable {
    QCommandLineOption help{{"h", "help"}};
    QCommandLineOption version{{"V", "version"}};
    QCommandLineOption folder{{"f", "folder"}, {}, "DIR"};
    QCommandLineOption size{{"s", "size"}, {}, "N"};
    QCommandLineOption character{{"c", "char"}, {}, "C"};
    QCommandLineOption line{{"l", "line"}, {}, "TEXT"};
    QCommandLineOption formula{"formula", {}, "PAT"};
    QCommandLineOption list{"list", {}, "FILE"};
    QCommandLineOption printNames{"print-names"};
    QCommandLineOption noConvert{"no-convert"};
    QCommandLineOption types{"types", {}, "LIST"};
    QCommandLineOption noTypes{"no-types", {}, "LIST"};
    QCommandLineOption dpi{"dpi", {}, "R"};
    QCommandLineOption width{"width", {}, "N"};
    QCommandLineOption sampleRate{"sample-rate", {}, "N"};
    QCommandLineOption fps{"fps", {}, "N"};
    QCommandLineOption frame{"frame", {}, "WxH"};
    QCommandLineOption strict{"strict"};
    QCommandLineOption jobs{{"j", "jobs"}, {}, "N"};
    QCommandLineOption random{"random"};
    QCommandLineOption seed{"seed", {}, "N"};
    QCommandLineOption compressibility{"compressibility", {}, "R"};
    QCommandLineOption manifest{"manifest", {}, "FILE"};
    QCommandLineOption hash{"hash"};
    QCommandLineOption json{"json"};
    QCommandLineOption null{{"0", "null"}};
    QCommandLineOption sizes{"sizes", {}, "LIST"};
    QCommandLineOption around{"around", {}, "SIZE"};
    QCommandLineOption exactSize{"exact-size"};
    QCommandLineOption limits{"limits"};
    QCommandLineOption shard{"shard", {}, "K/N"};
    QCommandLineOption plan{"plan", {}, "FILE"};
    QCommandLineOption damage{"damage", {}, "KIND"};
    QCommandLineOption as{"as", {}, "TYPE"};
    QCommandLineOption password{"password", {}, "TEXT"};
    QCommandLineOption passwordFile{"password-file", {}, "FILE"};
    QCommandLineOption encryption{"encryption", {}, "METHOD"};
    QCommandLineOption toStdout{"stdout"};
    QCommandLineOption tar{"tar", {}, "FILE"};
    QCommandLineOption upload{"upload", {}, "URL"};
    QCommandLineOption uploadField{"upload-field", {}, "NAME"};
    QCommandLineOption uploadHeader{"upload-header", {}, "HEADER"};
    QCommandLineOption uploadFollow{"upload-follow"};
    QCommandLineOption insecure{"insecure"};

    std::vector<const QCommandLineOption*> all() const {
        return {
            &help,        &version,         &folder,       &size,    &character, &line,     &formula,  &list,
            &printNames,  &noConvert,       &types,        &noTypes, &dpi,       &strict,   &jobs,     &random,
            &seed,        &compressibility, &manifest,     &hash,    &json,      &null,     &sizes,    &around,
            &exactSize,   &limits,          &shard,        &plan,    &damage,    &as,       &password, &passwordFile,
            &encryption,  &sampleRate,      &fps,          &frame,   &width,     &toStdout, &tar,      &upload,
            &uploadField, &uploadHeader,    &uploadFollow, &insecure};
    }
    bool takesValue(const QString& name) const {
        for (const QCommandLineOption* o : all())
            if (o->names().contains(name))
                return !o->valueName().isEmpty();
        return false;
    }
};

// Where a name comes from, in the order of the arguments.
enum class NameSource { Argument, Formula, List };

// The sources of names in the order the arguments give them. The parser has accepted the arguments
// already; this walks them as it did, to interleave what it reports per option.
std::vector<NameSource> NameSourceOrder(const QStringList& args, const OptionTable& table) {
    std::vector<NameSource> order;
    auto note = [&order](const QString& name) {
        if (name == "formula")
            order.push_back(NameSource::Formula);
        else if (name == "list")
            order.push_back(NameSource::List);
    };
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--") {
            for (++i; i < args.size(); ++i)
                order.push_back(NameSource::Argument);
            break;
        }
        if (a.startsWith("--")) {
            const qsizetype eq = a.indexOf('=');
            const QString name = a.mid(2, eq < 0 ? -1 : eq - 2);
            note(name);
            if (eq < 0 && table.takesValue(name))
                ++i;
        } else if (a.startsWith('-') && a.size() > 1) {
            for (qsizetype pos = 1; pos < a.size(); ++pos) {
                const QString name = a.mid(pos, 1);
                if (table.takesValue(name)) {
                    if (pos + 1 == a.size())
                        ++i;
                    break;
                }
            }
        } else {
            order.push_back(NameSource::Argument);
        }
    }
    return order;
}

std::string CodePageName(const AnsiCodec& codec) {
    return "Windows-" + std::to_string(codec.codePage());
}

std::string Quoted(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts)
        out += (out.empty() ? "\"" : ", \"") + t + "\"";
    return out;
}

// A text the code page cannot hold exactly: written the window's way, with a warning, or refused.
void CheckEncodable(const char* option, const std::string& text, const AnsiCodec& codec, bool strict,
                    std::vector<std::string>& warnings) {
    const std::vector<std::string> missing = CharactersMissingFrom(codec, text);
    if (missing.empty())
        return;
    const std::string lacks = CodePageName(codec) + " has no " + Quoted(missing);
    if (strict)
        throw UsageError{std::string(option) + ": " + lacks};
    warnings.push_back(std::string("warning: ") + option + ": " + lacks +
                       "; written as the nearest equivalent or \"?\"");
}

// The types with limits that --limits writes around, as a user reads them: ".xls, .xlsx or .ods".
std::string LimitedTypesText() {
    std::vector<std::string_view> types;
    for (const FileFormat* format : FileFormats())
        if (format->limits.rows > 0)
            types.push_back(format->extension());
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == types.size() ? " or " : ", ") + std::string(types[i]);
    return text;
}

// The names of --limits: each name's files on both sides of the limits of its type, with their
// sizes, modes and whether they lie past a limit.
void ExpandLimitPlan(CliOptions& o) {
    ContentSettings lines = o.content;
    lines.mode = ContentMode::Lines;
    if (o.content.line.empty())
        throw UsageError{"--limits needs a --line text that is not empty: empty lines past the last row are "
                         "left out, not refused"};
    if (Utf16Units(o.content.line) > 32767) // as a cell counts its characters
        throw UsageError{"--limits needs a --line text that fits in a cell (32,767 characters)"};
    const std::string character = o.content.character.empty() ? "0" : o.content.character;
    if (Utf16Units(character) > 1) // above U+FFFF: two characters to a cell
        throw UsageError{"--limits needs a --char that a cell counts as one character, not \"" + character + "\""};
    NameRecords names;
    for (const NameRecord& item : o.names) {
        if (IsBlankLine(item.name))
            continue;
        const std::vector<LimitFile> files = LimitFiles(item.name);
        if (files.empty())
            throw UsageError{"--limits writes " + LimitedTypesText() + " files only, not \"" + std::string(item.name) +
                             "\""};
        for (const LimitFile& file : files)
            names.push_back(NameRecord{
                file.name, file.mode == ContentMode::Lines ? file.count * FillerUnitLength(lines) : file.count,
                file.mode, file.pastLimit});
    }
    o.names = std::move(names);
}

// The arguments as the parser has read them, with the values of the options as bytes.
class Arguments {
public:
    Arguments(const std::vector<std::string>& args) {
        for (const QCommandLineOption* o : table.all())
            parser.addOption(*o);
        all = ParseCommandLine(parser, args);
    }

    bool isSet(const QCommandLineOption& option) const { return parser.isSet(option); }
    std::string value(const QCommandLineOption& option) const { return Bytes(parser.value(option)); }
    std::vector<std::string> values(const QCommandLineOption& option) const {
        std::vector<std::string> out;
        for (const QString& v : parser.values(option))
            out.push_back(Bytes(v));
        return out;
    }

    const OptionTable table;
    QStringList all;
    QCommandLineParser parser;
};

// A whole number from the text and nothing else, within [low, high]; else the usage error of what.
template <typename Number>
Number WholeNumber(const std::string& text, Number low, Number high, const std::string& what) {
    Number value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < low || value > high)
        throw UsageError{"invalid " + what + " \"" + text + "\" (a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ")"};
    return value;
}

// --frame WxH: both sides even (H.264 and VP9 keep color at half the size each way), 16 to 8192.
void ParseFrame(const std::string& text, ConvertOptions& convert) {
    const std::size_t x = text.find_first_of("xX");
    const auto side = [&](const std::string& part) {
        int value = 0;
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || ec != std::errc() || ptr != part.data() + part.size() || value < 16 || value > 8192 ||
            value % 2 != 0)
            throw UsageError{"invalid --frame \"" + text +
                             "\" (WIDTHxHEIGHT, each an even whole number from 16 to 8192)"};
        return value;
    };
    if (x == std::string::npos)
        side({});
    convert.frameWidth = side(text.substr(0, x));
    convert.frameHeight = side(text.substr(x + 1));
}

// What is printed and written besides the files: --print-names, --hash, --json, -0, --manifest.
void ParseOutputOptions(const Arguments& a, CliOptions& o) {
    const OptionTable& t = a.table;
    o.help = a.isSet(t.help);
    o.version = a.isSet(t.version);
    o.printNames = a.isSet(t.printNames);
    o.hash = a.isSet(t.hash);
    o.json = a.isSet(t.json);
    o.nullSeparated = a.isSet(t.null);
    if (o.json && o.nullSeparated)
        throw UsageError{"--json and --null cannot be used together"};
    if (a.isSet(t.manifest)) {
        o.manifest = a.value(t.manifest);
        if (!ManifestFormatFor(Utf8Path(o.manifest)))
            throw UsageError{"--manifest \"" + o.manifest + "\" must end in .json, .csv or .sha256"};
    }
}

// The most pixels a side of any image type takes.
std::uint64_t WidestImage() {
    std::int64_t widest = 0;
    for (const FileFormat* format : FileFormats())
        widest = std::max(widest, format->limits.imageSide);
    return std::uint64_t(widest);
}

// The types of the values of --types or --no-types: lists of extensions separated by commas, each
// with or without its dot, in any case ("pdf,.HTM,yml").
std::vector<const FileFormat*> TypeList(const Arguments& a, const QCommandLineOption& option) {
    const std::string name = "--" + option.names().front().toStdString();
    std::vector<const FileFormat*> formats;
    for (const std::string& list : a.values(option)) {
        for (std::size_t start = 0;;) {
            const std::size_t comma = list.find(',', start);
            const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const FileFormat* format = FormatOfExtension(item);
            if (!format)
                throw UsageError{name + " names no type \"" + item + "\" (one of " + FormatExtensionsText() + ")"};
            formats.push_back(format);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return formats;
}

// Where and how the files are written: --folder, --jobs, --no-convert, --types, --no-types, --dpi,
// --width, --sample-rate, --fps, --frame, --exact-size.
void ParseRunOptions(const Arguments& a, CliOptions& o) {
    const OptionTable& t = a.table;
    if (a.isSet(t.folder)) {
        o.folder = a.value(t.folder);
        o.folderGiven = true;
    }
    if (a.isSet(t.jobs))
        o.jobs = WholeNumber(a.value(t.jobs), 1u, 256u, "--jobs");
    const bool typesGiven = a.isSet(t.types) || a.isSet(t.noTypes);
    if (a.isSet(t.noConvert)) {
        if (typesGiven)
            throw UsageError{"--no-convert cannot be used together with --types or --no-types"};
        o.content.convert = ConversionSwitches::none();
    }
    if (a.isSet(t.types)) {
        o.content.convert = ConversionSwitches::none();
        for (const FileFormat* format : TypeList(a, t.types))
            o.content.convert.set(*format, true);
    }
    for (const FileFormat* format : TypeList(a, t.noTypes))
        o.content.convert.set(*format, false);
    if (a.isSet(t.dpi))
        o.convert.pdfDpi = WholeNumber(a.value(t.dpi), 24, 2400, "--dpi");
    if (a.isSet(t.width))
        o.convert.imageWidth = WholeNumber(a.value(t.width), std::uint64_t(1), WidestImage(), "--width");
    if (a.isSet(t.sampleRate))
        o.convert.sampleRate = WholeNumber(a.value(t.sampleRate), 8000, 192000, "--sample-rate");
    if (a.isSet(t.fps))
        o.convert.fps = WholeNumber(a.value(t.fps), 1, 240, "--fps");
    if (a.isSet(t.frame))
        ParseFrame(a.value(t.frame), o.convert);
    o.content.exactSize = a.isSet(t.exactSize);
    if (a.isSet(t.shard))
        o.shard = ParseShardArgument(a.value(t.shard));
}

// The text of the files: --size, --char, --line, --strict, and random text (--random, --seed,
// --compressibility).
void ParseContentOptions(const Arguments& a, const AnsiCodec& codec, CliOptions& o) {
    const OptionTable& t = a.table;
    o.strict = a.isSet(t.strict);
    if (a.isSet(t.size))
        o.content.size = ParseSizeArgument(a.value(t.size));
    const bool charGiven = a.isSet(t.character);
    const bool lineGiven = a.isSet(t.line);
    // Random text takes both: its lines have the --line text's length, its runs the --char character.
    const bool randomAsked = a.isSet(t.random) || a.isSet(t.seed) || a.isSet(t.compressibility);
    // --limits takes both: its line files are lines of the --line text, its cell files the --char character.
    if (charGiven && lineGiven && !randomAsked && !a.isSet(t.limits))
        throw UsageError{"--char and --line cannot be used together"};
    if (charGiven) {
        o.content.character = a.value(t.character);
        o.content.mode = ContentMode::Char;
        if (Utf8CodePoints(o.content.character) != 1)
            throw UsageError{"--char takes exactly one character, not \"" + o.content.character + "\""};
        CheckEncodable("--char", o.content.character, codec, o.strict, o.warnings);
    }
    if (lineGiven) {
        o.content.line = a.value(t.line);
        o.content.mode = ContentMode::Lines;
        CheckEncodable("--line", o.content.line, codec, o.strict, o.warnings);
    }
    if (!randomAsked)
        return;
    RandomTextSettings& random = o.content.random;
    random.enabled = true;
    if (lineGiven)
        random.lineLength = Utf8CodePoints(o.content.line); // an empty line gives the 80 of no line
    if (a.isSet(t.seed))
        random.seed =
            WholeNumber(a.value(t.seed), std::uint64_t(0), std::numeric_limits<std::uint64_t>::max(), "--seed");
    if (a.isSet(t.compressibility))
        random.compressibility = WholeNumber(a.value(t.compressibility), 0, 100, "--compressibility");
}

// The names from NAME arguments, --formula and --list, in the order given.
void ParseNames(const Arguments& a, const ListReader& readList, CliOptions& o) {
    const OptionTable& t = a.table;
    const QStringList positional = a.parser.positionalArguments();
    const std::vector<std::string> formulas = a.values(t.formula);
    const std::vector<std::string> lists = a.values(t.list);
    std::size_t nextName = 0, nextFormula = 0, nextList = 0;
    bool namesGiven = false; // by --formula or --list, which may add none
    for (const NameSource source : NameSourceOrder(a.all, t)) {
        switch (source) {
        case NameSource::Argument:
            o.names.push_back(Bytes(positional.at(qsizetype(nextName++))));
            break;
        case NameSource::Formula: {
            const std::string& formula = formulas.at(nextFormula++);
            const std::vector<std::string> names = ExpandFormula(formula);
            if (names.empty())
                throw UsageError{"--formula \"" + formula + "\": " + kNoWildcardMessage +
                                 " (use one of the wildcards * $ % & #)"};
            for (const std::string& name : names)
                o.names.push_back(name);
            namesGiven = true;
            break;
        }
        case NameSource::List:
            o.names.addLines(readList(lists.at(nextList++)));
            namesGiven = true;
            break;
        }
    }
    if (nextName != std::size_t(positional.size()) || nextFormula != formulas.size() || nextList != lists.size())
        throw UsageError{"cannot tell the order of the names given"}; // the walk above disagrees with the parser
    if (!o.help && !o.version && o.names.empty() && !namesGiven && !a.isSet(t.plan))
        throw UsageError{"no file names given"};
}

// A size plan (--sizes, --around): each name once per size, the size in its name.
void ParseSizePlan(const Arguments& a, CliOptions& o) {
    const OptionTable& t = a.table;
    std::vector<std::int64_t> plan;
    for (const std::string& list : a.values(t.sizes)) {
        const std::vector<std::int64_t> sizes = ParseSizeList(list);
        plan.insert(plan.end(), sizes.begin(), sizes.end());
    }
    for (const std::string& size : a.values(t.around)) {
        if (size.find(',') != std::string::npos)
            throw UsageError{"--around takes one size, not \"" + size + "\""};
        ParseSizeArgument(size); // a size that is wrong is named as given, not as the sizes made of it
        const std::vector<std::int64_t> sizes = ParseSizeList(size + "-1," + size + "," + size + "+1");
        plan.insert(plan.end(), sizes.begin(), sizes.end());
    }
    if (plan.empty())
        return;
    if (a.isSet(t.size))
        throw UsageError{"--size cannot be used together with --sizes or --around"};
    o.names = ExpandSizePlan(o.names, plan);
}

// --limits: the boundary files choose their own sizes and text, and are meant to be converted.
void ParseLimits(const Arguments& a, CliOptions& o) {
    const OptionTable& t = a.table;
    if (!a.isSet(t.limits))
        return;
    if (a.isSet(t.size) || a.isSet(t.sizes) || a.isSet(t.around))
        throw UsageError{"--limits cannot be used together with --size, --sizes or --around"};
    if (o.content.exactSize)
        throw UsageError{"--limits cannot be used together with --exact-size"};
    if (o.content.random.enabled)
        throw UsageError{"--limits cannot be used together with --random, --seed or --compressibility"};
    if (a.isSet(t.noConvert) || a.isSet(t.types) || a.isSet(t.noTypes))
        throw UsageError{"--limits cannot be used together with --no-convert, --types or --no-types"};
    ExpandLimitPlan(o);
}

// Where the files go besides the folder: --stdout, --tar, --upload and the options of an upload.
void ParseStreamOptions(const Arguments& a, CliOptions& o) {
    const OptionTable& t = a.table;
    StreamOptions& s = o.stream;
    s.toStandardOutput = a.isSet(t.toStdout);
    if (a.isSet(t.tar)) {
        s.tar = a.value(t.tar);
        if (s.tar.empty())
            throw UsageError{"--tar needs a file name, or - for standard output"};
    }
    online::UploadSettings& up = s.upload;
    if (a.isSet(t.upload)) {
        up.url = a.value(t.upload);
        if (!online::IsUploadAddress(up.url))
            throw UsageError{"--upload takes an http:// or https:// address, not \"" + up.url + "\""};
    }
    if (int(s.toStandardOutput) + int(!s.tar.empty()) + int(!up.url.empty()) > 1)
        throw UsageError{"--stdout, --tar and --upload cannot be used together"};
    const bool uploadOption =
        a.isSet(t.uploadField) || a.isSet(t.uploadHeader) || a.isSet(t.uploadFollow) || a.isSet(t.insecure);
    if (uploadOption && up.url.empty())
        throw UsageError{"--upload-field, --upload-header, --upload-follow and --insecure need --upload"};
    up.field = a.value(t.uploadField);
    if (a.isSet(t.uploadField) && up.field.empty())
        throw UsageError{"--upload-field needs a field name"};
    for (const std::string& header : a.values(t.uploadHeader)) {
        const std::size_t colon = header.find(':');
        if (colon == 0 || colon == std::string::npos || header.find_first_of("\r\n") != std::string::npos)
            throw UsageError{"--upload-header takes one header line \"Name: value\""}; // the value is never shown
        up.headers.push_back(header);
    }
    up.followRedirects = a.isSet(t.uploadFollow);
    up.insecure = a.isSet(t.insecure);
    if (up.insecure)
        o.warnings.push_back("warning: --insecure: the server's certificate is not checked");
    if (!s.any())
        return;
    if (s.takesStandardOutput() && (o.json || o.hash || o.nullSeparated))
        throw UsageError{"--json, --hash and --null print to standard output, which --stdout and --tar - take"};
    if (!o.folderGiven && (o.hash || !o.manifest.empty()))
        throw UsageError{"--hash and --manifest with --stdout, --tar or --upload need --folder"};
}

// --stdout takes the one file of one name.
void CheckStandardOutputNames(const CliOptions& o) {
    if (!o.stream.toStandardOutput)
        return;
    std::size_t count = 0;
    for (const NameRecord& item : o.names)
        count += IsBlankLine(item.name) ? 0 : 1;
    if (count != 1)
        throw UsageError{"--stdout writes one file, but " + std::to_string(count) + " names are given"};
}

// --plan: the names, sizes and content of a whole run from a plan file.
void ParsePlan(const Arguments& a, CliOptions& o) {
    const OptionTable& t = a.table;
    if (!a.isSet(t.plan))
        return;
    if (!o.names.empty() || a.isSet(t.formula) || a.isSet(t.list))
        throw UsageError{"--plan names the files itself: no NAME, --formula or --list with it"};
    if (a.isSet(t.size) || a.isSet(t.sizes) || a.isSet(t.around) || a.isSet(t.limits) || a.isSet(t.exactSize))
        throw UsageError{"--plan sizes the files itself: no --size, --sizes, --around, --limits or --exact-size "
                         "with it"};
    PlanFile file = ReadPlanArgument(a.value(t.plan), o.content);
    o.names = std::move(file.plan.names);
    o.content = file.plan.content;
    o.planSha256 = std::move(file.sha256);
    for (const std::string& dropped : file.plan.dropped)
        o.warnings.push_back("plan: past the total, left out: " + dropped);
}

// The first line of the file, without its line break; an Error naming the file when it cannot be read.
std::string ReadPasswordFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot read the --password-file \"" + path + "\": " + file.errorString().toStdString() + ".",
                    Utf8Path(path), file.errorString().toStdString());
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line.toStdString();
}

// What the files become besides their names' type: --as (the content of another type), --password
// or --password-file with --encryption, and --damage; every name must be of a type that takes them.
void ParseVariants(const Arguments& a, CliOptions& o) {
    const OptionTable& t = a.table;
    if (a.isSet(t.as)) {
        const std::string type = a.value(t.as);
        const std::string extension = Lower(type.starts_with('.') ? type : "." + type);
        for (const FileFormat* format : FileFormats())
            for (const std::string_view e : format->extensions)
                if (e == extension)
                    o.content.as = format;
        if (!o.content.as)
            throw UsageError{"--as takes a type of " + FormatExtensionsText() + ", not \"" + type + "\""};
        if (a.isSet(t.noConvert) || a.isSet(t.limits))
            throw UsageError{"--as cannot be used together with --no-convert or --limits"};
    }
    const bool password = a.isSet(t.password) || a.isSet(t.passwordFile);
    if (a.isSet(t.encryption) && !password)
        throw UsageError{"--encryption needs --password or --password-file"};
    if (password) {
        if (a.isSet(t.password) && a.isSet(t.passwordFile))
            throw UsageError{"--password and --password-file cannot be used together"};
        Encryption& encryption = o.content.encryption;
        encryption.password = a.isSet(t.password) ? a.value(t.password) : ReadPasswordFile(a.value(t.passwordFile));
        if (encryption.password.empty())
            throw UsageError{"the password must not be empty"};
        if (a.isSet(t.encryption))
            encryption.method = Lower(a.value(t.encryption));
    }
    if (a.isSet(t.damage)) {
        const std::string kind = a.value(t.damage);
        const std::optional<Damage> damage = ParseDamage(kind);
        if (!damage)
            throw UsageError{"invalid --damage \"" + kind + "\" (" + std::string(kDamageKinds) +
                             "; N a whole number, above 0 for junk and flip; P below 100)"};
        o.content.damage = *damage;
    }
    if (const std::optional<VariantProblem> problem = CheckVariants(o.names, o.content)) {
        switch (problem->kind) {
        case VariantProblem::Kind::NoChecksum:
            throw UsageError{"--damage checksum: " + problem->message};
        case VariantProblem::Kind::NoPassword:
            throw UsageError{"--password: " + problem->message};
        case VariantProblem::Kind::NoMethod:
            throw UsageError{"--encryption: " + problem->message};
        case VariantProblem::Kind::NoExactSize:
            throw UsageError{"--exact-size with --password: " + problem->message};
        }
    }
}

} // namespace

std::vector<std::string> CharactersMissingFrom(const AnsiCodec& codec, const std::string& utf8) {
    std::vector<std::string> missing;
    if (codec.isUtf8())
        return missing;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::string ch(FirstUtf8Character(std::string_view(utf8).substr(i)));
        i += ch.size();
        if (codec.toUtf8(codec.fromUtf8(ch)) != ch && std::find(missing.begin(), missing.end(), ch) == missing.end())
            missing.push_back(ch);
    }
    return missing;
}

// A --width past the pixels a side of an image type that a name is written as (its own, or --as) is
// wrong usage, as is one past every type's.
void CheckImageWidth(const CliOptions& o) {
    if (o.convert.imageWidth == 0)
        return;
    for (const NameRecord& item : o.names) {
        const FileFormat* format = WrittenFormat(FindFormat(item.name), o.content);
        if (format && format->limits.imageSide > 0 && o.convert.imageWidth > std::uint64_t(format->limits.imageSide))
            throw UsageError{"--width " + std::to_string(o.convert.imageWidth) + " is more than the " +
                             std::to_string(format->limits.imageSide) + " pixels a side of a " +
                             std::string(format->extension()) + " image (\"" + std::string(item.name) + "\")"};
    }
}

CliOptions ParseArguments(const std::vector<std::string>& args, const ListReader& readList, const AnsiCodec& codec) {
    const Arguments arguments(args);
    CliOptions o;
    ParseOutputOptions(arguments, o);
    ParseRunOptions(arguments, o);
    ParseContentOptions(arguments, codec, o);
    ParseNames(arguments, readList, o);
    ParseSizePlan(arguments, o);
    ParseLimits(arguments, o);
    ParsePlan(arguments, o);
    ParseVariants(arguments, o);
    CheckImageWidth(o);
    ParseStreamOptions(arguments, o);
    CheckStandardOutputNames(o);
    return o;
}

namespace {

// The words of text, each after a space, in lines of at most 80 columns that start at the option
// column (21 spaces); the first goes on from the line before it, which ends at column `at`.
std::string OptionText(const std::string& text, std::size_t at) {
    constexpr std::size_t kIndent = 21, kWidth = 80;
    std::string out;
    std::size_t column = at;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(kIndent, ' ');
            column = kIndent;
        } else {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out;
}

} // namespace

std::string UsageText() {
    return R"USAGE(Usage: padwright-cli [options] [NAME...]

Writes one filler file per NAME into the folder, never overwriting a file: a taken
name gets " (2)", " (3)" ... before its extension. Names ending in )USAGE" +
           FormatExtensionsText() + R"USAGE(
become real documents of that type. Names come from NAME arguments, --formula and
--list, in the order they are given; blank names are skipped.

Options:
  -f, --folder DIR   output folder, created if missing (default: the current folder)
  -s, --size N       text length in bytes; KB, MB, GB (or KiB, MiB, GiB) multiply
                     by 1024, 1024^2, 1024^3 (default: 0)
  -c, --char C       fill with the character C (default: A)
  -l, --line TEXT    fill with TEXT repeated, each followed by CR LF
      --formula PAT  add the names of a file-name formula: one kind of wildcard,
                     the first that PAT holds of * (a-z), $ (0-999), % (aeiou),
                     & (the other consonants), # (0-9), is replaced by each value
                     of its series: "test$.txt" gives test0.txt .. test999.txt
      --list FILE    add the names of a name-list file, one per line (UTF-8,
                     UTF-16 with a byte-order mark, or Windows-1252); - reads
                     standard input
      --print-names  print the paths the names would get, write nothing
      --no-convert   keep the plain text whatever the extension
      --types LIST   convert only the types of LIST, extensions separated by commas
                     (pdf,xml,yml); a name of any other type keeps its plain text
      --no-types LIST
                     convert every type but those of LIST
      --dpi R        resolution of the page canvas of PDF files (default: 96)
      --width N      pixels of each row of an image (default: the image is about
                     square); a type takes up to its own limit: .ico 256, .webp
                     16,383, .jpg 65,500, .gif 65,535, .avif 65,536, .png and .bmp
                     2,147,483,647, .tif 4,294,967,295
      --sample-rate N
                     samples a second of .wav, .flac, .mp3, .ogg and .opus files,
                     8000 to 192000 (default: 44100)
      --frame WxH    frame size of video files, each side even, 16 to 8192
                     (default: 640x360)
      --fps N        frames a second of video files, 1 to 240 (default: 25)
      --sizes LIST   write each name once per size of LIST, the size in bytes before
                     its extension ("upload-10485759.pdf"); LIST is sizes separated
                     by commas, each with an optional +K or -K: 10MB-1,10MB,10MB+1
      --around SIZE  the same as --sizes SIZE-1,SIZE,SIZE+1
      --exact-size   make the size the finished file's size: documents are padded
                     to it (.doc and .xls take whole 512-byte sectors); a size a
                     type cannot take is an error
      --limits       write each NAME (.xls, .xlsx or .ods only) as the files on both
                     sides of its type's limits: 65,535, 65,536 and 65,537 lines (.xls)
                     or 1,048,575, 1,048,576 and 1,048,577 lines (.xlsx, .ods) of the
                     --line text, and one cell of 32,767 and 32,768 --char characters
                     ("book-65536-lines.xls", "book-32768-chars.xls"); a file past a
                     limit keeps its plain text with the format's error on standard
                     error, and the run goes on; not with --size, --sizes, --around,
                     --exact-size, --random, --no-convert, --types or --no-types
      --plan FILE    write the files a TOML plan describes: a seed, a total budget,
                     and [[group]]s of files (folder, count or a tree of depth,
                     fan_out and files_per_folder, types, size: fixed, a list, or
                     uniform, log-normal or pareto between min and max, exact); the
                     same plan gives the same names and bytes on every machine
      --shard K/N    write only the K-th of N parts of the run (by list position),
                     so that N machines make together the files of one run: the same
                     names and bytes, no name twice; merge their manifests with
                     "padwright-cli manifest merge"
      --damage KIND  damage each finished file, which is otherwise the file the same
                     settings make: truncate (cut at half), truncate:N (keep the
                     first N bytes), truncate:P% (keep P percent); zero-head[:N]
                     (the first N bytes set to zero, default 512); junk[:N] (N
                     random bytes appended, default 4096); flip[:N] (N bits flipped
                     past the first 512 bytes, default 8); checksum (the type's own
                     checksum made wrong, the size kept:)USAGE" +
           OptionText(ChecksumTypesText() + ");", 56) + R"USAGE(
                     junk and flip are seeded by --seed, as random text is;
                     --exact-size sizes the file before the damage
      --as TYPE      write every file as a document of TYPE (pdf, docx, zip ...),
                     whatever its name's extension: "--as pdf report.docx" is a PDF
                     named .docx
      --password TEXT
                     encrypt each file with the password TEXT (UTF-8); the types
                     that take one:)USAGE" +
           OptionText(PasswordTypesText() + "; the password is written nowhere, nor in the manifest", 35) +
           R"USAGE(
      --password-file FILE
                     the same with the first line of FILE, kept out of the list
                     of processes
      --encryption METHOD
                     how: aes256 (the default: WinZip AES-256 for .zip, the
                     standard security handler's revision 6 for .pdf, Agile
                     encryption for .docx, .xlsx and .pptx, which then take no
                     --exact-size, the manifest's AES-256 for .odt, .ods and
                     .odp), zipcrypto (.zip: the traditional cipher),
                     rc4-128 (.pdf: revision 3) or rc4-cryptoapi (.doc and .xls:
                     their only method); without it, each type's own default
  -j, --jobs N       files written at once (default: the number of processor cores);
                     the names and the order of the output do not depend on it
      --strict       refuse a --char or --line with characters the code page
                     lacks instead of writing their nearest equivalents
      --random       fill with seeded random printable text in lines of the --line
                     text's length (80 characters without one), each followed by
                     CR LF; runs of the --char character make it compressible
      --seed N       seed of the random text (default: 0); the files of a run
                     take N, N+1, N+2 ... in list order
      --compressibility R
                     percentage of the random text that Deflate (zlib level 6)
                     removes, 0 to 100 (default: 0, the least printable text
                     allows: about 2.3)
      --manifest FILE
                     when the run ends, write FILE (.json, .csv or .sha256) listing
                     every finished file: path, type, size, SHA-256, settings
      --hash         add the SHA-256 of each file to what is printed
      --json         print one JSON object per file (path, type, size, sha256
                     with --hash or --manifest, seconds), then one for the run
  -0, --null         end each printed path with NUL instead of a line break
      --stdout       write the file of the one NAME to standard output instead of
                     the folder (into the folder too with --folder)
      --tar FILE     write the files as one POSIX tar stream into FILE (- for
                     standard output) in list order, instead of the folder (into
                     the folder too with --folder); their times are
                     SOURCE_DATE_EPOCH's, or the time now
      --upload URL   send each file, once made, with HTTP PUT to URL followed by
                     its percent-encoded name, instead of writing it to the folder
                     (into the folder too with --folder); an answer other than 2xx
                     stops the run
      --upload-field NAME
                     send each file as the field NAME of a multipart/form-data
                     POST to URL instead
      --upload-header HEADER
                     add the header line "Name: value" to every upload; may be
                     given more than once; never shown
      --upload-follow
                     follow redirects of an upload (by default none is followed)
      --insecure     do not verify the certificate of an https upload
  -h, --help         show this help
  -V, --version      show the version

  padwright-cli suite upload --limit SIZE [--types LIST] [-f DIR] [--manifest FILE]
                     for each type, the files an upload limit is tested with: the
                     limit - 1, the limit and the limit + 1 byte exactly, an empty
                     and the smallest valid file, a truncated one, one of another
                     type's content and an encrypted one (--password TEXT, default
                     "padwright"); the manifest (default DIR/suite.json)
                     says of each whether it is to be accepted or rejected, and why
  padwright-cli suite names [-f DIR] [--manifest FILE]
                     one small file for each name a file-handling system must
                     survive, each with what it tests; names the file system
                     refuses are listed as refused
  padwright-cli manifest merge MANIFEST...
                     print the manifest of the whole run from those of its shards,
                     in their form; manifests of different settings are refused
  padwright-cli verify MANIFEST [--folder DIR]
                     re-hash the files a manifest lists; exit 1 when any is
                     missing, of another size or changed
  padwright-cli serve [--listen ADDR:PORT] [--max-size N] [-j N]
                     an HTTP service on 127.0.0.1:8080 that answers
                     GET /NAME?size=10MB&line=...&seed=...&exact=1 with that file

Each written path is printed on standard output; the elapsed time, progress and
errors go to standard error. Exit status: 0 done (with --limits: every file came
out as its side of the limit says), 1 a file or standard output could not be
written or a name list read, 2 wrong usage, 130 stopped by Ctrl-C, 143 stopped by
SIGTERM.
)USAGE";
}

} // namespace padwright::cli

namespace padwright::cli {

std::string VersionText() {
    return "padwright-cli (" PADWRIGHT_PRODUCT ") " + std::to_string(PADWRIGHT_VERSION_MAJOR) + "." +
           std::to_string(PADWRIGHT_VERSION_MINOR) + "." + std::to_string(PADWRIGHT_VERSION_PATCH) +
           "\nCopyright (c) 2026 The Padwright developers\n"
           "License MIT <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace padwright::cli

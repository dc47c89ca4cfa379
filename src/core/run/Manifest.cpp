#include "Manifest.h"

#include "Error.h"
#include "Paths.h"
#include "files/ReplacementFile.h"
#include "formats/FormatTable.h"
#include "run/Sha256.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace padwright {
namespace {

// A name that starts with U+FEFF keeps it: a plain decoding takes it for a byte-order mark.
QString Q(const std::string& s) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8(QByteArrayView(s.data(), qsizetype(s.size())));
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The rows of a CSV text, fields unquoted.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (any || !field.empty()) {
                row.push_back(std::move(field));
                rows.push_back(std::move(row));
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

// What a file that reads well but is no manifest of this program's lacks.
const std::string kNotOurs = "it is not a manifest of padwright-cli, which has ";

[[noreturn]] void malformed(const std::filesystem::path& path, const std::string& why) {
    throw Error("The manifest \"" + PathUtf8(path) + "\" cannot be read: " + why + ".", path, why);
}

bool isDigest(const std::string& s) {
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::uint64_t parseSize(const std::string& s, const std::filesystem::path& path) {
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        malformed(path, "the size \"" + s + "\" is not a number");
    return v;
}

} // namespace

std::string DurationText(std::uint64_t count, int rate) {
    if (rate <= 0)
        return {};
    const auto perSecond = std::uint64_t(rate);
    std::uint64_t unit = 1; // 10 to the power of the decimals
    int decimals = 0;
    for (; unit < perSecond; unit *= 10)
        ++decimals;
    // The rest rounded to the nearest unit, halves up: below a whole one, as a unit is no longer than a sample.
    const std::uint64_t fraction = (count % perSecond * unit * 2 + perSecond) / (2 * perSecond);
    std::string text = std::to_string(count / perSecond);
    if (fraction == 0)
        return text;
    std::string digits = std::to_string(fraction);
    digits.insert(0, std::size_t(decimals) - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + "." + digits;
}

namespace {

// The fields of a file's shape, in the order written, by their JSON names; empty where the file has none.
std::vector<std::pair<std::string, std::string>> ShapeFields(const FileShape& s) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (s.width > 0) {
        fields.emplace_back("width", std::to_string(s.width));
        fields.emplace_back("height", std::to_string(s.height));
    }
    if (s.sampleRate > 0) {
        fields.emplace_back("duration", DurationText(s.samples, s.sampleRate));
        fields.emplace_back("sample_rate", std::to_string(s.sampleRate));
    }
    if (s.fps > 0) {
        fields.emplace_back("duration", DurationText(s.frames, s.fps));
        fields.emplace_back("fps", std::to_string(s.fps));
        fields.emplace_back("frames", std::to_string(s.frames));
    }
    return fields;
}

// A number of the manifest's text, whatever the locale; 0 where it is none.
double Number(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : 0;
}

// The most a number of a shape read back is taken to be: whole numbers of a double stay exact below it.
constexpr double kMostShapeNumber = 9007199254740992.0; // 2^53
// The most samples or frames a second read back: their durations are reckoned in 64 bits.
constexpr std::uint64_t kMostRate = 1000000;

// The shape whose fields field gives by their JSON names (empty text for one that is not there). The
// samples of a sound come back whole from its duration: it is exact to less than half a sample.
template <typename Field> FileShape ShapeOf(const Field& field) {
    const auto whole = [&](std::string_view name, double times = 1) {
        const double value = std::round(Number(field(name)) * times);
        return value < kMostShapeNumber ? std::uint64_t(value) : 0;
    };
    FileShape s;
    if (whole("width") >= 1 && whole("height") >= 1) {
        s.width = whole("width");
        s.height = whole("height");
    }
    if (const std::uint64_t rate = whole("sample_rate"); rate >= 1 && rate <= kMostRate) {
        s.sampleRate = int(rate);
        s.samples = whole("duration", double(rate));
    }
    if (const std::uint64_t fps = whole("fps"); fps >= 1 && fps <= kMostRate) {
        s.fps = int(fps);
        s.frames = whole("frames");
    }
    return s;
}

// The names of the shape's columns of the .csv form, in order: the file's own, beside the run's
// settings of the same names.
constexpr std::string_view kShapeColumns[] = {"width", "height", "duration", "sample_rate", "fps", "frames"};
constexpr std::string_view kShapeColumnPrefix = "file_";

} // namespace

QJsonObject ManifestEntryObject(const ManifestEntry& e) {
    QJsonObject o{{"path", Q(e.path)},
                  {"type", Q(e.type)},
                  {"size", double(e.size)},
                  {"sha256", Q(e.sha256)},
                  {"expect", Q(e.expect)}};
    if (!e.content.empty())
        o.insert("content", Q(e.content));
    if (!e.damage.empty())
        o.insert("damage", Q(e.damage));
    if (!e.encryption.empty())
        o.insert("encryption", Q(e.encryption));
    for (const auto& [name, value] : ShapeFields(e.shape))
        o.insert(Q(name), Number(value));
    if (!e.upload.empty())
        o.insert("upload", Q(e.upload));
    if (!e.why.empty())
        o.insert("why", Q(e.why));
    return o;
}

namespace {

// "expect: refused, content: pdf, damage: truncate:100": what a reader should do with the file, and why.
std::string ExpectationText(const ManifestEntry& e) {
    std::string text = "expect: " + e.expect;
    if (!e.content.empty())
        text += ", content: " + e.content;
    if (!e.damage.empty())
        text += ", damage: " + e.damage;
    if (!e.encryption.empty())
        text += ", encryption: " + e.encryption;
    for (const auto& [name, value] : ShapeFields(e.shape))
        text += ", " + name + ": " + value;
    return text;
}

// ---- .json: one object with "complete", "folder", "settings" and "files"

std::string WriteJson(const Manifest& m) {
    QJsonObject settings;
    for (const auto& [name, value] : m.settings)
        settings.insert(Q(name), Q(value));
    QJsonArray files;
    for (const ManifestEntry& e : m.entries)
        files.append(ManifestEntryObject(e));
    QJsonObject root{{"complete", m.complete}, {"folder", Q(m.folder)}, {"settings", settings}, {"files", files}};
    if (!m.refused.empty()) {
        QJsonArray refused;
        for (const ManifestRefusal& r : m.refused)
            refused.append(QJsonObject{{"name", Q(r.name)}, {"why", Q(r.why)}, {"reason", Q(r.reason)}});
        root.insert("refused", refused);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

Manifest ReadJson(const QByteArray& bytes, const std::filesystem::path& path) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        malformed(path, "it is not JSON (" + error.errorString().toStdString() + " at byte " +
                            std::to_string(error.offset) + ")");
    const QJsonObject root = doc.object();
    // Every manifest of ours has all four; "{}" says nothing about any file and must not pass.
    if (!doc.isObject() || !root.value("complete").isBool() || !root.value("folder").isString() ||
        !root.value("settings").isObject() || !root.value("files").isArray())
        malformed(path, kNotOurs + "an object with \"complete\", \"folder\", \"settings\" and a \"files\" list");
    Manifest m;
    m.complete = root.value("complete").toBool(true);
    m.folder = root.value("folder").toString().toStdString();
    const QJsonObject settings = root.value("settings").toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        m.settings.emplace_back(it.key().toStdString(), it.value().toString().toStdString());
    for (const QJsonValue v : root.value("files").toArray()) {
        const QJsonObject o = v.toObject();
        ManifestEntry e{o.value("path").toString().toStdString(), o.value("type").toString().toStdString(),
                        std::uint64_t(o.value("size").toDouble(-1)), o.value("sha256").toString().toStdString()};
        e.expect = o.value("expect").toString("opens").toStdString();
        e.content = o.value("content").toString().toStdString();
        e.damage = o.value("damage").toString().toStdString();
        e.encryption = o.value("encryption").toString().toStdString();
        if (e.path.empty() || !isDigest(e.sha256) || o.value("size").toDouble(-1) < 0)
            malformed(path, "a file entry lacks its path, size or SHA-256");
        e.shape = ShapeOf([&](std::string_view name) {
            const QJsonValue value = o.value(QLatin1StringView(name.data(), qsizetype(name.size())));
            return value.isDouble() ? QByteArray::number(value.toDouble(), 'g', 17).toStdString() : std::string();
        });
        e.upload = o.value("upload").toString().toStdString();
        e.why = o.value("why").toString().toStdString();
        m.entries.push_back(std::move(e));
    }
    for (const QJsonValue v : root.value("refused").toArray()) {
        const QJsonObject o = v.toObject();
        m.refused.push_back({o.value("name").toString().toStdString(), o.value("why").toString().toStdString(),
                             o.value("reason").toString().toStdString()});
    }
    return m;
}

// ---- .csv: a header, then one row per file with the run's state and its settings

std::string WriteCsv(const Manifest& m) {
    std::string out = "path,type,size,sha256,complete,expect,content,damage,encryption";
    for (const std::string_view column : kShapeColumns)
        out += "," + std::string(kShapeColumnPrefix) + std::string(column);
    for (const auto& setting : m.settings)
        out += "," + csvField(setting.first);
    out += "\r\n";
    for (const ManifestEntry& e : m.entries) {
        out += csvField(e.path) + "," + csvField(e.type) + "," + std::to_string(e.size) + "," + e.sha256 + "," +
               (m.complete ? "yes" : "no") + "," + e.expect + "," + e.content + "," + e.damage + "," + e.encryption;
        const auto fields = ShapeFields(e.shape);
        for (const std::string_view column : kShapeColumns) {
            const auto field =
                std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == column; });
            out += "," + (field == fields.end() ? std::string() : field->second);
        }
        for (const auto& setting : m.settings)
            out += "," + csvField(setting.second);
        out += "\r\n";
    }
    return out;
}

Manifest ReadCsv(const QByteArray& bytes, const std::filesystem::path& path) {
    const auto rows = parseCsv(bytes.toStdString());
    if (rows.empty() || rows[0].size() < 5 || rows[0][0] != "path" || rows[0][3] != "sha256")
        malformed(path, "the header is not \"path,type,size,sha256,complete,...\"");
    Manifest m;
    // The columns of what a reader should do and of the file's shape, where the manifest has them, come
    // before the settings.
    const auto& header = rows[0];
    const std::size_t expectation = header.size() >= 9 && header[5] == "expect" ? 9 : 5;
    constexpr std::size_t kShapes = std::size(kShapeColumns);
    const bool shaped = expectation == 9 && header.size() >= 9 + kShapes &&
                        std::equal(std::begin(kShapeColumns), std::end(kShapeColumns), header.begin() + 9,
                                   [](std::string_view column, const std::string& name) {
                                       return name.size() == kShapeColumnPrefix.size() + column.size() &&
                                              name.starts_with(kShapeColumnPrefix) && name.ends_with(column);
                                   });
    const std::size_t first = expectation + (shaped ? kShapes : 0);
    for (std::size_t c = first; c < rows[0].size(); ++c)
        m.settings.emplace_back(rows[0][c], rows.size() > 1 && rows[1].size() > c ? rows[1][c] : "");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (row.size() < 5 || row[0].empty() || !isDigest(row[3]))
            malformed(path, "row " + std::to_string(r + 1) + " lacks its path or SHA-256");
        m.entries.push_back({row[0], row[1], parseSize(row[2], path), row[3]});
        ManifestEntry& e = m.entries.back();
        if (expectation == 9 && row.size() >= 9) {
            e.expect = row[5];
            e.content = row[6];
            e.damage = row[7];
            e.encryption = row[8];
        }
        if (shaped && row.size() >= first)
            e.shape = ShapeOf([&](std::string_view name) {
                const auto at = std::find(std::begin(kShapeColumns), std::end(kShapeColumns), name);
                return row[9 + std::size_t(at - std::begin(kShapeColumns))];
            });
        if (row[4] == "no")
            m.complete = false;
    }
    return m;
}

// ---- .sha256: "# " lines with the run's state and settings, then the lines sha256sum -c reads

std::string WriteSha256(const Manifest& m) {
    std::string out = std::string("# complete: ") + (m.complete ? "yes" : "no") + "\n";
    for (const auto& [name, value] : m.settings) {
        std::string v = value;
        std::replace(v.begin(), v.end(), '\n', ' ');
        std::replace(v.begin(), v.end(), '\r', ' ');
        out += "# " + name + ": " + v + "\n";
    }
    for (const ManifestEntry& e : m.entries) {
        if (e.expect != "opens" || !e.content.empty() || !e.encryption.empty() || !e.shape.empty())
            out += "# " + ExpectationText(e) + "\n";
        // A name with a backslash or a line break is escaped, and its line starts with a backslash.
        if (e.path.find_first_of("\\\n") == std::string::npos) {
            out += e.sha256 + "  " + e.path + "\n";
            continue;
        }
        std::string escaped;
        for (const char c : e.path)
            escaped += c == '\\' ? std::string("\\\\") : c == '\n' ? std::string("\\n") : std::string(1, c);
        out += "\\" + e.sha256 + "  " + escaped + "\n";
    }
    return out;
}

// A name of an escaped line, as it was before its backslashes and line breaks were escaped.
std::string Unescaped(const std::string& name) {
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) {
            ++i;
            plain += name[i] == 'n' ? '\n' : name[i];
        } else {
            plain += name[i];
        }
    }
    return plain;
}

Manifest ReadSha256(const QByteArray& bytes, const std::filesystem::path& path) {
    const std::string text = bytes.toStdString();
    // An empty file, or the lines of another tool, say nothing of the run that wrote them.
    if (!text.starts_with("# complete: yes\n") && !text.starts_with("# complete: no\n"))
        malformed(path, kNotOurs + "a first line \"# complete: yes\" or \"# complete: no\"");
    Manifest m;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '#') {
            if (line == "# complete: no")
                m.complete = false;
            // The settings come before the first file: "# name: value"; what a reader should do with a
            // file is on the line before it.
            const std::size_t colon = line.find(": ");
            if (m.entries.empty() && number > 1 && line.starts_with("# ") && colon != std::string::npos &&
                !line.starts_with("# expect: "))
                m.settings.emplace_back(line.substr(2, colon - 2), line.substr(colon + 2));
            continue;
        }
        const bool escaped = line[0] == '\\';
        if (escaped)
            line.erase(0, 1);
        if (line.size() < 67 || !isDigest(line.substr(0, 64)) || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*'))
            malformed(path, "line " + std::to_string(number) + " is not \"<sha256>  <path>\"");
        std::string name = line.substr(66);
        m.entries.push_back({escaped ? Unescaped(name) : std::move(name), "", 0, line.substr(0, 64)});
    }
    return m;
}

// Each form with its extension, its writer and its reader.
struct ManifestForm {
    ManifestFormat format;
    std::string_view extension;
    std::string (*write)(const Manifest&);
    Manifest (*read)(const QByteArray& bytes, const std::filesystem::path& path);
};

constexpr ManifestForm kForms[] = {
    {ManifestFormat::Json, ".json", WriteJson, ReadJson},
    {ManifestFormat::Csv, ".csv", WriteCsv, ReadCsv},
    {ManifestFormat::Sha256, ".sha256", WriteSha256, ReadSha256},
};

const ManifestForm* FormOf(const std::filesystem::path& path) {
    const std::string ext = LowerExtension(PathUtf8(path.filename()));
    for (const ManifestForm& form : kForms)
        if (ext == form.extension)
            return &form;
    return nullptr;
}

const ManifestForm& FormOfOrFail(const std::filesystem::path& path) {
    const ManifestForm* form = FormOf(path);
    if (!form)
        throw Error("The manifest \"" + PathUtf8(path) + "\" must end in .json, .csv or .sha256.");
    return *form;
}

} // namespace

std::optional<ManifestFormat> ManifestFormatFor(const std::filesystem::path& path) {
    const ManifestForm* form = FormOf(path);
    return form ? std::optional(form->format) : std::nullopt;
}

std::string ManifestText(const Manifest& manifest, const std::filesystem::path& path) {
    return FormOfOrFail(path).write(manifest);
}

void SaveManifest(const Manifest& manifest, const std::filesystem::path& path) {
    const std::string text = ManifestText(manifest, path);
    try {
        // Every write, the flush to the disk and the close are checked before the manifest takes its
        // name: a manifest that could not be written whole leaves the earlier one as it was.
        ReplacementFile file(path);
        file.writer() << text;
        file.commit(true);
    } catch (const Error& e) {
        const std::string reason = e.reason().empty() ? e.what() : e.reason();
        throw Error("Cannot write the manifest \"" + PathUtf8(path) + "\": " + reason, path, reason);
    }
}

Manifest LoadManifest(const std::filesystem::path& path) {
    const ManifestForm& form = FormOfOrFail(path);
    QFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::ReadOnly))
        throw Error("Cannot open the manifest \"" + PathUtf8(path) + "\": " + file.errorString().toStdString(), path,
                    file.errorString().toStdString());
    return form.read(file.readAll(), path);
}

namespace {

// Why the file of an entry lies outside root (the batch folder, resolved), or empty when it lies
// inside: a manifest of ours names files under the folder only, and verify reads nothing else.
std::string OutsideReason(const std::filesystem::path& root, const std::filesystem::path& entry,
                          const std::filesystem::path& path) {
    if (entry.has_root_path())
        return "an absolute path";
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return {}; // told when the file is read
    const auto [rootEnd, at] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (rootEnd == root.end() && at != resolved.end())
        return {};
    return "it leads out of the folder";
}

} // namespace

void VerifyManifest(const Manifest& manifest, const std::filesystem::path& folder, bool haveSizes,
                    const std::function<void(const VerifyResult&)>& report) {
    std::error_code ec;
    std::filesystem::path root = std::filesystem::weakly_canonical(folder, ec);
    if (!root.has_filename())
        root = root.parent_path(); // "out/" ends in an empty part that no path inside shares
    for (const ManifestEntry& e : manifest.entries) {
        VerifyResult r;
        r.entry = e;
        const std::filesystem::path path = folder / Utf8Path(e.path);
        if (const std::string outside = OutsideReason(root, Utf8Path(e.path), path); !outside.empty()) {
            r.state = VerifyResult::State::Outside;
            r.reason = outside;
            report(r);
            continue;
        }
        const bool exists = std::filesystem::is_regular_file(path, ec);
        if (!exists) {
            r.state = VerifyResult::State::Missing;
        } else {
            const std::uint64_t size = std::filesystem::file_size(path, ec);
            r.actualSize = ec ? 0 : size;
            if (haveSizes && !ec && size != e.size) {
                r.state = VerifyResult::State::WrongSize; // no need to read it
            } else {
                try {
                    const FileDigest d = HashFile(path);
                    r.actualSize = d.size;
                    if (haveSizes && d.size != e.size)
                        r.state = VerifyResult::State::WrongSize;
                    else if (d.sha256 != e.sha256)
                        r.state = VerifyResult::State::Changed;
                } catch (const Error& error) {
                    r.state = VerifyResult::State::Unreadable;
                    r.reason = error.reason().empty() ? error.what() : error.reason();
                }
            }
        }
        report(r);
    }
}

namespace {

// The values each once, in the order first seen, separated by commas.
template <typename T, typename Text> std::string Distinct(const std::vector<T>& values, const Text& text) {
    std::string listed;
    for (auto at = values.begin(); at != values.end(); ++at)
        if (std::find(values.begin(), at, *at) == at)
            listed += (listed.empty() ? "" : ",") + text(*at);
    return listed;
}

} // namespace

std::vector<std::pair<std::string, std::string>> ManifestSettings(const ContentSettings& content,
                                                                  const ConvertOptions& convert,
                                                                  const std::vector<std::int64_t>& sizes,
                                                                  const std::vector<ContentMode>& modes) {
    const std::string textSize =
        Distinct(sizes.empty() ? std::vector{content.size} : sizes, [](std::int64_t n) { return std::to_string(n); });
    const bool converting = AnyConverted(content.convert);
    const std::string conversion = converting ? "by extension" : "none";
    if (content.random.enabled) {
        // Enough to write the same files again: file k of the list has the seed + k - 1.
        const RandomTextSettings& random = content.random;
        std::vector<std::pair<std::string, std::string>> settings{
            {"text_size", textSize},
            {"exact_size", content.exactSize ? "yes" : "no"},
            {"mode", "random"},
            {"seed", std::to_string(random.seed)},
            {"compressibility", std::to_string(random.compressibility)},
            {"line_length", std::to_string(random.lineLength == 0 ? 80 : random.lineLength)},
            {"character", content.character},
            {"conversion", conversion},
            {"dpi", std::to_string(convert.pdfDpi)}};
        if (convert.imageWidth > 0)
            settings.emplace_back("width", std::to_string(convert.imageWidth));
        return settings;
    }
    const std::vector<ContentMode> used = modes.empty() ? std::vector{content.mode} : modes;
    const auto name = [](ContentMode mode) { return std::string(mode == ContentMode::Char ? "character" : "line"); };
    std::vector<std::pair<std::string, std::string>> settings{
        {"text_size", textSize}, {"exact_size", content.exactSize ? "yes" : "no"}, {"mode", Distinct(used, name)}};
    for (const ContentMode mode : {ContentMode::Char, ContentMode::Lines})
        if (std::find(used.begin(), used.end(), mode) != used.end())
            settings.emplace_back(name(mode), mode == ContentMode::Char ? content.character : content.line);
    settings.emplace_back("conversion", conversion);
    settings.emplace_back("dpi", std::to_string(convert.pdfDpi));
    if (convert.imageWidth > 0)
        settings.emplace_back("width", std::to_string(convert.imageWidth));
    return settings;
}

ManifestEntry ManifestEntryFor(const std::filesystem::path& file, const std::filesystem::path& folder,
                               const ContentSettings& content, std::uint64_t size, std::string sha256, bool plainText) {
    ManifestEntry entry;
    std::filesystem::path relative = file.lexically_relative(folder);
    if (relative.empty())
        relative = file.filename();
    entry.path = PathUtf8(relative);
#ifdef _WIN32
    std::replace(entry.path.begin(), entry.path.end(), '\\', '/');
#endif
    const FileFormat* named = ConvertedFormat(PathUtf8(file.filename()), content.convert);
    entry.type = named && !plainText ? std::string(named->manifestType()) : "text";
    if (content.as && !plainText) {
        entry.content = content.as->manifestType();
        if (named != content.as)
            entry.expect = "refused"; // the name says one type, the bytes another
    }
    if (content.encryption && !plainText) {
        entry.encryption =
            EncryptionMethodOf(WrittenFormat(FindFormat(PathUtf8(file.filename())), content), content.encryption);
        entry.expect = "password";
    }
    if (content.damage) {
        entry.damage = content.damage.text();
        entry.expect = "refused";
    }
    entry.size = size;
    entry.sha256 = std::move(sha256);
    return entry;
}

} // namespace padwright

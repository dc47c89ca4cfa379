#include "Plan.h"

#include "Error.h"
#include "content/RandomText.h"
#include "formats/FormatTable.h"
#include "names/SizePlan.h"
#include "names/UniqueName.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <toml++/toml.h>

namespace padwright {
namespace {

// Where in the plan a problem lies, and how to say it.
class Where {
public:
    explicit Where(std::string file) : m_file(std::move(file)) {}
    [[noreturn]] void fail(const toml::node* node, const std::string& key, const std::string& why) const {
        std::string at = m_file;
        if (node && node->source().begin.line > 0)
            at += ":" + std::to_string(node->source().begin.line);
        throw Error("The plan " + at + ": \"" + key + "\": " + why + ".");
    }
    const std::string& file() const { return m_file; }

private:
    std::string m_file;
};

std::string Joined(std::initializer_list<const char*> keys) {
    std::string text;
    for (const char* key : keys)
        text += std::string(text.empty() ? "" : ", ") + key;
    return text;
}

void CheckKeys(const toml::table& table, std::initializer_list<const char*> known, const std::string& prefix,
               const Where& where) {
    for (const auto& [key, node] : table) {
        const std::string_view name = key.str();
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
            where.fail(&node, prefix + std::string(name), "unknown key (known: " + Joined(known) + ")");
    }
}

// A size: a whole number of bytes or a text such as "10KB".
std::int64_t SizeOf(const toml::node& node, const std::string& key, const Where& where) {
    if (const auto* n = node.as_integer()) {
        if (n->get() < 0)
            where.fail(&node, key, "a size cannot be below 0");
        return n->get();
    }
    if (const auto* s = node.as_string()) {
        try {
            return ParseByteSize(s->get());
        } catch (const Error& e) {
            where.fail(&node, key, e.what());
        }
    }
    where.fail(&node, key, "a size is a number of bytes or a text such as \"10KB\"");
}

std::int64_t WholeNumberOf(const toml::table& table, const char* key, std::int64_t low, std::int64_t high,
                           const std::string& prefix, const Where& where) {
    const toml::node* node = table.get(key);
    const auto* n = node ? node->as_integer() : nullptr;
    if (!n || n->get() < low || n->get() > high)
        where.fail(node ? node : &table, prefix + key,
                   "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return n->get();
}

// The sizes of a group: one fixed size, a list (drawn from), or a distribution between min and max.
class SizeRule {
public:
    SizeRule(const toml::node* node, const std::string& key, const Where& where) {
        if (!node)
            return; // the run's size
        if (const toml::array* list = node->as_array()) {
            if (list->empty())
                where.fail(node, key, "a list of sizes holds at least one");
            for (std::size_t i = 0; i < list->size(); ++i)
                m_list.push_back(SizeOf(*list->get(i), key, where));
            return;
        }
        const toml::table* table = node->as_table();
        if (!table) {
            m_list.push_back(SizeOf(*node, key, where));
            return;
        }
        CheckKeys(*table, {"distribution", "min", "max", "alpha"}, key + ".", where);
        const toml::node* kind = table->get("distribution");
        const std::string name = kind && kind->is_string() ? kind->as_string()->get() : "";
        if (name == "uniform")
            m_kind = Kind::Uniform;
        else if (name == "log-normal")
            m_kind = Kind::LogNormal;
        else if (name == "pareto")
            m_kind = Kind::Pareto;
        else
            where.fail(kind ? kind : node, key + ".distribution", "one of \"uniform\", \"log-normal\" or \"pareto\"");
        for (const char* bound : {"min", "max"})
            if (!table->get(bound))
                where.fail(node, key + "." + bound, "a distribution needs both min and max");
        m_min = SizeOf(*table->get("min"), key + ".min", where);
        m_max = SizeOf(*table->get("max"), key + ".max", where);
        if (m_min > m_max)
            where.fail(table->get("min"), key + ".min", "min is above max");
        if (const toml::node* alpha = table->get("alpha")) {
            const std::optional<double> a = alpha->value<double>();
            if (m_kind != Kind::Pareto || !a || !(*a > 0 && *a <= 10))
                where.fail(alpha, key + ".alpha", "the shape of a pareto distribution, above 0 and at most 10");
            m_alpha = *a;
        }
    }

    bool given() const { return m_kind != Kind::List || !m_list.empty(); }
    std::int64_t smallest() const {
        return m_kind == Kind::List ? *std::min_element(m_list.begin(), m_list.end()) : m_min;
    }

    std::int64_t draw(Xoshiro256& random) const {
        switch (m_kind) {
        case Kind::List:
            return m_list.size() == 1 ? m_list[0] : m_list[random.next() % m_list.size()];
        case Kind::Uniform:
            return m_min + std::int64_t(random.next() % std::uint64_t(m_max - m_min + 1));
        case Kind::LogNormal: {
            // A normal deviate from the sum of twelve uniforms (Irwin-Hall), bounded at six sigma: the
            // bounds of the size at the ends of the range, its median at their geometric mean.
            double z = -6;
            for (int i = 0; i < 12; ++i)
                z += Unit(random);
            return Between(std::pow(double(std::max<std::int64_t>(m_min, 1)), 1 - (z + 6) / 12) *
                           std::pow(double(std::max<std::int64_t>(m_max, 1)), (z + 6) / 12));
        }
        case Kind::Pareto: {
            // Bounded Pareto by its inverse distribution: most files small, a few large.
            const double low = double(std::max<std::int64_t>(m_min, 1)), high = double(m_max);
            const double u = Unit(random);
            const double ratio = std::pow(low / high, m_alpha);
            return Between(low * std::pow(1 - u * (1 - ratio), -1 / m_alpha));
        }
        }
        return m_min;
    }

private:
    enum class Kind { List, Uniform, LogNormal, Pareto };
    static double Unit(Xoshiro256& random) { return double(random.next() >> 11) * 0x1.0p-53; }
    // Rounded to whole bytes within the bounds: a last-place difference of pow between machines
    // moves no size but one lying exactly half-way between two.
    std::int64_t Between(double size) const { return std::clamp(std::int64_t(std::llround(size)), m_min, m_max); }

    Kind m_kind = Kind::List;
    std::vector<std::int64_t> m_list;
    std::int64_t m_min = 0, m_max = 0;
    double m_alpha = 1.16; // the 80/20 rule
};

// The file names of one group, in order: its folder's files, then each sub-folder's, depth first.
void GroupNames(const std::string& folder, std::int64_t depth, std::int64_t fanOut, std::int64_t perFolder,
                const std::string& stem, std::vector<std::string>& names) {
    const int width = int(std::to_string(perFolder).size());
    for (std::int64_t i = 1; i <= perFolder; ++i) {
        std::string number = std::to_string(i);
        number.insert(0, std::size_t(std::max(0, width - int(number.size()))), '0');
        names.push_back(folder + stem + "-" + number);
    }
    if (depth == 0)
        return;
    const int folderWidth = int(std::to_string(fanOut).size());
    for (std::int64_t f = 1; f <= fanOut; ++f) {
        std::string number = std::to_string(f);
        number.insert(0, std::size_t(std::max(0, folderWidth - int(number.size()))), '0');
        GroupNames(folder + "folder-" + number + "/", depth - 1, fanOut, perFolder, stem, names);
    }
}

constexpr std::int64_t kMostFiles = 100'000'000; // what a batch holds

} // namespace

Plan ParsePlan(std::string_view text, const std::string& fileName, const ContentSettings& base) {
    const Where where(fileName);
    toml::table root;
    try {
        root = toml::parse(text, fileName);
    } catch (const toml::parse_error& e) {
        throw Error("The plan " + fileName + ":" + std::to_string(e.source().begin.line) +
                    ": it is not TOML: " + std::string(e.description()) + ".");
    }
    CheckKeys(root, {"seed", "total", "group", "char", "line", "random", "compressibility", "convert"}, "", where);
    Plan plan;
    plan.content = base;
    std::uint64_t seed = 0;
    if (const toml::node* node = root.get("seed")) {
        const auto* n = node->as_integer();
        if (!n || n->get() < 0)
            where.fail(node, "seed", "a whole number from 0");
        seed = std::uint64_t(n->get());
    }
    std::optional<std::int64_t> total;
    if (const toml::node* node = root.get("total"))
        total = SizeOf(*node, "total", where);
    // The content of every file.
    if (const toml::node* node = root.get("char")) {
        const auto* s = node->as_string();
        if (!s || Utf8CodePoints(s->get()) != 1)
            where.fail(node, "char", "one character");
        plan.content.character = s->get();
        plan.content.mode = ContentMode::Char;
    }
    if (const toml::node* node = root.get("line")) {
        const auto* s = node->as_string();
        if (!s)
            where.fail(node, "line", "a text");
        if (root.get("char") && !root.get("random"))
            where.fail(node, "line", "char and line cannot both be given");
        plan.content.line = s->get();
        plan.content.mode = ContentMode::Lines;
    }
    const bool random = root.get("random") || root.get("compressibility");
    if (const toml::node* node = root.get("random"); node && !node->is_boolean())
        where.fail(node, "random", "true or false");
    if (random && root["random"].value_or(true)) {
        plan.content.random.enabled = true;
        plan.content.random.seed = seed;
        if (root.get("line"))
            plan.content.random.lineLength = Utf8CodePoints(plan.content.line);
        if (root.get("compressibility"))
            plan.content.random.compressibility = int(WholeNumberOf(root, "compressibility", 0, 100, "", where));
    }
    if (const toml::node* node = root.get("convert")) {
        if (!node->is_boolean())
            where.fail(node, "convert", "true or false");
        if (!node->as_boolean()->get())
            plan.content.convert = ConversionSwitches::none();
    }

    const toml::node* groupsNode = root.get("group");
    const toml::array* groups = groupsNode ? groupsNode->as_array() : nullptr;
    if (!groups || groups->empty() || !groups->is_array_of_tables())
        where.fail(groupsNode, "group", "a plan has at least one [[group]]");
    Xoshiro256 draws(seed);
    std::int64_t files = 0;
    bool full = false; // the total is reached: the files after it are dropped
    for (std::size_t g = 0; g < groups->size(); ++g) {
        const toml::table& group = *groups->get(g)->as_table();
        const std::string prefix = "group[" + std::to_string(g + 1) + "].";
        CheckKeys(group, {"folder", "count", "depth", "fan_out", "files_per_folder", "types", "size", "exact", "name"},
                  prefix, where);
        std::string folder;
        if (const toml::node* node = group.get("folder")) {
            if (!node->is_string())
                where.fail(node, prefix + "folder", "a folder inside the run's folder");
            folder = node->as_string()->get();
            try {
                NameInFolder("/", folder + "/x"); // no ".." out of the run's folder, no NUL
            } catch (const Error&) {
                where.fail(node, prefix + "folder", "a folder inside the run's folder, without \"..\" out of it");
            }
            if (!folder.empty() && folder.back() != '/')
                folder += '/';
        }
        std::string stem = "file";
        if (const toml::node* node = group.get("name")) {
            if (!node->is_string() || node->as_string()->get().empty() ||
                node->as_string()->get().find_first_of("/\\") != std::string::npos)
                where.fail(node, prefix + "name", "the start of each file's name, without a separator");
            stem = node->as_string()->get();
        }
        const bool tree = group.get("depth") || group.get("fan_out") || group.get("files_per_folder");
        if (tree && group.get("count"))
            where.fail(group.get("count"), prefix + "count", "a group has a count or a tree, not both");
        std::vector<std::string> names;
        if (tree) {
            const std::int64_t depth = WholeNumberOf(group, "depth", 0, 64, prefix, where);
            const std::int64_t fanOut = WholeNumberOf(group, "fan_out", 1, 100000, prefix, where);
            const std::int64_t perFolder = WholeNumberOf(group, "files_per_folder", 0, kMostFiles, prefix, where);
            // The files of the tree, counted before they are named.
            double count = 0, level = 1;
            for (std::int64_t d = 0; d <= depth; ++d, level *= double(fanOut))
                count += level * double(perFolder);
            if (count + double(files) > double(kMostFiles))
                where.fail(group.get("depth"), prefix + "depth", "the tree holds more than 100,000,000 files");
            GroupNames(folder, depth, fanOut, perFolder, stem, names);
        } else {
            const std::int64_t count = WholeNumberOf(group, "count", 0, kMostFiles - files, prefix, where);
            const int width = int(std::to_string(count).size());
            for (std::int64_t i = 1; i <= count; ++i) {
                std::string number = std::to_string(i);
                number.insert(0, std::size_t(std::max(0, width - int(number.size()))), '0');
                names.push_back(folder + stem + "-" + number);
            }
        }
        files += std::int64_t(names.size());
        // The types, taken in turn.
        std::vector<std::string> extensions;
        const toml::node* typesNode = group.get("types");
        if (typesNode) {
            const toml::array* types = typesNode->as_array();
            if (!types || types->empty())
                where.fail(typesNode, prefix + "types", "a list of types such as [\"pdf\", \"txt\"]");
            for (std::size_t t = 0; t < types->size(); ++t) {
                const toml::node* type = types->get(t);
                const std::string name = type->is_string() ? type->as_string()->get() : "";
                const std::string extension = "." + name;
                const FileFormat* format = FindFormat("x" + extension);
                const bool known =
                    extension == ".txt" || (format && std::find(format->extensions.begin(), format->extensions.end(),
                                                                extension) != format->extensions.end());
                if (!known)
                    where.fail(type, prefix + "types",
                               "unknown type \"" + name + "\" (the types are .txt and " + FormatExtensionsText() + ")");
                extensions.push_back(extension);
            }
        } else {
            extensions.push_back(".txt");
        }
        const SizeRule sizes(group.get("size"), prefix + "size", where);
        std::optional<bool> exact;
        if (const toml::node* node = group.get("exact")) {
            if (!node->is_boolean())
                where.fail(node, prefix + "exact", "true or false");
            exact = node->as_boolean()->get();
        }
        std::int64_t droppedFiles = 0;
        std::uint64_t droppedBytes = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Every file draws its size, whether it is kept or not: a total changes no size.
            const std::int64_t size = sizes.given() ? sizes.draw(draws) : base.size;
            const std::string name = names[i] + extensions[i % extensions.size()];
            if (!full && total && plan.bytes + std::uint64_t(size) > std::uint64_t(*total)) {
                if (plan.names.empty())
                    where.fail(root.get("total"), "total",
                               "the total is below the plan's first file (" + std::to_string(size) + " bytes)");
                full = true;
            }
            if (full) {
                ++droppedFiles;
                droppedBytes += std::uint64_t(size);
                continue;
            }
            plan.bytes += std::uint64_t(size);
            NameRecord item{name, sizes.given() ? std::optional<std::int64_t>(size) : std::nullopt};
            item.exact = exact;
            plan.names.push_back(item);
        }
        if (droppedFiles > 0)
            plan.dropped.push_back((folder.empty() ? prefix.substr(0, prefix.size() - 1) : folder) + ": " +
                                   std::to_string(droppedFiles) + " file(s), " + std::to_string(droppedBytes) +
                                   " bytes");
    }
    return plan;
}

} // namespace padwright

// The layers of src point one way: a folder includes only folders below it,
// and two folders on one tier never include each other both ways. Reads every
// `#include "area/…"` of src and names each include that breaks the order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The order of the architecture: a folder may include any folder of a lower tier.
const std::map<std::string, int> kTiers{
    {"common", 0},     {"platform", 1}, {"database", 2}, {"storage", 3},  {"capture", 4}, {"models", 4},
    {"connectors", 4}, {"insights", 5}, {"meetings", 5}, {"speech", 5},   {"api", 6},     {"agents", 6},
    {"skills", 6},     {"sharing", 6},  {"phone", 6},    {"recorder", 6}, {"ui", 7},      {"app", 8},
};

// "ui/search/SearchView.h" is in the area "ui/search"; "capture/x.h" in "capture".
std::string areaOf(const std::string& path)
{
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos)
        return {};
    const std::string top = path.substr(0, slash);
    if (top != "ui")
        return top;
    const std::size_t second = path.find('/', slash + 1);
    return second == std::string::npos ? std::string() : path.substr(0, second);
}

int tierOf(const std::string& area)
{
    const auto it = kTiers.find(area.substr(0, area.find('/')));
    return it == kTiers.end() ? -1 : it->second;
}

TEST(LayerOrderTest, IncludesPointDownAndNeverBothWays)
{
    const fs::path src = fs::path(TAVRIK_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src));
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    // (from, to) -> the lines that include across.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> edges;
    std::set<std::string> unknown;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        const std::string relative = fs::relative(entry.path(), src).generic_string();
        const std::string from = areaOf(relative);
        if (from.empty())
            continue;
        if (tierOf(from) < 0)
            unknown.insert(from);
        std::ifstream file(entry.path());
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            const std::string to = areaOf(match[1].str());
            if (to.empty() || to == from || tierOf(to) < 0)
                continue;
            edges[{from, to}].push_back(relative + ":" + std::to_string(number) + ": " + line);
        }
    }
    EXPECT_TRUE(unknown.empty()) << "folders missing from the order: " << *unknown.begin();

    std::string broken;
    for (const auto& [edge, lines] : edges) {
        const auto& [from, to] = edge;
        const bool upward = tierOf(to) > tierOf(from);
        const bool bothWays = from < to && edges.count({to, from}) > 0;
        if (!upward && !bothWays)
            continue;
        broken += from + " -> " + to + (upward ? " (up the order)" : " (both ways)") + ":\n";
        for (const std::string& line : lines)
            broken += "  " + line + "\n";
        if (bothWays) {
            for (const std::string& line : edges.at({to, from}))
                broken += "  " + line + "\n";
        }
    }
    EXPECT_TRUE(broken.empty()) << broken;
}

} // namespace

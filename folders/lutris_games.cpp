/*
 * Collects Wine prefixes from the per-game YAML files of several Lutris folders below a home
 * directory. Each file's start is read as text and scanned line by line, using indentation alone
 * to find one key in one section, so no YAML parser is involved. The value found is then turned
 * into a path, and whatever cannot be read, decoded or made absolute is skipped without stopping
 * the rest.
 */
#include "folders/lutris_games.h"

#include "folders/config_text.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace vireska {
namespace {

// A game's file is a few kilobytes; the `game` section comes first. A larger file is read only
// this far, so a huge one costs no more than a normal one.
constexpr std::size_t kMaxGameFileBytes = 64 * 1024;

// Counts leading spaces only; a line made of nothing but spaces counts as indented by its whole
// length.
std::size_t indent_of(std::string_view line) {
    return line.find_first_not_of(' ') == std::string_view::npos ? line.size()
                                                                 : line.find_first_not_of(' ');
}

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool is_blank_or_comment(std::string_view line) {
    const std::string_view content = trim(line);
    return content.empty() || content.front() == '#';
}

// A scalar value after "key:": single-quoted (with '' for a quote), double-quoted (with
// backslash escapes), or plain up to a comment. nullopt when a quote is not closed on the line.
std::optional<std::string> scalar(std::string_view value) {
    value = trim(value);
    if (value.empty()) return std::nullopt;
    std::string text;
    if (value.front() == '\'') {
        for (std::size_t i = 1; i < value.size(); ++i) {
            if (value[i] != '\'') {
                text += value[i];
            } else if (i + 1 < value.size() && value[i + 1] == '\'') {
                // A doubled quote stands for one, and the extra step skips its second half:
                // 'it''s' gives it's.
                text += '\'';
                ++i;
            } else {
                return text;
            }
        }
        return std::nullopt;
    }
    if (value.front() == '"') {
        for (std::size_t i = 1; i < value.size(); ++i) {
            if (value[i] == '"') return text;
            // Steps over the backslash so that the next character is taken as it stands; an
            // escaped quote therefore does not end the value.
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            text += value[i];
        }
        return std::nullopt;
    }
    // A comment needs a space before its #, so "/games/a#b" stays whole while "/games/a # old"
    // becomes "/games/a". Without a comment, npos makes substr take everything.
    const std::size_t comment = value.find(" #");
    return std::string(trim(value.substr(0, comment)));
}

std::vector<fs::path> game_files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A folder that is missing or cannot be opened sets the error and leaves the list empty.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (entries->path().extension() == ".yml") files.push_back(entries->path());
    }
    // Directory order is unspecified, so sorting is what makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::optional<std::string> read_lutris_prefix(std::string_view yml_text) {
    bool in_game = false;
    std::size_t key_indent = 0;  // the indentation of the game section's own keys, once known
    while (!yml_text.empty()) {
        const std::size_t line_end = yml_text.find('\n');
        std::string_view line = yml_text.substr(0, line_end);
        yml_text =
            line_end == std::string_view::npos ? std::string_view{} : yml_text.substr(line_end + 1);
        // Files with CRLF line ends would otherwise carry the \r into a plain value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (is_blank_or_comment(line)) continue;

        const std::size_t indent = indent_of(line);
        if (indent == 0) {
            // Each unindented line opens or closes the section: "game: # main" opens it, and the
            // next top-level key ends it. The key indentation is forgotten as well, because
            // another section may use a different one.
            in_game = trim(line.substr(0, line.find(" #"))) == "game:";
            key_indent = 0;
            continue;
        }
        if (!in_game) continue;
        // Zero can mean "not known yet" because unindented lines never get this far. With "  exe:
        // a" first, it becomes 2, and a "prefix" indented by 4 is then passed over.
        if (key_indent == 0) key_indent = indent;
        if (indent != key_indent) continue;  // deeper: inside another key's value

        const std::string_view entry = line.substr(indent);
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos || trim(entry.substr(0, colon)) != "prefix") continue;
        std::optional<std::string> value = scalar(entry.substr(colon + 1));
        if (value && value->empty()) value.reset();
        // The first matching key settles the answer, even when its value is empty or its quote is
        // left open.
        return value;
    }
    return std::nullopt;
}

std::vector<fs::path> lutris_prefixes(const fs::path& home) {
    const fs::path lutris_folders[] = {
        home / ".local" / "share" / "lutris",
        home / ".config" / "lutris",
        home / ".var" / "app" / "net.lutris.Lutris" / "data" / "lutris",
    };
    std::vector<fs::path> prefixes;
    for (const fs::path& lutris : lutris_folders) {
        for (const fs::path& file : game_files_in(lutris / "games")) {
            const std::optional<std::string> prefix =
                read_lutris_prefix(read_start_of(file, kMaxGameFileBytes));
            if (!prefix) continue;
            const bool in_home = prefix->starts_with("~/");
            // Dropping "~/" leaves a relative path that can be joined to home: "~/Games/dcs"
            // becomes Games/dcs below it.
            const std::optional<fs::path> path = utf8_path(in_home ? prefix->substr(2) : *prefix);
            if (!path) continue;
            if (in_home) {
                prefixes.push_back(home / *path);
            } else if (path->is_absolute()) {
                // Two files naming the same prefix yield it twice, as duplicates are not removed
                // here.
                prefixes.push_back(*path);
            }
        }
    }
    return prefixes;
}

}  // namespace vireska

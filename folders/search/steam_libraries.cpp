#include "folders/search/steam_libraries.h"

#include "folders/search/config_text.h"
#include "folders/search/folder_identity.h"
#include "folders/sys/helper_threads.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace vireska {
namespace {

// A libraryfolders.vdf lists a handful of libraries in a few kilobytes; anything far larger is
// not one, and is read only as far as this.
constexpr std::size_t kMaxVdfBytes = 1 << 20;

// Steam's text key-values: quoted or bare strings, braces, and // comments.
class VdfTokens {
  public:
    enum class Kind { text, open, close, end };
    struct Token {
        Kind kind = Kind::end;
        std::string text;
    };

    explicit VdfTokens(std::string_view source) : source_(source) {}

    // The next token; `end` at the end of the text or at the first fault (an unclosed quote).
    Token next() {
        skip_space_and_comments();
        if (at_ >= source_.size()) return {};
        const char c = source_[at_];
        if (c == '{' || c == '}') {
            ++at_;
            return {c == '{' ? Kind::open : Kind::close, {}};
        }
        // Braces and quotes must be handled before bare(), which stops at them without advancing:
        // reached with one of them, it would return an empty text forever.
        if (c == '"') return quoted();
        return bare();
    }

  private:
    void skip_space_and_comments() {
        while (at_ < source_.size()) {
            // The cast matters for UTF-8 text: std::isspace is undefined for the negative values a
            // plain char can hold.
            if (std::isspace(static_cast<unsigned char>(source_[at_]))) {
                ++at_;
            } else if (source_.substr(at_, 2) == "//") {
                const std::size_t line_end = source_.find('\n', at_);
                at_ = line_end == std::string_view::npos ? source_.size() : line_end + 1;
            } else {
                return;
            }
        }
    }

    Token quoted() {
        std::string text;
        for (std::size_t i = at_ + 1; i < source_.size(); ++i) {
            const char c = source_[i];
            if (c == '"') {
                at_ = i + 1;
                return {Kind::text, std::move(text)};
            }
            if (c == '\\' && i + 1 < source_.size()) {
                const char escaped = source_[++i];
                switch (escaped) {
                    case '\\':
                        text += '\\';
                        break;
                    case '"':
                        text += '"';
                        break;
                    case 'n':
                        text += '\n';
                        break;
                    case 't':
                        text += '\t';
                        break;
                    default:
                        text += '\\';
                        text += escaped;
                }
                continue;
            }
            text += c;
        }
        at_ = source_.size();  // cut off inside a string: the value is incomplete, so dropped
        return {};
    }

    // Comments are looked for between tokens only, so a bare a//b stays one text.
    Token bare() {
        const std::size_t start = at_;
        while (at_ < source_.size()) {
            const char c = source_[at_];
            if (std::isspace(static_cast<unsigned char>(c)) || c == '{' || c == '}' || c == '"')
                break;
            ++at_;
        }
        return {Kind::text, std::string(source_.substr(start, at_ - start))};
    }

    // A view, not a copy: the text must outlive the tokenizer.
    std::string_view source_;
    std::size_t at_ = 0;
};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// Where each path leads, asked on a few threads where there are thousands.
std::vector<std::optional<FolderIdentity>> identities_of(const std::vector<fs::path>& paths) {
    std::vector<std::optional<FolderIdentity>> identities(paths.size());
    // The vector has its full size beforehand and each index writes its own slot, so the threads
    // need no lock and the results keep the order of the paths.
    detail::for_each_shared_when_many(
        paths.size(), [&](std::size_t i) { identities[i] = directory_identity(paths[i]); });
    return identities;
}

}  // namespace

std::vector<fs::path> read_library_folders(std::string_view vdf_text) {
    std::vector<fs::path> paths;
    VdfTokens tokens(vdf_text);
    int depth = 0;
    std::optional<std::string> key;  // a text waiting to learn whether a value follows
    for (VdfTokens::Token token = tokens.next(); token.kind != VdfTokens::Kind::end;
         token = tokens.next()) {
        if (token.kind == VdfTokens::Kind::open) {
            ++depth;
            // A key followed by a brace names a block, so it must not pair with the first text
            // inside.
            key.reset();
        } else if (token.kind == VdfTokens::Kind::close) {
            // Stops at 0, so a stray closing brace cannot shift the depth of the blocks after it.
            depth = std::max(0, depth - 1);
            key.reset();
        } else if (!key) {
            key = std::move(token.text);
        } else {
            // Today's form: "<n>" { "path" "<folder>" ... }. The older one: "<n>" "<folder>".
            const bool names_a_library =
                equals_ignoring_case(*key, "path") || (depth == 1 && all_digits(*key));
            // In "libraryfolders" { "1" "/mnt/games" } the key 1 stands at depth 1 and names a
            // library. A numeric key deeper down, such as an app id inside a library's own block,
            // does not.
            if (names_a_library) {
                const std::optional<fs::path> path = utf8_path(token.text);
                if (path && path->is_absolute()) paths.push_back(*path);
            }
            // Dropped even when the value was not wanted; otherwise that key would pair with the
            // next key and shift every later pair.
            key.reset();
        }
    }
    return paths;
}

std::vector<fs::path> steam_libraries(const fs::path& home) {
    const std::array<fs::path, 5> steam_folders{
        home / ".local" / "share" / "Steam",
        home / ".steam" / "steam",
        home / ".steam" / "root",
        home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
        home / "snap" / "steam" / "common" / ".local" / "share" / "Steam",
    };
    std::vector<fs::path> libraries;
    FoldersSeen reached;
    // False for a folder without an identity or one already reached. first_visit also records the
    // identity, so the order of the calls decides which path is kept.
    const auto add = [&](const fs::path& library, const std::optional<FolderIdentity>& identity) {
        if (!identity || !reached.first_visit(*identity)) return false;
        libraries.push_back(library);
        return true;
    };
    for (const fs::path& steam : steam_folders) {
        // A Steam folder reached before has had its list read already.
        if (!add(steam, directory_identity(steam))) continue;
        const std::vector<fs::path> listed = read_library_folders(
            read_start_of(steam / "steamapps" / "libraryfolders.vdf", kMaxVdfBytes));
        // Only the identity lookups are shared among threads; adding stays on this one, in listed
        // order, so the result does not depend on timing. A listed library that is the Steam
        // folder itself is dropped here as already reached.
        const std::vector<std::optional<FolderIdentity>> identities = identities_of(listed);
        for (std::size_t i = 0; i < listed.size(); ++i) add(listed[i], identities[i]);
    }
    return libraries;
}

}  // namespace vireska

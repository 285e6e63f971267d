#include "folders/search/lutris_games.h"

#include <yaml.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <system_error>

#include "folders/search/config_text.h"

namespace fs = std::filesystem;

namespace vireska {
namespace {

// A game's file is a few kilobytes. One larger than this is no game file Lutris wrote, and is
// not parsed at all: a prefix read from part of a document could be one the whole never names.
constexpr std::size_t kMaxGameFileBytes = 64 * 1024;

// Lutris's files nest four levels deep. libyaml's scanner takes time in proportion to the depth
// for every token, so a file of 64 KB of "[" would cost seconds: deeper than this names nothing.
constexpr std::size_t kMostLevels = 64;

// libyaml's parser, and the event it last gave, freed however the walk ends.
class YamlEvents {
  public:
    explicit YamlEvents(std::string_view text) {
        ready_ = yaml_parser_initialize(&parser_) != 0;
        if (!ready_) return;
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
        // Lutris opens its files as UTF-8; a byte-order mark of UTF-16 is then no text at all.
        yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    }
    ~YamlEvents() {
        if (has_event_) yaml_event_delete(&event_);
        if (ready_) yaml_parser_delete(&parser_);
    }
    YamlEvents(const YamlEvents&) = delete;
    YamlEvents& operator=(const YamlEvents&) = delete;

    // The next event; nullptr at the first fault of the text.
    const yaml_event_t* next() {
        if (has_event_) yaml_event_delete(&event_);
        has_event_ = ready_ && yaml_parser_parse(&parser_, &event_) != 0;
        return has_event_ ? &event_ : nullptr;
    }

  private:
    yaml_parser_t parser_{};
    yaml_event_t event_{};
    bool ready_ = false;
    bool has_event_ = false;
};

std::string_view text_of(const yaml_event_t& scalar) {
    return {reinterpret_cast<const char*>(scalar.data.scalar.value), scalar.data.scalar.length};
}

// What a scalar given as a prefix means as a loaded value: its text, or nothing where it is
// YAML's null (written plain) or tagged as anything but text.
std::optional<std::string> text_value(const yaml_event_t& scalar) {
    const char* tag = reinterpret_cast<const char*>(scalar.data.scalar.tag);
    if (tag != nullptr && std::string_view(tag) != "tag:yaml.org,2002:str" &&
        std::string_view(tag) != "!") {
        return std::nullopt;
    }
    const std::string_view text = text_of(scalar);
    const bool plain = scalar.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && tag == nullptr;
    if (plain && (text == "~" || text == "null" || text == "Null" || text == "NULL")) {
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// Whether PyYAML's safe loader, which Lutris uses, can build a node of this tag (none, or "!",
// lets the text decide); with any other tag it refuses the whole file.
bool safe_loader_knows(const yaml_char_t* tag_bytes) {
    if (tag_bytes == nullptr) return true;
    const std::string_view tag(reinterpret_cast<const char*>(tag_bytes));
    constexpr std::string_view kYaml = "tag:yaml.org,2002:";
    constexpr std::string_view kKnown[] = {"null", "bool",  "int", "float", "binary", "timestamp",
                                           "omap", "pairs", "set", "str",   "seq",    "map"};
    if (tag == "!") return true;
    if (!tag.starts_with(kYaml)) return false;
    return std::find(std::begin(kKnown), std::end(kKnown), tag.substr(kYaml.size())) !=
           std::end(kKnown);
}

const yaml_char_t* tag_of(const yaml_event_t& event) {
    switch (event.type) {
        case YAML_SCALAR_EVENT:
            return event.data.scalar.tag;
        case YAML_SEQUENCE_START_EVENT:
            return event.data.sequence_start.tag;
        case YAML_MAPPING_START_EVENT:
            return event.data.mapping_start.tag;
        default:
            return nullptr;
    }
}

const yaml_char_t* anchor_of(const yaml_event_t& event) {
    switch (event.type) {
        case YAML_SCALAR_EVENT:
            return event.data.scalar.anchor;
        case YAML_SEQUENCE_START_EVENT:
            return event.data.sequence_start.anchor;
        case YAML_MAPPING_START_EVENT:
            return event.data.mapping_start.anchor;
        default:
            return nullptr;
    }
}

// A node with an anchor, as an alias to it stands for it: a text, or a mapping or list (which
// is never a prefix; a game section given by an alias, which PyYAML never writes, counts as
// one without a prefix).
struct Anchored {
    bool scalar = false;
    std::string text;
    std::optional<std::string> value;
};

// Follows libyaml's events to the one value Lutris would take, `game` → `prefix` of the
// document's top mapping, and refuses what PyYAML's safe loader refuses.
class PrefixOfTheGame {
  public:
    // False where PyYAML would not load the file.
    bool take(const yaml_event_t& event) {
        const yaml_event_type_t type = event.type;
        // A stream of several documents is refused by PyYAML's loader.
        if (type == YAML_DOCUMENT_START_EVENT && ++documents_ > 1) return false;
        if (!safe_loader_knows(tag_of(event))) return false;
        if (type == YAML_SCALAR_EVENT || type == YAML_ALIAS_EVENT ||
            type == YAML_SEQUENCE_START_EVENT || type == YAML_MAPPING_START_EVENT) {
            if (!start_node(event)) return false;
        }
        if (type == YAML_MAPPING_START_EVENT || type == YAML_SEQUENCE_START_EVENT) {
            levels_.push_back({type == YAML_MAPPING_START_EVENT, true, std::nullopt});
            return levels_.size() <= kMostLevels;
        }
        if (type == YAML_MAPPING_END_EVENT || type == YAML_SEQUENCE_END_EVENT) levels_.pop_back();
        const bool ends_node = type == YAML_SCALAR_EVENT || type == YAML_ALIAS_EVENT ||
                               type == YAML_MAPPING_END_EVENT || type == YAML_SEQUENCE_END_EVENT;
        if (ends_node && !levels_.empty() && levels_.back().mapping) {
            levels_.back().at_key = !levels_.back().at_key;
        }
        return true;
    }

    // The prefix of the last game section, as a later key wins in the mapping PyYAML makes.
    std::optional<std::string> prefix() && { return std::move(prefix_); }

  private:
    // One open mapping or list; for a mapping, whether its next node is a key, and the key
    // (where it is text) that the next value belongs to.
    struct Level {
        bool mapping = false;
        bool at_key = true;
        std::optional<std::string> key;
    };

    bool start_node(const yaml_event_t& event) {
        const bool is_scalar = event.type == YAML_SCALAR_EVENT;
        const Anchored* alias = nullptr;
        if (event.type == YAML_ALIAS_EVENT) {
            const auto anchored =
                anchors_.find(reinterpret_cast<const char*>(event.data.alias.anchor));
            if (anchored == anchors_.end()) return false;  // PyYAML: an undefined alias
            alias = &anchored->second;
        } else if (const yaml_char_t* anchor = anchor_of(event)) {
            anchors_[reinterpret_cast<const char*>(anchor)] =
                is_scalar ? Anchored{true, std::string(text_of(event)), text_value(event)}
                          : Anchored{};
        }
        if (levels_.empty() || !levels_.back().mapping) return true;

        Level& parent = levels_.back();
        if (parent.at_key) {
            // A mapping or list cannot be a key in Python, which cannot hash it.
            if (!is_scalar && (alias == nullptr || !alias->scalar)) return false;
            parent.key = alias != nullptr ? alias->text : std::string(text_of(event));
        } else if (levels_.size() == 1 && parent.key == "game") {
            prefix_.reset();  // a new game section: the earlier one's prefix is gone
        } else if (levels_.size() == 2 && levels_.front().key == "game" && parent.key == "prefix") {
            prefix_.reset();
            if (alias != nullptr && alias->value) {
                prefix_.emplace(*alias->value);
            } else if (is_scalar) {
                prefix_ = text_value(event);
            }
        }
        return true;
    }

    std::vector<Level> levels_;
    std::map<std::string, Anchored, std::less<>> anchors_;
    int documents_ = 0;
    std::optional<std::string> prefix_;
};

std::vector<fs::path> game_files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (entries->path().extension() == ".yml") files.push_back(entries->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::optional<std::string> read_lutris_prefix(std::string_view yml_text) {
    YamlEvents events(yml_text);
    PrefixOfTheGame walk;
    for (const yaml_event_t* event = events.next(); event != nullptr; event = events.next()) {
        if (!walk.take(*event)) break;
        if (event->type == YAML_STREAM_END_EVENT) return std::move(walk).prefix();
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
            const std::string text = read_start_of(file, kMaxGameFileBytes + 1);
            if (text.size() > kMaxGameFileBytes) continue;
            const std::optional<std::string> prefix = read_lutris_prefix(text);
            if (!prefix) continue;
            const bool in_home = prefix->starts_with("~/");
            const std::optional<fs::path> path = utf8_path(in_home ? prefix->substr(2) : *prefix);
            if (!path) continue;
            if (in_home) {
                prefixes.push_back(home / *path);
            } else if (path->is_absolute()) {
                prefixes.push_back(*path);
            }
        }
    }
    return prefixes;
}

}  // namespace vireska

// Where a folder leads, decided on what was opened: the volume serial number and file ID of
// handles (where the file system gives no IDs, their final paths), never the text of paths as
// written, so ".", "..", junctions, links and chains of them are all seen for what they are.
// The folder's handle, the one its walk then uses, is the one judged.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/folder_info.h"
#include "folders/sys/file_id_windows.h"
#include "folders/sys/handle_windows.h"
#include "folders/walk/boundary.h"
#include "folders/walk/boundary_windows.h"
#include "folders/walk/open_checked_windows.h"

namespace fs = std::filesystem;

namespace vireska::detail {
namespace {

// A handle that paths are compared with, and what it says of its file, each asked for once and
// only when needed.
class Target {
  public:
    explicit Target(HANDLE handle) : handle_(handle), id_(file_id(handle, false)) {}

    const std::optional<FileId>& id() const { return id_; }
    const std::optional<FileIdentity>& identity() {
        if (!identity_) identity_.emplace(file_identity(handle_));
        return *identity_;
    }
    const std::optional<std::wstring>& final_path() {
        if (!final_path_) final_path_.emplace(final_path_text(handle_));
        return *final_path_;
    }

  private:
    HANDLE handle_;
    std::optional<FileId> id_;
    std::optional<std::optional<FileIdentity>> identity_;
    std::optional<std::optional<std::wstring>> final_path_;
};

enum class Leads { yes, no, unknown };

// Whether `path` leads to the target's file. Different 64-bit IDs are different files; the same
// one, or none, is settled by the volume and the widest ID the file system gives (a 64-bit ID
// need not be unique on ReFS), and where there is no ID at all by the final paths. A path that
// cannot be opened, or files that cannot be told apart, leave it unknown, with `error` set.
Leads leads_to(const fs::path& path, Target& target, std::error_code& error) {
    const auto [candidate, open_error] = open_path(path, 0);
    if (!candidate) {
        error = windows_error(open_error);
        return Leads::unknown;
    }
    const std::optional<FileId> id = file_id(candidate.get(), false);
    if (id && target.id() && compare(*id, *target.id()) == Match::different) return Leads::no;
    if (target.identity()) {
        if (const std::optional<FileIdentity> other = file_identity(candidate.get())) {
            const Match match = compare(*other, *target.identity());
            if (match != Match::unknown) return match == Match::same ? Leads::yes : Leads::no;
        }
    }
    const std::optional<std::wstring> there = final_path_text(candidate.get());
    if (!there || !target.final_path()) {
        error = windows_error(::GetLastError());
        if (!error) error = windows_error(ERROR_INVALID_FUNCTION);
        return Leads::unknown;
    }
    return same_name(*there, *target.final_path()) ? Leads::yes : Leads::no;
}

// Where the handle's file really is, every link on the way resolved; without the \\?\ prefix.
std::optional<fs::path> final_path(HANDLE handle) {
    const std::optional<std::wstring> path = final_path_text(handle);
    if (!path) return std::nullopt;
    if (path->starts_with(LR"(\\?\UNC\)")) return fs::path(LR"(\\)" + path->substr(8));
    if (path->starts_with(LR"(\\?\)")) return fs::path(path->substr(4));
    return fs::path(*path);
}

// A network path names a server and a share before any folder: "\\\\server" alone, or with its
// share missing, is no folder to open.
bool names_a_folder(const fs::path& path) {
    const std::wstring& text = path.native();
    if (!text.starts_with(LR"(\\)") || text.starts_with(LR"(\\?\)")) return true;
    std::size_t parts = 0;
    bool in_part = false;
    for (const wchar_t c : std::wstring_view(text).substr(2)) {
        const bool separator = c == L'\\' || c == L'/';
        if (!separator && !in_part) ++parts;
        in_part = !separator;
    }
    return parts >= 2;
}

// `path` and every folder above it.
std::vector<fs::path> with_ancestors(const fs::path& path) {
    std::vector<fs::path> paths{path};
    while (paths.back().has_relative_path() && names_a_folder(paths.back().parent_path())) {
        paths.push_back(paths.back().parent_path());
    }
    return paths;
}

bool is_one_of_the_five(const fs::path& path) {
    const std::wstring name = path.filename().wstring();
    return std::any_of(FOLDER_NAMES.begin(), FOLDER_NAMES.end(), [&](std::string_view five) {
        return same_name(name, std::wstring(five.begin(), five.end()));
    });
}

}  // namespace

std::optional<FsFailure> windows_out_of_bounds(HANDLE folder, const fs::path& folder_path) {
    const fs::path folder_name =
        folder_path.has_filename() ? folder_path : folder_path.parent_path();
    const fs::path named_base = folder_name.parent_path();
    const fs::path base = named_base.empty() ? fs::path(L".") : named_base;
    const auto [base_handle, base_error] = open_path(base, 0);
    if (!base_handle) return unchecked_bounds_failure(folder_path, windows_error(base_error));
    Target folder_target(folder);
    Target base_target(base_handle.get());
    const std::optional<fs::path> resolved = final_path(folder);
    const std::optional<fs::path> real_base = final_path(base_handle.get());
    if (!resolved || !real_base) {
        return unchecked_bounds_failure(folder_path, windows_error(::GetLastError()));
    }

    // The base folder and every folder holding it, both along its path as written and along
    // the path it resolves to.
    std::vector<fs::path> above = with_ancestors(base);
    const std::vector<fs::path> real_above = with_ancestors(*real_base);
    above.insert(above.end(), real_above.begin(), real_above.end());
    std::error_code error;
    for (const fs::path& path : above) {
        switch (leads_to(path, folder_target, error)) {
            case Leads::yes:
                return out_of_bounds_failure(OutOfBounds::holds_base, folder_path, *resolved);
            case Leads::no:
                break;
            case Leads::unknown:
                return unchecked_bounds_failure(folder_path, error);
        }
    }

    // Inside the base folder, one of the five must lead within one of the five: the way in,
    // the real folder just below the base folder on the resolved path, must bear one of their
    // names. (A folder of another name has no base folder, only a parent.)
    if (!is_one_of_the_five(folder_name)) return std::nullopt;
    const std::vector<fs::path> route = with_ancestors(*resolved);
    for (std::size_t i = 1; i < route.size(); ++i) {
        const Leads leads = leads_to(route[i], base_target, error);
        if (leads == Leads::unknown) return unchecked_bounds_failure(folder_path, error);
        if (leads == Leads::no) continue;
        if (is_one_of_the_five(route[i - 1])) break;
        return out_of_bounds_failure(OutOfBounds::other_base_child, folder_path, *resolved);
    }
    return std::nullopt;
}

std::optional<FsFailure> check_folder_in_bounds(const fs::path& folder_path) {
    const auto [folder, error] = open_path(folder_path, 0);
    if (!folder) return FsFailure{windows_error(error), folder_path};
    return windows_out_of_bounds(folder.get(), folder_path);
}

}  // namespace vireska::detail

#include "folders/walk/boundary.h"

#include <algorithm>

#include "folders/folder_info.h"
#include "folders/path_text.h"

namespace vireska::detail {

// An exact match, case included; the Windows check compares through same_name instead.
bool is_folder_to_clear(std::string_view name) {
    return std::find(FOLDER_NAMES.begin(), FOLDER_NAMES.end(), name) != FOLDER_NAMES.end();
}

FsFailure out_of_bounds_failure(OutOfBounds kind, const std::filesystem::path& folder,
                                const std::filesystem::path& resolved) {
    const std::string where = path_text(resolved);
    std::string reason =
        kind == OutOfBounds::holds_base
            ? "the folder leads to " + where + ", which holds the base folder; nothing deleted"
            : "the folder leads to " + where +
                  ", a folder of the base folder other than the five; nothing deleted";
    // The path is the folder as asked for; where it leads stands only in the reason.
    return FsFailure{{}, folder, std::move(reason)};
}

namespace {

// The system's description, without the line break some platforms end it with.
std::string description_of(std::error_code error) {
    std::string description = error.message();
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r' ||
                                    description.back() == ' ' || description.back() == '.')) {
        description.pop_back();
    }
    return description;
}

}  // namespace

FsFailure unchecked_bounds_failure(const std::filesystem::path& folder, std::error_code error) {
    return FsFailure{error, folder,
                     "where the folder leads could not be checked (" + description_of(error) +
                         "); nothing deleted"};
}

FsFailure unchecked_mount_failure(const std::filesystem::path& directory, std::error_code error) {
    return FsFailure{error, directory,
                     "whether this is another mounted file system could not be told (" +
                         description_of(error) + "), left in place"};
}

FsFailure mount_point_failure(const std::filesystem::path& mount_point) {
    return FsFailure{{}, mount_point, "a mounted file system, left in place"};
}

}  // namespace vireska::detail

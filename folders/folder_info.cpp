/*
 * Builds the folder records by joining each name to one base folder, and recovers that base from a
 * finished list.
 */
#include "folders/folder_info.h"

#include <utility>

namespace vireska {

// The path reads the member name, which is declared before it and so already set; folder_name is
// moved-from by then.
FolderInfo::FolderInfo(std::string folder_name, const std::filesystem::path& base_folder)
    : name(std::move(folder_name)), path(base_folder / std::filesystem::u8path(name)) {}

std::filesystem::path base_folder_under(const std::filesystem::path& home) {
    return home / "Saved Games" / "DCS.openbeta";
}

FolderList make_folders_to_clear(const std::filesystem::path& home) {
    return make_folders_in(base_folder_under(home));
}

FolderList make_folders_in(const std::filesystem::path& base) {
    // Each element is built in place, since FolderInfo can be neither copied nor moved.
    return FolderList{FolderInfo{std::string(FOLDER_NAMES[0]), base},
                      FolderInfo{std::string(FOLDER_NAMES[1]), base},
                      FolderInfo{std::string(FOLDER_NAMES[2]), base},
                      FolderInfo{std::string(FOLDER_NAMES[3]), base},
                      FolderInfo{std::string(FOLDER_NAMES[4]), base}};
}

std::filesystem::path base_folder_of(const FolderList& folders) {
    return folders.front().path.parent_path();
}

}  // namespace vireska

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vireska {

// One folder to clean. `size_bytes` is written by measuring workers and read by the window
// thread; `is_selected` is written by the window thread and read by the cleanup worker. Both
// are atomics so no lock guards the record; the record itself is never copied or moved.
struct FolderInfo {
    FolderInfo(std::string folder_name, const std::filesystem::path& base_folder);
    FolderInfo(const FolderInfo&) = delete;
    FolderInfo& operator=(const FolderInfo&) = delete;

    const std::string name;
    const std::filesystem::path path;
    std::atomic<std::uint64_t> size_bytes{0};
    std::atomic<bool> is_selected{false};
};

using FolderList = std::array<FolderInfo, 5>;

// The five folders' names in their fixed order.
inline constexpr std::array<std::string_view, 5> FOLDER_NAMES{"Tracks", "Logs", "temp",
                                                              "metashaders2", "fxo"};

// home / "Saved Games" / "DCS.openbeta"
std::filesystem::path base_folder_under(const std::filesystem::path& home);

// The five records below `home`'s base folder, one for each of FOLDER_NAMES.
FolderList make_folders_to_clear(const std::filesystem::path& home);

// The five records in `base_folder`.
FolderList make_folders_in(const std::filesystem::path& base_folder);

// The base folder as the parent of the first record's path.
std::filesystem::path base_folder_of(const FolderList& folders);

}  // namespace vireska

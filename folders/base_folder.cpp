#include "folders/base_folder.h"

#include <system_error>

#include "folders/folder_info.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace fs = std::filesystem;

namespace vireska {
namespace {

// Follows links, like the start-up check; a place that cannot even be asked about counts as
// absent, so the usual place is kept and named.
bool is_there(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

BaseFolderSearch find_base_folder(const fs::path& home, const std::optional<fs::path>& saved_games) {
    const fs::path usual = base_folder_under(home);
    if (!saved_games || is_there(usual)) return {usual, {}};
    const fs::path moved = *saved_games / "DCS.openbeta";
    if (moved.lexically_normal() == usual.lexically_normal()) return {usual, {}};
    if (is_there(moved)) return {moved, {}};
    return {usual, {moved}};
}

std::optional<fs::path> saved_games_folder() {
#ifdef _WIN32
    PWSTR path = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_SavedGames, 0, nullptr, &path);
    std::optional<fs::path> folder;
    if (SUCCEEDED(result) && path != nullptr && *path != L'\0') folder = fs::path(path);
    ::CoTaskMemFree(path);
    return folder;
#else
    return std::nullopt;
#endif
}

}  // namespace vireska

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

// Whether two paths name the same place as written; Windows names match whatever their case.
bool same_place(const fs::path& a, const fs::path& b) {
    const fs::path::string_type x = a.lexically_normal().native();
    const fs::path::string_type y = b.lexically_normal().native();
#ifdef _WIN32
    return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                  static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
#else
    return x == y;
#endif
}

}  // namespace

BaseFolderSearch find_base_folder(const fs::path& home, const std::optional<fs::path>& saved_games) {
    const fs::path usual = base_folder_under(home);
    if (!saved_games || is_there(usual)) return {usual, {}};
    const fs::path moved = *saved_games / "DCS.openbeta";
    if (same_place(moved, usual)) return {usual, {}};
    if (is_there(moved)) return {moved, {}};
    return {usual, {moved}};
}

std::optional<fs::path> saved_games_folder() {
#ifdef _WIN32
    PWSTR path = nullptr;
    // Where it is said to be, whether or not it is there, so that the error box can name it.
    const HRESULT result =
        ::SHGetKnownFolderPath(FOLDERID_SavedGames, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::optional<fs::path> folder;
    if (SUCCEEDED(result) && path != nullptr && *path != L'\0') folder = fs::path(path);
    ::CoTaskMemFree(path);
    return folder;
#else
    return std::nullopt;
#endif
}

}  // namespace vireska

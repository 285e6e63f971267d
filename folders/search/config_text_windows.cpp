#include "folders/search/config_text.h"

#include <algorithm>

#include "folders/search/read_up_to.h"
#include "folders/sys/handle_windows.h"

namespace fs = std::filesystem;

namespace vireska {

std::string read_start_of(const fs::path& file, std::size_t max_bytes) {
    const detail::UniqueHandle handle = detail::open_path(file, FILE_READ_DATA).handle;
    if (!handle) return {};
    // Only a file on a disk: never a pipe, a console or another device, nor a folder.
    BY_HANDLE_FILE_INFORMATION information;
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    return detail::read_up_to(max_bytes,
                              [&handle](char* buffer, std::size_t size) -> long long {
                                  DWORD got = 0;
                                  const DWORD asked =
                                      static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
                                  if (!::ReadFile(handle.get(), buffer, asked, &got, nullptr))
                                      return -1;
                                  return got;
                              })
        .value_or(std::string());
}

}  // namespace vireska

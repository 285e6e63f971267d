#include "support/windows_links.h"

#include <winioctl.h>

#include <cstring>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace vireska::testing {
namespace {

// The mount-point layout of REPARSE_DATA_BUFFER, which only the driver kit's headers declare.
struct MountPointReparseBuffer {
    DWORD reparse_tag;
    WORD reparse_data_length;
    WORD reserved;
    WORD substitute_name_offset;
    WORD substitute_name_length;
    WORD print_name_offset;
    WORD print_name_length;
    WCHAR path_buffer[1];
};

#if defined(__GNUC__) && defined(__x86_64__)
// A Linux x86-64 system call with up to two pointer arguments, made straight to the host.
long host_call(long number, const void* first, const void* second) {
    // The kernel takes the call number in rax and returns its result there, so one variable serves
    // both. It overwrites rcx and r11, and "memory" makes the compiler store the strings before
    // the kernel reads them.
    long result = number;
    asm volatile("syscall" : "+a"(result) : "D"(first), "S"(second) : "rcx", "r11", "memory");
    return result;
}
#endif

}  // namespace

DWORD make_junction(const fs::path& junction, const fs::path& target) {
    if (!::CreateDirectoryW(junction.c_str(), nullptr)) return ::GetLastError();
    // Backup semantics are needed to open a directory at all; the other flag opens the directory
    // itself rather than following a reparse point.
    const HANDLE handle =
        ::CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved first, since RemoveDirectoryW may replace the last error.
        const DWORD error = ::GetLastError();
        ::RemoveDirectoryW(junction.c_str());
        return error;
    }

    const std::wstring absolute = fs::absolute(target).native();
    const std::wstring substitute = L"\\??\\" + absolute;
    const auto substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    const auto print_bytes = static_cast<WORD>(absolute.size() * sizeof(WCHAR));
    std::vector<char> storage(sizeof(MountPointReparseBuffer) + substitute_bytes + print_bytes + 8);
    auto* buffer = reinterpret_cast<MountPointReparseBuffer*>(storage.data());
    buffer->reparse_tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer->substitute_name_offset = 0;
    buffer->substitute_name_length = substitute_bytes;
    // For C:\t the substitute name has 8 characters, 16 bytes, so the print name starts at 18,
    // after a terminator that the name lengths leave out. The data length becomes 8 + 16 + 2 + 8 +
    // 2 = 36.
    buffer->print_name_offset = static_cast<WORD>(substitute_bytes + sizeof(WCHAR));
    buffer->print_name_length = print_bytes;
    auto* names = reinterpret_cast<char*>(buffer->path_buffer);
    std::memcpy(names, substitute.c_str(), substitute_bytes + sizeof(WCHAR));
    std::memcpy(names + buffer->print_name_offset, absolute.c_str(), print_bytes + sizeof(WCHAR));
    // Eight bytes of name offsets and lengths, then both names with their terminators.
    buffer->reparse_data_length =
        static_cast<WORD>(8 + substitute_bytes + sizeof(WCHAR) + print_bytes + sizeof(WCHAR));

    DWORD returned = 0;
    // The tag, length and reserved fields are not counted in the data length, so 8 more bytes are
    // sent: 44 in the example above.
    const BOOL done =
        ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer, buffer->reparse_data_length + 8u,
                          nullptr, 0, &returned, nullptr);
    const DWORD error = done ? 0 : ::GetLastError();
    ::CloseHandle(handle);
    if (error != 0) ::RemoveDirectoryW(junction.c_str());
    return error;
}

bool running_under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::optional<std::string> host_path(const fs::path& path) {
    if (!running_under_wine()) return std::nullopt;
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return std::nullopt;
    char* const name = unix_name(without_length_limit(path).c_str());
    if (name == nullptr) return std::nullopt;
    std::string result(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

#if defined(__GNUC__) && defined(__x86_64__)
long host_symlink(const std::string& target, const std::string& link) {
    return host_call(88, target.c_str(), link.c_str());
}
long host_unlink(const std::string& path) {
    return host_call(87, path.c_str(), nullptr);
}
long host_rename(const std::string& from, const std::string& to) {
    return host_call(82, from.c_str(), to.c_str());
}
#else
long host_symlink(const std::string&, const std::string&) {
    return -1;
}
long host_unlink(const std::string&) {
    return -1;
}
long host_rename(const std::string&, const std::string&) {
    return -1;
}
#endif

bool make_host_link(const fs::path& link, const fs::path& target) {
    const std::optional<std::string> host_target = host_path(target);
    const std::optional<std::string> host_link = host_path(link);
    if (!host_target || !host_link || host_symlink(*host_target, *host_link) != 0) return false;
    const DWORD attributes = ::GetFileAttributesW(without_length_limit(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace vireska::testing

// Where the kernel gives no mount ids, the mount points themselves tell a bind mount apart:
// /proc/self/mountinfo lists every mount of this process's view by the path it is mounted on,
// and the directory found there is the mounted one. Only paths at or below the start's own
// matter, since a mount is seen only below the path it was made on, and every one of those must
// be looked up: a mount point missed would be entered.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "folders/walk/check_calls_posix.h"
#include "folders/walk/mount_key_linux.h"

namespace vireska::detail {
namespace {

// The path the open directory `fd` is at in this process's view; 0, or -errno.
int path_of(int fd, std::string& path) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t length = check_calls().readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) return -errno;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // A directory removed meanwhile, or out of this process's view, has no path to match.
    if (buffer.empty() || buffer.front() != '/' || buffer.ends_with(" (deleted)")) return -ENOENT;
    path = std::move(buffer);
    return 0;
}

int read_whole(const char* file, std::string& text) {
    const CheckCalls& calls = check_calls();
    const int fd = calls.open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    char chunk[16384];
    int result = 0;
    for (;;) {
        const ssize_t got = calls.read(fd, chunk, sizeof chunk);
        if (got < 0) {
            result = -errno;
            break;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return result;
}

// mountinfo writes a space, tab, line break or backslash in a path as three octal digits.
std::string unescaped(std::string_view field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            const auto octal = [](char c) { return c >= '0' && c <= '7'; };
            if (std::all_of(digits.begin(), digits.end(), octal)) {
                path.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                                 (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        path.push_back(field[i]);
    }
    return path;
}

// The fifth field of a mountinfo line: where the mount is seen.
std::string_view mount_point_field(std::string_view line) {
    std::size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        start = line.find(' ', start);
        if (start == std::string_view::npos) return {};
        ++start;
    }
    return line.substr(start, line.find(' ', start) - start);
}

bool at_or_below(std::string_view path, std::string_view start) {
    if (start == "/") return true;
    return path.starts_with(start) && (path.size() == start.size() || path[start.size()] == '/');
}

}  // namespace

int mount_points_below(int start_fd, std::vector<DirIdentity>& points) {
    std::string start;
    if (const int read = path_of(start_fd, start); read < 0) return read;
    std::string mountinfo;
    if (const int read = read_whole("/proc/self/mountinfo", mountinfo); read < 0) return read;
    std::string_view rest = mountinfo;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view field = mount_point_field(line);
        if (field.empty()) continue;
        const std::string mount_point = unescaped(field);
        if (!at_or_below(mount_point, start)) continue;
        struct stat status;
        if (check_calls().stat(mount_point.c_str(), &status) != 0) return -errno;
        points.push_back({status.st_dev, status.st_ino});
    }
    std::sort(points.begin(), points.end());
    return 0;
}

}  // namespace vireska::detail

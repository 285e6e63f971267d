#include "bench/reference_tree.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "folders/folder_info.h"

namespace fs = std::filesystem;

namespace vireska::bench {
namespace {

// Holds a reference to the caller's stats, which must outlive it. The divisor is raised to at
// least 1, so a scale_down of 0 builds at full size instead of dividing by zero.
class TreeBuilder {
  public:
    TreeBuilder(TreeStats& stats, unsigned scale_down)
        : stats_(stats), scale_down_(std::max(scale_down, 1u)) {}

    // How many files a folder that holds `count` at full scale gets.
    unsigned files(unsigned count) const { return std::max(count / scale_down_, 1u); }

    // Missing parents are made as well, so callers can name a deep folder directly, and the root
    // needs no call of its own.
    void directory(const fs::path& path) {
        fs::create_directories(path);
        ++stats_.directories;
    }

    // A sparse file: its length is what a measurement sees, its blocks cost nothing.
    void file(const fs::path& path, std::uint64_t size) {
#ifdef _WIN32
        const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot create " + path.string());
        // The result is ignored on purpose: a failure here only costs disk space, while a failure
        // to set the length below is an error.
        DWORD returned = 0;
        // Where the file system has no sparse files, the length is still all that is read.
        ::DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        // The length is set by moving the file pointer to the end wanted and cutting the file
        // there. The handle is closed before the check, so the throw does not leak it.
        const bool sized =
            ::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
        ::CloseHandle(handle);
        if (!sized) throw std::runtime_error("cannot size " + path.string());
#else
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + path.string());
        // A file of size 0 is already complete, since O_TRUNC leaves it empty.
        if (size > 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            throw std::runtime_error("cannot size " + path.string());
        }
        ::close(fd);
#endif
        // Counted only once the file exists at its full length, so the totals never include one
        // that failed.
        ++stats_.files;
        stats_.bytes += size;
    }

    // Both bounds are included, so a low of 0 can yield empty files.
    std::uint64_t size_between(std::uint64_t low, std::uint64_t high) {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
    }

  private:
    TreeStats& stats_;
    const unsigned scale_down_;
    // The fixed seed makes repeated builds draw the same sizes.
    std::mt19937_64 random_{20261214};
};

// Pads to at least five digits: ("mission-", 7, ".trk") gives "mission-00007.trk", and 299999
// keeps its six digits. The result is cut at 63 characters, so stems must stay short.
std::string numbered(const char* stem, unsigned n, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%05u%s", stem, n, extension);
    return name;
}

// For the trees that fill just one folder: the deletion benchmark empties all of FOLDER_NAMES, so
// the others must exist too.
void make_empty_folders(TreeBuilder& tree, const fs::path& root) {
    for (std::string_view folder : FOLDER_NAMES) tree.directory(root / folder);
}

}  // namespace

// At full scale this makes 40 + 30 + 3,840 + 70,000 + 25,000 = 98,910 files. With scale_down 100,
// the 30 logs become 30 / 100 = 0, raised to 1, so no folder meant to hold files ends up empty.
TreeStats build_reference_tree(const fs::path& root, unsigned scale_down) {
    TreeStats stats;
    TreeBuilder tree(stats, scale_down);

    const fs::path tracks = root / "Tracks";
    tree.directory(tracks);
    for (unsigned i = 0; i < tree.files(40); ++i)
        tree.file(tracks / numbered("mission-", i, ".trk"),
                  tree.size_between(1u << 20, 200u << 20));

    const fs::path logs = root / "Logs";
    tree.directory(logs);
    for (unsigned i = 0; i < tree.files(30); ++i)
        tree.file(logs / numbered("dcs-", i, ".log"), tree.size_between(1u << 10, 4u << 20));

    // Nested scratch folders, three levels.
    const fs::path temp = root / "temp";
    tree.directory(temp);
    for (unsigned a = 0; a < 8; ++a) {
        for (unsigned b = 0; b < 8; ++b) {
            const fs::path leaf = temp / numbered("session-", a, "") / numbered("part-", b, "");
            tree.directory(leaf);
            for (unsigned i = 0; i < tree.files(60); ++i)
                tree.file(leaf / numbered("tmp", i, ".bin"), tree.size_between(0, 64u << 10));
        }
    }

    // The bulk: compiled shaders across a few hundred folders, some of them one level deeper.
    const fs::path shaders = root / "metashaders2";
    tree.directory(shaders);
    for (unsigned d = 0; d < 300; ++d) {
        const fs::path folder = shaders / numbered("pack-", d, "");
        tree.directory(folder);
        for (unsigned i = 0; i < tree.files(200); ++i)
            tree.file(folder / numbered("shader-", i, ".cso"), tree.size_between(512, 256u << 10));
        // True for 0, 3, up to 297: 100 of the 300 packs get a variants folder.
        if (d % 3 == 0) {
            const fs::path variants = folder / "variants";
            tree.directory(variants);
            for (unsigned i = 0; i < tree.files(100); ++i)
                tree.file(variants / numbered("v", i, ".cso"), tree.size_between(512, 64u << 10));
        }
    }

    // Effects cache: one flat folder.
    const fs::path fxo = root / "fxo";
    tree.directory(fxo);
    for (unsigned i = 0; i < tree.files(25000); ++i)
        tree.file(fxo / numbered("effect-", i, ".fxo"), tree.size_between(256, 128u << 10));

    return stats;
}

// Makes 40 x 100 x 20 = 80,000 files in the wide part and 60 x 20 = 1,200 in the chain.
TreeStats build_nested_tree(const fs::path& root) {
    TreeStats stats;
    TreeBuilder tree(stats, 1);
    make_empty_folders(tree, root);
    const fs::path temp = root / "temp";
    for (unsigned a = 0; a < 40; ++a) {
        const fs::path session = temp / numbered("session-", a, "");
        tree.directory(session);
        for (unsigned b = 0; b < 100; ++b) {
            const fs::path part = session / numbered("part-", b, "");
            tree.directory(part);
            for (unsigned i = 0; i < 20; ++i)
                tree.file(part / numbered("tmp", i, ".bin"), tree.size_between(0, 16u << 10));
        }
    }
    fs::path level = temp / "chain";
    for (unsigned depth = 0; depth < 60; ++depth) {
        // The path grows with each pass, so every level lies inside the one before:
        // chain/level-00000/level-00001 and so on.
        level /= numbered("level-", depth, "");
        tree.directory(level);
        for (unsigned i = 0; i < 20; ++i)
            tree.file(level / numbered("tmp", i, ".bin"), tree.size_between(0, 16u << 10));
    }
    return stats;
}

TreeStats build_flat_tree(const fs::path& root) {
    TreeStats stats;
    TreeBuilder tree(stats, 1);
    make_empty_folders(tree, root);
    // The files lie one level below fxo, so emptying fxo means entering and removing a single huge
    // subfolder.
    const fs::path flat = root / "fxo" / "effects";
    tree.directory(flat);
    for (unsigned i = 0; i < 300000; ++i)
        tree.file(flat / numbered("effect-", i, ".fxo"), tree.size_between(0, 16u << 10));
    return stats;
}

TreeStats build_fxo_tree(const fs::path& root) {
    TreeStats stats;
    TreeBuilder tree(stats, 1);
    make_empty_folders(tree, root);
    for (unsigned i = 0; i < 40000; ++i)
        tree.file(root / "fxo" / numbered("shader-", i, ".fxo"), tree.size_between(0, 64u << 10));
    return stats;
}

}  // namespace vireska::bench

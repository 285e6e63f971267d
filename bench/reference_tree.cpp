#include "bench/reference_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace vireska::bench {
namespace {

class TreeBuilder {
  public:
    explicit TreeBuilder(TreeStats& stats) : stats_(stats) {}

    void directory(const fs::path& path) {
        fs::create_directories(path);
        ++stats_.directories;
    }

    // A sparse file: its length is what a measurement sees, its blocks cost nothing.
    void file(const fs::path& path, std::uint64_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + path.string());
        if (size > 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            throw std::runtime_error("cannot size " + path.string());
        }
        ::close(fd);
        ++stats_.files;
        stats_.bytes += size;
    }

    std::uint64_t size_between(std::uint64_t low, std::uint64_t high) {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
    }

  private:
    TreeStats& stats_;
    std::mt19937_64 random_{20261214};
};

std::string numbered(const char* stem, unsigned n, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%05u%s", stem, n, extension);
    return name;
}

}  // namespace

TreeStats build_reference_tree(const fs::path& root) {
    TreeStats stats;
    TreeBuilder tree(stats);

    const fs::path tracks = root / "Tracks";
    tree.directory(tracks);
    for (unsigned i = 0; i < 40; ++i)
        tree.file(tracks / numbered("mission-", i, ".trk"),
                  tree.size_between(1u << 20, 200u << 20));

    const fs::path logs = root / "Logs";
    tree.directory(logs);
    for (unsigned i = 0; i < 30; ++i)
        tree.file(logs / numbered("dcs-", i, ".log"), tree.size_between(1u << 10, 4u << 20));

    // Nested scratch folders, three levels.
    const fs::path temp = root / "temp";
    tree.directory(temp);
    for (unsigned a = 0; a < 8; ++a) {
        for (unsigned b = 0; b < 8; ++b) {
            const fs::path leaf = temp / numbered("session-", a, "") / numbered("part-", b, "");
            tree.directory(leaf);
            for (unsigned i = 0; i < 60; ++i)
                tree.file(leaf / numbered("tmp", i, ".bin"), tree.size_between(0, 64u << 10));
        }
    }

    // The bulk: compiled shaders across a few hundred folders, some of them one level deeper.
    const fs::path shaders = root / "metashaders2";
    tree.directory(shaders);
    for (unsigned d = 0; d < 300; ++d) {
        const fs::path folder = shaders / numbered("pack-", d, "");
        tree.directory(folder);
        for (unsigned i = 0; i < 200; ++i)
            tree.file(folder / numbered("shader-", i, ".cso"), tree.size_between(512, 256u << 10));
        if (d % 3 == 0) {
            const fs::path variants = folder / "variants";
            tree.directory(variants);
            for (unsigned i = 0; i < 100; ++i)
                tree.file(variants / numbered("v", i, ".cso"), tree.size_between(512, 64u << 10));
        }
    }

    // Effects cache: one flat folder.
    const fs::path fxo = root / "fxo";
    tree.directory(fxo);
    for (unsigned i = 0; i < 25000; ++i)
        tree.file(fxo / numbered("effect-", i, ".fxo"), tree.size_between(256, 128u << 10));

    return stats;
}

}  // namespace vireska::bench

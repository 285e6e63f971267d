// A stand-in for the game in tests: holds one file or folder open, says "ready" on its standard
// output, and lets go when its standard input ends. Copied under the game's program names
// ("DCS.exe", "DCS_server.exe"), it is what the system then names.
// With COPIES (POSIX), it holds that many descriptors of it, as many as its limit allows: a
// desktop busy enough that the game check takes a while to read them all.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER [COPIES]\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    // As a log writer holds its log: writing, and letting others read.
    wchar_t path[32768];
    if (::MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path, 32768) == 0) return 2;
    const HANDLE held = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], ::GetLastError());
        return 1;
    }
#else
    const int held = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (held < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    if (argc == 3) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        for (long copies = std::atol(argv[2]); copies > 1; --copies) {
            if (::fcntl(held, F_DUPFD_CLOEXEC, 0) < 0) break;
        }
    }
#endif
    std::puts("ready");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

// A stand-in for the game in tests: holds one file or folder open, says "ready" on its standard
// output, and lets go when its standard input ends. Copied under the game's program names
// ("DCS.exe", "DCS_server.exe"), it is what the system then names.
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER\n", argv[0]);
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
#endif
    std::puts("ready");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

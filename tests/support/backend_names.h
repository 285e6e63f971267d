#pragma once

// The file-system backends by name, for test names and failure messages.

#include <ostream>
#include <string>

#include "folders/fs_backend.h"

namespace vireska {
namespace testing {

inline std::string backend_name(FsBackend backend) {
    switch (backend) {
        case FsBackend::posix:
            return "Posix";
        case FsBackend::portable:
            return "Portable";
        case FsBackend::windows:
            return "Windows";
    }
    return "Unknown";
}

}  // namespace testing

// Found by GoogleTest through the argument's namespace.
inline void PrintTo(FsBackend backend, std::ostream* out) {
    *out << testing::backend_name(backend);
}

}  // namespace vireska

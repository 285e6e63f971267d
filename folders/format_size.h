#pragma once

#include <cstdint>
#include <string>

namespace vireska {

// "0 Bytes", else the value in Bytes/KB/MB/GB/TB (steps of 1024, nothing above TB) with one
// decimal, correctly rounded with ties to even, and always a full stop whatever the locale.
std::string format_size(std::uint64_t size_bytes);

}  // namespace vireska

#pragma once

#include <string>

namespace vireska {

// Thrown by a LogWriter once the window is gone. Deliberately not a std::exception, so no
// file-system error handling can catch it by accident; it must reach the worker unchanged.
class WindowGone {};

// Where the lines of emptying a folder go: append the text, then scroll to the end. May be
// called from a worker thread; lines from one thread arrive in the order written.
class LogWriter {
  public:
    virtual ~LogWriter() = default;
    // Throws WindowGone once the window has been destroyed.
    virtual void write(const std::string& text) = 0;
};

}  // namespace vireska

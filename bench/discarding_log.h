#pragma once

#include <string>

#include "folders/log_writer.h"

namespace vireska::bench {

// The log of a timed emptying: its lines are not what is measured.
class DiscardingLog : public LogWriter {
  public:
    void write(const std::string&) override {}
};

}  // namespace vireska::bench

#pragma once

#include <memory>

#include "support/temp_dir.h"

namespace vireska::testing {

// Points HOME (USERPROFILE on Windows) at a new temporary folder for the whole process.
std::unique_ptr<TempDir> isolate_home();

}  // namespace vireska::testing

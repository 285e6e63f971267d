#include "folders/walk/modified_time_windows.h"

#include "folders/sys/file_calls_windows.h"
#include "folders/sys/handle_windows.h"

namespace vireska::detail {

ModifiedTimeKept::ModifiedTimeKept(HANDLE folder, bool keep) {
    FILE_BASIC_INFO basic{};
    if (!keep || !file_calls().get_information_ex(folder, FileBasicInfo, &basic, sizeof basic))
        return;
    folder_ = folder;
    modified_ = basic.LastWriteTime;
}

ModifiedTimeKept::~ModifiedTimeKept() {
    if (folder_ == nullptr) return;
    // The walk's handle may list and delete but not write attributes; the folder is opened again
    // for that, by the empty name relative to its own handle. Zero leaves a time as it is, so
    // only the modification time changes. Where the system refuses, the folder stays emptied
    // and only its time has moved.
    const auto [writable, status] = open_entry(folder_, L"", FILE_WRITE_ATTRIBUTES, 0);
    if (!writable) return;
    FILE_BASIC_INFO basic{};
    basic.LastWriteTime = modified_;
    (void)file_calls().set_information_ex(writable.get(), FileBasicInfo, &basic, sizeof basic);
}

}  // namespace vireska::detail

#include "folders/clear_folder.h"

#include <optional>
#include <string>
#include <system_error>

#include "folders/walk/backends.h"

namespace fs = std::filesystem;

namespace vireska {
namespace {

enum class Presence { absent, present, unknown };

// The existence test follows links, so a dangling link counts as absent. A test that cannot be
// answered (access denied above the folder, a loop of links) is neither: it is reported as a
// failure rather than passed off as a missing folder.
Presence presence_of(const fs::path& folder_path, std::error_code& error) {
    const fs::file_status status = fs::status(folder_path, error);
    if (status.type() == fs::file_type::not_found) {
        error.clear();
        return Presence::absent;
    }
    if (error) return Presence::unknown;
    return Presence::present;
}

// Each platform has one emptier, the one that cannot be led out of the folder: it opens every
// entry relative to its parent and never through a link.
std::optional<FsFailure> empty_folder(const fs::path& folder_path, const ClearOptions& options) {
    const bool keep_modified_time = folder_path.filename() == "Logs";
#ifdef _WIN32
    (void)options;
    return detail::windows_empty_folder(folder_path, keep_modified_time);
#else
    return detail::posix_empty_folder(folder_path, options.threads, options.paired_from,
                                      keep_modified_time);
#endif
}

}  // namespace

unsigned automatic_clear_threads() {
#ifdef _WIN32
    return 1;
#else
    return detail::posix_emptying_threads(0);
#endif
}

// Nothing here catches: the backends report file-system failures as values, so a WindowGone
// thrown by the sink leaves at once and reaches the caller as it was thrown.
ClearOutcome clear_folder(const fs::path& folder_path, ClearSink& sink,
                          const ClearOptions& options) {
    std::error_code presence_error;
    const Presence presence = presence_of(folder_path, presence_error);
    if (presence == Presence::absent) {
        sink.report({ClearEvent::Kind::missing, folder_path});
        return ClearOutcome::missing;
    }

    sink.report({ClearEvent::Kind::started, folder_path});
    const std::optional<FsFailure> failure = presence == Presence::unknown
                                                 ? FsFailure{presence_error, folder_path}
                                                 : empty_folder(folder_path, options);
    if (failure) {
        const auto kind =
            failure->reason.empty() ? ClearEvent::Kind::failed : ClearEvent::Kind::refused;
        sink.report({kind, folder_path, failure});
        return ClearOutcome::failed;
    }
    sink.report({ClearEvent::Kind::done, folder_path});
    return ClearOutcome::emptied;
}

}  // namespace vireska

#include "folders/clear_folder.h"

#include <optional>
#include <string>
#include <system_error>

#include "folders/path_text.h"
#include "folders/walk/backends.h"
#include "folders/walk/boundary.h"
#include "texts/texts.h"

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
std::optional<detail::FsFailure> empty_folder(const fs::path& folder_path,
                                              const ClearOptions& options) {
#ifdef _WIN32
    return detail::windows_empty_folder(folder_path, options.keep_modified_time);
#else
    return detail::posix_empty_folder(folder_path, options.threads, options.paired_from,
                                      options.keep_modified_time);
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
// thrown by any write leaves at once and reaches the caller as it was thrown.
ClearOutcome clear_folder_contents(const fs::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang) {
    return clear_folder_contents(folder_path, log_widget, current_lang, ClearOptions{});
}

ClearOutcome clear_folder_contents(const fs::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang, const ClearOptions& options) {
    const std::string shown = path_log_text(folder_path);

    std::error_code presence_error;
    const Presence presence = presence_of(folder_path, presence_error);
    if (presence == Presence::absent) {
        log_widget.write(text(current_lang, "folder_not_exist") + shown +
                         text(current_lang, "log_skip_msg") + "\n");
        return ClearOutcome::missing;
    }

    log_widget.write(text(current_lang, "deleting") + shown + "...\n");

    std::optional<detail::FsFailure> failure;
    if (presence == Presence::unknown) {
        failure = detail::FsFailure{presence_error, folder_path};
    } else {
        failure = empty_folder(folder_path, options);
    }

    if (failure) {
        log_widget.write(text(current_lang, "delete_error") + shown + ": " + failure->message() +
                         "\n");
        return ClearOutcome::failed;
    }
    log_widget.write(text(current_lang, "delete_complete") + shown + "\n");
    return ClearOutcome::emptied;
}

}  // namespace vireska

// Placeholder until emptying lands.
#include "folders/clear_folder.h"

namespace vireska {

// Callers that name no backend get default_backend() and the overload below's result unchanged.
ClearOutcome clear_folder_contents(const std::filesystem::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang) {
    return clear_folder_contents(folder_path, log_widget, current_lang, default_backend());
}

ClearOutcome clear_folder_contents(const std::filesystem::path&, LogWriter&, std::string_view,
                                   FsBackend) {
    // Calls through either overload here end with nothing deleted or logged.
    return ClearOutcome::failed;
}

}  // namespace vireska

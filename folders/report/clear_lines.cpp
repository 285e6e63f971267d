#include <string>

#include "folders/clear_folder.h"
#include "folders/path_text.h"
#include "texts/texts.h"

namespace fs = std::filesystem;

namespace vireska {
namespace {

// Writes each event's line as it comes.
class LineSink final : public ClearSink {
  public:
    LineSink(LogWriter& log, std::string_view lang) : log_(log), lang_(lang) {}
    void report(const ClearEvent& event) override { log_.write(clear_line(event, lang_)); }

  private:
    LogWriter& log_;
    std::string_view lang_;
};

}  // namespace

std::string clear_line(const ClearEvent& event, std::string_view lang) {
    const std::string shown = path_log_text(event.folder);
    switch (event.kind) {
        case ClearEvent::Kind::missing:
            return text(lang, "folder_not_exist") + shown + text(lang, "log_skip_msg") + "\n";
        case ClearEvent::Kind::started:
            return text(lang, "deleting") + shown + "...\n";
        case ClearEvent::Kind::done:
            return text(lang, "delete_complete") + shown + "\n";
        case ClearEvent::Kind::failed:
        case ClearEvent::Kind::refused:
            break;
    }
    const std::string why = event.failure ? event.failure->message() : std::string();
    return text(lang, "delete_error") + shown + ": " + why + "\n";
}

ClearOutcome clear_folder_contents(const fs::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang) {
    return clear_folder_contents(folder_path, log_widget, current_lang, ClearOptions{});
}

ClearOutcome clear_folder_contents(const fs::path& folder_path, LogWriter& log_widget,
                                   std::string_view current_lang, const ClearOptions& options) {
    LineSink sink(log_widget, current_lang);
    return clear_folder(folder_path, sink, options);
}

}  // namespace vireska

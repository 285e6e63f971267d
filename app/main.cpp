#include <QApplication>
#include <QIcon>
#include <QString>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/dialogs.h"
#include "app/system_style.h"
#include "app/top_level_window.h"
#include "app/vireska_app.h"
#include "app/workers.h"
#include "folders/base_folder.h"
#include "folders/folder_info.h"
#include "folders/home_directory.h"
#include "texts/texts.h"

namespace {

QString greek(std::string_view key) {
    return QString::fromStdString(vireska::text(vireska::LANG_EL, key));
}

int report_missing_home(int argc, char** argv) {
    QApplication application(argc, argv);
    vireska::follow_system_colour_scheme(application);
    vireska::QtDialogs(nullptr).error(greek("error_title"), greek("error_no_home"));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const auto home = vireska::find_home_directory();
    if (!home) return report_missing_home(argc, argv);
    const vireska::BaseFolderSearch search =
        vireska::find_base_folders(*home, vireska::places_to_look());
    // Each game folder's five records, made once, the one played last first.
    std::vector<std::unique_ptr<vireska::FolderList>> FOLDERS_TO_CLEAR;
    std::vector<vireska::FolderList*> game_folders;
    for (const std::filesystem::path& base_folder : search.base_folders) {
        FOLDERS_TO_CLEAR.emplace_back(
            new vireska::FolderList(vireska::make_folders_in(base_folder)));
        game_folders.push_back(FOLDERS_TO_CLEAR.back().get());
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vireska"));
    QApplication::setDesktopFileName(QStringLiteral("invalid.vireska.Vireska"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vireska.png")));
    vireska::follow_system_colour_scheme(application);

    vireska::Workers workers;
    // Owned by Qt once shown: the exit handler destroys it, which ends the event loop.
    auto* master = new vireska::TopLevelWindow;
    vireska::QtDialogs dialogs(master);
    vireska::AppServices services{dialogs, workers};
    services.also_looked_in = search.also_looked_in;
    vireska::VireskaApp app(*master, std::move(game_folders), std::move(services));
    if (!app.started()) {
        delete master;
        return 1;
    }
    master->show();
    const int status = QApplication::exec();
    // Workers still walking or deleting finish their folder and stop; wait for them.
    workers.wait_until_idle();
    return status;
}

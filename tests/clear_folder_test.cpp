#include "folders/clear_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "folders/fs_failure.h"
#include "folders/walk/boundary.h"
#include "folders/walk/walk_error.h"
#include "support/clear_fixtures.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"
#include "support/thread_count.h"
#include "texts/texts.h"  // the language codes

#ifdef _WIN32
#include "support/windows_fs_profiles.h"
#include "support/windows_links.h"
#include "support/windows_listing_answers.h"
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/descriptor_limit.h"
#include "support/directory_answers.h"
#endif

namespace vireska {

namespace {

namespace fs = std::filesystem;
using testing::Canary;
using testing::RecordingLog;
using testing::TempDir;
using testing::write_text;
namespace shown = testing::shown;

// Each test builds its folder below a fresh temporary root (the home), beside a canary tree
// that links in the folder point into, and with a canary as the game's Config folder; both must
// come through every case untouched.
struct Scene {
    // Must stay the first member: canary, base, folder and config are initialised from it in
    // declaration order. Destruction runs in reverse, so the root goes last, after the canaries
    // and any second temporary folder.
    TempDir root{"vireska-clear"};
    Canary canary{root / "canary"};
    fs::path base = root / "Saved Games" / "DCS.openbeta";
    // Just a path at this point. A case that wants something there has to create it in its arrange
    // step, which is how the missing-folder case needs no setup.
    fs::path folder = base / "Logs";
    Canary config{base / "Config"};
    std::optional<TempDir> elsewhere;  // a folder outside the home, for the cases that need one
    // Filled by make_link during arrange, so it has to be read after arrange and before the folder
    // is emptied; otherwise a scene that lacks its links would be judged as if it had them.
    std::string skip;                  // why this platform cannot build the case, if it cannot

    Scene() { fs::create_directories(base); }
};

// The three kinds differ on Windows, where a directory link needs its own flag and a junction its
// own call. On POSIX, file and junction take the same branch and become an ordinary symbolic link.
enum class LinkKind { file, directory, junction };

// Makes a link, or records why this platform cannot (Windows without the privilege for
// symbolic links, or Wine, whose symbolic links and junctions are stubs).
void make_link(Scene& scene, const fs::path& target, const fs::path& link, LinkKind kind) {
    // Lets a case place a link in a subfolder it has not made itself, such as
    // "sub/inner-junction". It also creates the emptied folder when the link is the first thing
    // put into it.
    fs::create_directories(link.parent_path());
#ifdef _WIN32
    bool made = false;
    if (kind == LinkKind::junction) {
        made = testing::make_junction(link, target) == 0;
    } else {
        const DWORD flags = (kind == LinkKind::directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
        // Success from the call is not enough: the link must also be found afterwards.
        // GetFileAttributesW reads the link itself and not its target, so a dangling link still
        // counts as made.
        made = ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) &&
               ::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Wine makes neither; windows_paths_test covers links under Wine with the host's own.
    if (!made && scene.skip.empty()) {
        // The first reason is kept and the arrange step carries on, so later links in the same
        // case may fail too without harm; the test skips once arrange returns.
        scene.skip = "cannot make Windows links on this system (Wine makes none)";
    }
#else
    (void)scene;
    // On this side a link that cannot be made throws from the filesystem library, so the case
    // fails with an exception and is not skipped.
    if (kind == LinkKind::directory) {
        fs::create_directory_symlink(target, link);
    } else {
        fs::create_symlink(target, link);
    }
#endif
}

// The starts and ends of a folder's lines as the player reads them, in one language.
struct FolderLines {
    const char* missing;   // then the path and `skipped`
    const char* skipped;   // the missing line's end
    const char* deleting;  // then the path and "...\n"
    const char* complete;  // then the path
    const char* error;     // then the path, ": " and the reason
};

constexpr FolderLines kGreek{shown::kFolderNotExistEl, shown::kSkippedEl, shown::kDeletingEl,
                             shown::kDeleteCompleteEl, shown::kDeleteErrorEl};
constexpr FolderLines kEnglish{shown::kFolderNotExistEn, shown::kSkippedEn, shown::kDeletingEn,
                               shown::kDeleteCompleteEn, shown::kDeleteErrorEn};

const FolderLines& lines_in(std::string_view lang) {
    return lang == LANG_EL ? kGreek : kEnglish;
}

std::string missing_line(std::string_view lang, const fs::path& folder) {
    return lines_in(lang).missing + folder.string() + lines_in(lang).skipped + "\n";
}
std::string deleting_line(std::string_view lang, const fs::path& folder) {
    return lines_in(lang).deleting + folder.string() + "...\n";
}
std::string complete_line(std::string_view lang, const fs::path& folder) {
    return lines_in(lang).complete + folder.string() + "\n";
}
// The start of the error line, up to its reason.
std::string error_start(std::string_view lang, const fs::path& folder) {
    return lines_in(lang).error + folder.string() + ": ";
}
std::string error_line(std::string_view lang, const fs::path& folder, int error,
                       const fs::path& failing) {
    return error_start(lang, folder) + std::generic_category().message(error) + " [" +
           failing.string() + "]\n";
}

std::string refusal_line(std::string_view lang, const fs::path& folder, detail::OutOfBounds why,
                         const fs::path& leads_to) {
    return error_start(lang, folder) +
           detail::out_of_bounds_failure(why, folder, fs::canonical(leads_to)).message() + "\n";
}

// Lists one level, dot files included. A set makes the comparison independent of the order in
// which the file system returns the names.
std::set<std::string> names_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// The table: what is in (or at) the folder, what the log must say, what must be left.

struct Case {
    const char* name;
    std::string_view lang;
    // Builds the scene and returns the folder path to empty.
    std::function<fs::path(Scene&)> arrange;
    ClearOutcome outcome;
    int error = 0;                         // for `failed`: the failure, met at the folder path
    std::set<std::string> remaining = {};  // for `emptied`: what stays directly in the folder
    std::function<void(Scene&, const fs::path&)> verify = [](Scene&, const fs::path&) {};
    // For a folder refused because of where it leads: why, and where it leads.
    std::optional<detail::OutOfBounds> refused = std::nullopt;
    std::function<fs::path(Scene&)> leads_to = nullptr;
#ifndef _WIN32
    // A change another program makes to the folder while it is being emptied.
    std::function<testing::Meanwhile(Scene&)> meanwhile = nullptr;
#endif
};

#ifndef _WIN32
// The folder or its subfolder "sub" changed by another program once the emptier has listed it.
// "sub" holds the folder "inner", and a file beside it unless `inner_alone` (threads share a
// folder's work only where there is more than one thing in it).
Case changed_while_emptied(const char* name, const char* directory,
                           void (*change)(Scene& s, const fs::path& directory),
                           bool inner_alone = false) {
    return {.name = name,
            .lang = LANG_EN,
            .arrange =
                [inner_alone](Scene& s) {
                    write_text(s.folder / "sub" / "inner" / "deep.txt", "deep");
                    if (!inner_alone) write_text(s.folder / "sub" / "file.txt", "file");
                    write_text(s.folder / "top.txt", "top");
                    return s.folder;
                },
            .outcome = ClearOutcome::emptied,
            .meanwhile =
                [directory, change](Scene& s) {
                    const fs::path at = s.folder / directory;
                    return testing::Meanwhile{at, [&s, at, change] { change(s, at); }};
                }};
}

void swap_inner_for_a_file(Scene&, const fs::path& sub) {
    fs::remove_all(sub / "inner");
    write_text(sub / "inner", "a file now");
}

void swap_inner_for_a_link_outside(Scene& s, const fs::path& sub) {
    fs::remove_all(sub / "inner");
    fs::create_directory_symlink(s.canary.path(), sub / "inner");
}
#endif

// A folder that leads where emptying must not go: refused whole, nothing deleted anywhere.
Case refused_link(
    const char* name, std::string_view lang, detail::OutOfBounds why,
    std::function<fs::path(Scene&)> target, std::function<fs::path(Scene&)> leads_to,
    std::function<void(Scene&)> prepare = [](Scene&) {}) {
    return {.name = name,
            .lang = lang,
            .arrange =
                [target, prepare](Scene& s) {
                    prepare(s);
                    write_text(s.base / "Missions" / "first.miz", "mission");
                    write_text(s.base / "temp" / "scratch.tmp", "scratch");
                    make_link(s, target(s), s.folder, LinkKind::directory);
                    return s.folder;
                },
            .outcome = ClearOutcome::failed,
            .verify =
                [](Scene& s, const fs::path&) {
                    EXPECT_EQ(testing::read_text(s.base / "Missions" / "first.miz"), "mission");
                    EXPECT_EQ(testing::read_text(s.base / "temp" / "scratch.tmp"), "scratch");
                    EXPECT_TRUE(fs::is_symlink(s.folder)) << "the link itself stays";
                },
            .refused = why,
            .leads_to = std::move(leads_to)};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {.name = "MissingFolder",
         .lang = LANG_EL,
         .arrange = [](Scene& s) { return s.folder; },
         .outcome = ClearOutcome::missing,
         .verify =
             [](Scene& s, const fs::path&) {
                 EXPECT_EQ(names_in(s.base), std::set<std::string>{"Config"})
                     << "nothing may be created";
             }},
        {.name = "DanglingLinkAsFolder",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 make_link(s, s.root / "nowhere", s.folder, LinkKind::directory);
                 return s.folder;
             },
         .outcome = ClearOutcome::missing,
         .verify =
             [](Scene& s, const fs::path&) {
                 EXPECT_TRUE(fs::is_symlink(s.folder));
                 EXPECT_FALSE(fs::exists(fs::symlink_status(s.root / "nowhere")));
             }},
        {.name = "EmptyFolder",
         .lang = LANG_EL,
         .arrange =
             [](Scene& s) {
                 fs::create_directory(s.folder);
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied},
        {.name = "FilesAndDotFiles",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 write_text(s.folder / "dcs.log", "log");
                 testing::write_file(s.folder / "big.trk", 3 << 20);
                 write_text(s.folder / ".hidden", "dot");
                 write_text(s.folder / ".cache" / ".inner", "dot in dot");
#ifndef _WIN32
                 write_text(s.folder / "line\nbreak", "odd name");
#endif
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied},
        {.name = "NestedSubfoldersWithLinksInside",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 write_text(s.folder / "a" / "b" / "c" / "d" / "e" / "deep.bin", "deep");
                 write_text(s.folder / "a" / "top.txt", "a");
                 fs::create_directories(s.folder / "a" / "empty" / "empty");
                 make_link(s, s.canary.path(), s.folder / "a" / "b" / "to-canary",
                           LinkKind::directory);
                 make_link(s, s.canary.path() / "keep.txt", s.folder / "a" / "b" / "c" / "f",
                           LinkKind::file);
                 write_text(s.folder / "z" / ".dot" / "y", "z");
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied},
        {.name = "LinkToFileOutside",
         .lang = LANG_EL,
         .arrange =
             [](Scene& s) {
                 fs::create_directory(s.folder);
                 make_link(s, s.canary.path() / "keep.txt", s.folder / "keep-link", LinkKind::file);
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied},
        {.name = "LinkToDirectoryOutside",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 fs::create_directory(s.folder);
                 make_link(s, s.canary.path(), s.folder / "canary-link", LinkKind::directory);
                 make_link(s, s.canary.path() / "sub", s.folder / "sub-link", LinkKind::directory);
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied},
        {.name = "DanglingLinkInside",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 fs::create_directory(s.folder);
                 make_link(s, s.root / "nowhere", s.folder / "dangling", LinkKind::file);
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied,
         .verify =
             [](Scene& s, const fs::path&) {
                 EXPECT_FALSE(fs::exists(fs::symlink_status(s.root / "nowhere")));
             }},
        {.name = "FolderIsLinkToDirectory",
         .lang = LANG_EL,
         .arrange =
             [](Scene& s) {
                 write_text(s.root / "real-logs" / "dcs.log", "log");
                 write_text(s.root / "real-logs" / "sub" / "old.log", "old");
                 make_link(s, s.root / "real-logs", s.folder, LinkKind::directory);
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied,
         .verify =
             [](Scene& s, const fs::path&) {
                 EXPECT_TRUE(fs::is_symlink(s.folder)) << "the link itself stays";
                 EXPECT_EQ(fs::read_symlink(s.folder), s.root / "real-logs");
                 EXPECT_TRUE(fs::is_empty(s.root / "real-logs"));
             }},
        {.name = "FolderIsRegularFile",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 write_text(s.folder, "not a folder");
                 return s.folder;
             },
         .outcome = ClearOutcome::failed,
         .error = ENOTDIR,
         .verify =
             [](Scene& s, const fs::path&) {
                 EXPECT_EQ(testing::read_text(s.folder), "not a folder");
             }},
        refused_link(
            "LinkToItsOwnBase", LANG_EN, detail::OutOfBounds::holds_base,
            [](Scene&) { return fs::path("."); }, [](Scene& s) { return s.base; }),
        refused_link(
            "LinkAboveItsBase", LANG_EL, detail::OutOfBounds::holds_base,
            [](Scene&) { return fs::path(".."); }, [](Scene& s) { return s.base.parent_path(); }),
        refused_link(
            "LinkToTheHome", LANG_EN, detail::OutOfBounds::holds_base,
            [](Scene& s) { return s.root.path(); }, [](Scene& s) { return s.root.path(); }),
        refused_link(
            "LinkToTheRoot", LANG_EN, detail::OutOfBounds::holds_base,
            [](Scene& s) { return s.root.path().root_path(); },
            [](Scene& s) { return s.root.path().root_path(); }),
        refused_link(
            "ChainOfLinksToItsBase", LANG_EL, detail::OutOfBounds::holds_base,
            [](Scene& s) {
                make_link(s, s.base, s.root / "second-hop", LinkKind::directory);
                make_link(s, s.root / "second-hop", s.root / "first-hop", LinkKind::directory);
                return s.root / "first-hop";
            },
            [](Scene& s) { return s.base; }),
        // "Saved Games" moved to another disk and linked back: the home then lies on the base
        // folder's path but not above the folder itself.
        refused_link(
            "SavedGamesIsALinkAndTheFolderLinksToTheHome", LANG_EN, detail::OutOfBounds::holds_base,
            [](Scene& s) { return s.root.path(); }, [](Scene& s) { return s.root.path(); },
            [](Scene& s) {
                s.elsewhere.emplace("vireska-other-disk");
                fs::rename(s.root / "Saved Games", *s.elsewhere / "Saved Games");
                make_link(s, *s.elsewhere / "Saved Games", s.root / "Saved Games",
                          LinkKind::directory);
            }),
        refused_link(
            "LinkToConfig", LANG_EN, detail::OutOfBounds::other_base_child,
            [](Scene&) { return fs::path("Config"); }, [](Scene& s) { return s.base / "Config"; }),
        refused_link(
            "LinkIntoConfig", LANG_EN, detail::OutOfBounds::other_base_child,
            [](Scene& s) { return s.base / "Config" / "sub"; },
            [](Scene& s) { return s.base / "Config" / "sub"; }),
        {.name = "LinkToAnotherOfTheFive",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 write_text(s.base / "temp" / "scratch.tmp", "scratch");
                 write_text(s.base / "temp" / "sub" / "more.tmp", "more");
                 make_link(s, "temp", s.folder, LinkKind::directory);
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied,
         .verify =
             [](Scene& s, const fs::path&) {
                 EXPECT_TRUE(fs::is_directory(fs::symlink_status(s.base / "temp")));
                 EXPECT_TRUE(fs::is_empty(s.base / "temp"));
             }},
        {.name = "LinkToAFolderOutsideTheHome",
         .lang = LANG_EL,
         .arrange =
             [](Scene& s) {
                 s.elsewhere.emplace("vireska-elsewhere");
                 write_text(*s.elsewhere / "cache" / "big.bin", "cache");
                 make_link(s, s.elsewhere->path(), s.folder, LinkKind::directory);
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied,
         .verify = [](Scene& s,
                      const fs::path&) { EXPECT_TRUE(fs::is_empty(s.elsewhere->path())); }},
#ifndef _WIN32
        // Something is there but cannot be reached: that is reported, not passed off as missing.
        {.name = "FolderIsLinkLoop",
         .lang = LANG_EL,
         .arrange =
             [](Scene& s) {
                 make_link(s, s.folder, s.folder, LinkKind::file);
                 return s.folder;
             },
         .outcome = ClearOutcome::failed,
         .error = ELOOP,
         .verify = [](Scene& s, const fs::path&) { EXPECT_TRUE(fs::is_symlink(s.folder)); }},
        {.name = "NamedPipes",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 write_text(s.folder / "sub" / "file", "f");
                 if (::mkfifo((s.folder / "pipe").c_str(), 0600) != 0 ||
                     ::mkfifo((s.folder / "sub" / "pipe").c_str(), 0600) != 0) {
                     ADD_FAILURE() << "mkfifo failed";
                 }
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied,
         .remaining = {"pipe"},
         .verify =
             [](Scene& s, const fs::path&) {
                 EXPECT_EQ(fs::symlink_status(s.folder / "pipe").type(), fs::file_type::fifo);
             }},
        // Another program at work in the folder: what the listing no longer shows, or shows as
        // something else, is removed as what it is now.
        changed_while_emptied(
            "SubfolderGainsAFileWhileEmptied", "sub",
            [](Scene&, const fs::path& sub) { write_text(sub / "late.txt", "late"); }),
        changed_while_emptied("SubfolderSwappedForAFile", ".",
                              [](Scene&, const fs::path& folder) {
                                  fs::remove_all(folder / "sub");
                                  write_text(folder / "sub", "a file now");
                              }),
        changed_while_emptied("SubfolderSwappedForALinkOutside", ".",
                              [](Scene& s, const fs::path& folder) {
                                  fs::remove_all(folder / "sub");
                                  fs::create_directory_symlink(s.canary.path(), folder / "sub");
                              }),
        changed_while_emptied("NestedSubfolderSwappedForAFile", "sub", swap_inner_for_a_file),
        changed_while_emptied("OnlySubfolderOfASubfolderSwappedForAFile", "sub",
                              swap_inner_for_a_file, true),
        changed_while_emptied("NestedSubfolderSwappedForALinkOutside", "sub",
                              swap_inner_for_a_link_outside),
#else
        {.name = "JunctionsToDirectoriesOutside",
         .lang = LANG_EN,
         .arrange =
             [](Scene& s) {
                 make_link(s, s.canary.path(), s.folder / "canary-junction", LinkKind::junction);
                 make_link(s, s.canary.path(), s.folder / "sub" / "inner-junction",
                           LinkKind::junction);
                 return s.folder;
             },
         .outcome = ClearOutcome::emptied},
#endif
    };
    return table;
}

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages; without
// it the parameter would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// How a subfolder's directories are shared out: as the window runs it, and on POSIX also among
// more threads than this machine may have cores, every directory's files by two, so that small
// trees take the shared paths too. Windows has one way.
struct Sharing {
    const char* name;
    ClearOptions options;
    bool no_entry_types = false;  // as a file system that lists every entry as DT_UNKNOWN
};

void PrintTo(const Sharing& sharing, std::ostream* out) {
    *out << sharing.name;
}

const std::vector<Sharing> kSharings = {
    {"AsTheWindowRuns", ClearOptions{}},
#ifndef _WIN32
    {"EveryDirectoryShared", ClearOptions{.threads = 4, .paired_from = 1}},
    {"NoEntryTypes", ClearOptions{.threads = 4, .paired_from = 1}, true},
#endif
};

class ClearFolderTable : public ::testing::TestWithParam<std::tuple<Case, Sharing>> {};

TEST_P(ClearFolderTable, LogsAndLeavesExactlyWhatIsExpected) {
    const auto& [c, sharing] = GetParam();
    Scene scene;
    const fs::path folder = c.arrange(scene);
    if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;

    RecordingLog log;
#ifndef _WIN32
    const testing::DirectoryAnswers answers(
        sharing.no_entry_types, c.meanwhile ? std::optional(c.meanwhile(scene)) : std::nullopt);
#endif
    const ClearOutcome outcome = clear_folder_contents(folder, log, c.lang, sharing.options);
#ifndef _WIN32
    if (c.meanwhile) {
        EXPECT_TRUE(answers.changed()) << "the walk never read the changed folder";
    }
#endif

    EXPECT_EQ(outcome, c.outcome);
    std::vector<std::string> expected;
    switch (c.outcome) {
        case ClearOutcome::missing:
            expected = {missing_line(c.lang, folder)};
            break;
        case ClearOutcome::emptied:
            expected = {deleting_line(c.lang, folder), complete_line(c.lang, folder)};
            EXPECT_TRUE(fs::is_directory(folder)) << "the folder itself stays";
            EXPECT_EQ(names_in(folder), c.remaining);
            break;
        case ClearOutcome::failed:
            expected = {deleting_line(c.lang, folder),
                        c.refused ? refusal_line(c.lang, folder, *c.refused, c.leads_to(scene))
                                  : error_line(c.lang, folder, c.error, folder)};
            break;
    }
    EXPECT_EQ(log.lines, expected);
    c.verify(scene, folder);
    EXPECT_TRUE(scene.canary.intact());
    EXPECT_TRUE(scene.config.intact());
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearFolderTable,
                         ::testing::Combine(::testing::ValuesIn(cases()),
                                            ::testing::ValuesIn(kSharings)),
                         [](const auto& info) {
                             // Joins both names, giving for example
                             // "MissingFolder_AsTheWindowRuns". The pair must be unique across the
                             // table.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The texts as a reader sees them, so a slip in composing the lines cannot hide behind the
// same slip in the expectations above.
TEST(ClearFolderLines, ReadAsWrittenInBothLanguages) {
    Scene scene;
    RecordingLog greek;
    clear_folder_contents(scene.folder, greek, LANG_EL);
    ASSERT_EQ(greek.lines.size(), 1u);
    EXPECT_EQ(greek.lines[0],
              "✅ Ο φάκελος δεν υπάρχει: " + scene.folder.string() + " (Παράλειψη)\n");

    // The same scene serves both halves: the first call met no folder, and from here on there is
    // an empty one, so two lines are expected.
    fs::create_directory(scene.folder);
    RecordingLog english;
    clear_folder_contents(scene.folder, english, LANG_EN);
    EXPECT_EQ(english.lines,
              (std::vector<std::string>{
                  "🗑️ Deleting folder contents: " + scene.folder.string() + "...\n",
                  "🎉 Content deletion complete for folder: " + scene.folder.string() + "\n"}));
}

TEST(ClearFolderLines, SayWhyAFolderThatLeadsToItsBaseIsRefused) {
    Scene scene;
    make_link(scene, ".", scene.folder, LinkKind::directory);
    if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
    RecordingLog log;
    EXPECT_EQ(clear_folder_contents(scene.folder, log, LANG_EN), ClearOutcome::failed);
    // The message names the resolved directory, while the folder is shown as it was passed in. The
    // two can differ in more than the last part when the temporary root is reached through a link.
    const std::string base = fs::canonical(scene.base).string();
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "🗑️ Deleting folder contents: " + scene.folder.string() + "...\n",
                             "❌ Error deleting content for folder: " + scene.folder.string() +
                                 ": the folder leads to " + base +
                                 ", which holds the base folder; nothing deleted [" +
                                 scene.folder.string() + "]\n"}));
    EXPECT_TRUE(scene.config.intact());
}

// A home folder whose name holds a line break or a tab still gives one line per write.
TEST(ClearFolderLines, ControlCharactersInTheFolderPathAreEscaped) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names cannot hold control characters";
#else
    TempDir root;
    const fs::path folder = root / "odd\nhome\t" / "Saved Games" / "DCS" / "Logs";
    // A line break is byte 0x0A and a tab 0x09, so they appear as the visible text \x0A and \x09.
    // The doubled backslashes put a literal backslash into the expected path.
    const std::string shown =
        (root / "odd\\x0Ahome\\x09" / "Saved Games" / "DCS" / "Logs").string();
    RecordingLog missing;
    clear_folder_contents(folder, missing, LANG_EN);
    fs::create_directories(folder);
    testing::write_file(folder / "dcs.log", 10);
    RecordingLog emptied;
    clear_folder_contents(folder, emptied, LANG_EN);

    EXPECT_EQ(missing.lines,
              (std::vector<std::string>{"✅ Folder does not exist: " + shown + " (Skipped)\n"}));
    EXPECT_EQ(emptied.lines, (std::vector<std::string>{
                                 "🗑️ Deleting folder contents: " + shown + "...\n",
                                 "🎉 Content deletion complete for folder: " + shown + "\n"}));
    // Escaping may touch the shown text alone. If the escaped path were used for the deletion too,
    // it would name a different directory and the file would still be here.
    EXPECT_TRUE(fs::is_empty(folder));
#endif
}

TEST(FsFailureMessage, IsTheSystemDescriptionAndThePathOnOneLine) {
    const FsFailure failure{std::make_error_code(std::errc::permission_denied),
                            fs::path("/tmp/x/Logs/sub/lo\ncked/file")};
    EXPECT_EQ(failure.message(), "Permission denied [/tmp/x/Logs/sub/lo\\x0Acked/file]");
}

// What the emptier reports, as values: the folder, and what stopped it, a refusal told apart
// from a failure of the system.
class RecordingSink final : public ClearSink {
  public:
    void report(const ClearEvent& event) override { events.push_back(event); }
    std::vector<ClearEvent> events;
};

TEST(ClearEvents, NameTheFolderAndWhatStoppedIt) {
    using Kind = ClearEvent::Kind;
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> make;
        std::vector<Kind> kinds;
    };
    const Case cases[] = {
        {"Missing", [](const fs::path&) {}, {Kind::missing}},
        {"Emptied",
         [](const fs::path& f) { write_text(f / "dcs.log", "log"); },
         {Kind::started, Kind::done}},
        {"AFileWhereTheFolderShouldBe",
         [](const fs::path& f) { write_text(f, "not a folder"); },
         {Kind::started, Kind::failed}},
#ifndef _WIN32
        {"LeadsToTheGameFolder",
         [](const fs::path& f) { fs::create_directory_symlink(".", f); },
         {Kind::started, Kind::refused}},
#endif
    };
    for (const Case& c : cases) {
        Scene scene;
        c.make(scene.folder);
        RecordingSink sink;
        clear_folder(scene.folder, sink);
        std::vector<Kind> kinds;
        for (const ClearEvent& event : sink.events) {
            kinds.push_back(event.kind);
            EXPECT_EQ(event.folder, scene.folder) << c.name;
            const bool stopped = event.kind == Kind::failed || event.kind == Kind::refused;
            ASSERT_EQ(event.failure.has_value(), stopped) << c.name;
            if (event.kind == Kind::failed) {
                EXPECT_TRUE(event.failure->error) << c.name;
            }
            if (event.kind == Kind::refused) {
                EXPECT_FALSE(event.failure->reason.empty()) << c.name;
            }
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_TRUE(scene.config.intact()) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// A window that goes away: whichever line meets it, the call ends there and the report reaches
// the caller.

struct GoneCase {
    const char* name;
    // Index, counted from zero, of the line at which the log reports the window gone. That line is
    // still recorded, hence the expected count of gone_at + 1.
    std::size_t gone_at;
    // Takes precedence over `create_folder`. With both false there is nothing at the path, and the
    // one line written is the missing line.
    bool make_folder_a_file;
    bool create_folder;
    // Looked at only when `create_folder` is set; the other cases have no such files.
    bool files_left;  // whether the folder's files are still there afterwards
};

void PrintTo(const GoneCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(WindowGoneTest, EndsTheCallAtThatLine) {
    const GoneCase& c = GetParam();
    Scene scene;
    if (c.make_folder_a_file) {
        write_text(scene.folder, "not a folder");
    } else if (c.create_folder) {
        write_text(scene.folder / "dcs.log", "log");
        write_text(scene.folder / "sub" / "old.log", "old");
    }

    RecordingLog log(c.gone_at);
    // The exception has to come out of the call itself. If it were caught inside and turned into
    // an error line or an outcome, this would fail.
    EXPECT_THROW(clear_folder_contents(scene.folder, log, LANG_EN), WindowGone);
    EXPECT_EQ(log.lines.size(), c.gone_at + 1) << "nothing is written after the report";
    if (c.create_folder) {
        EXPECT_EQ(fs::exists(scene.folder / "dcs.log"), c.files_left);
        EXPECT_EQ(fs::exists(scene.folder / "sub"), c.files_left);
    }
    if (c.make_folder_a_file) {
        EXPECT_EQ(testing::read_text(scene.folder), "not a folder");
    }
    EXPECT_TRUE(scene.canary.intact());
}

INSTANTIATE_TEST_SUITE_P(Lines, WindowGoneTest,
                         ::testing::Values(GoneCase{"AtMissingLine", 0, false, false, false},
                                           GoneCase{"AtDeletingLine", 0, false, true, true},
                                           GoneCase{"AtCompletionLine", 1, false, true, false},
                                           GoneCase{"AtErrorLine", 1, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// ---------------------------------------------------------------------------------------------
// The first failure stops the folder: what was handled before stays removed, what comes after
// stays in place, and the error line names the entry.

TEST(ClearFolderFailure, StopsAtALockedDirectoryAndReportsIt) {
    // The superuser is not held back by permission bits, so the expected EACCES would not occur.
    if (testing::running_as_superuser()) {
        GTEST_SKIP() << "the superuser may delete inside a directory without write permission";
    }
    Scene scene;
    for (const char* name : {"a.log", "b.log", "c.log"}) write_text(scene.folder / name, name);
    for (const char* name : {"d", "e"}) write_text(scene.folder / name / "x.log", name);
    const fs::path locked = scene.folder / "sub" / "locked";
    write_text(locked / "file", "stays");
    // Read and execute still allow listing and entering the directory, but removing an entry needs
    // write permission on it. The failure is therefore met at the file inside, not at "locked".
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

    // Entries are handled in the order the file system lists them.
    std::vector<std::string> order;
    // Taken before the emptying, because afterwards the removed names could no longer be placed
    // before or after "sub".
    for (const auto& entry : fs::directory_iterator(scene.folder)) {
        order.push_back(entry.path().filename().string());
    }

    RecordingLog log;
    const ClearOutcome outcome = clear_folder_contents(scene.folder, log, LANG_EN);
    // Comes before the checks so that they can look inside the locked directory and the temporary
    // tree can be removed however they turn out.
    testing::restore_permissions(scene.folder);

    EXPECT_EQ(outcome, ClearOutcome::failed);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             deleting_line(LANG_EN, scene.folder),
                             error_line(LANG_EN, scene.folder, EACCES, locked / "file")}));
    bool after = false;
    // If the listing were a.log, d, sub, b.log, then a.log and d must be gone and b.log must still
    // exist. "sub" itself is the turning point and must still hold the locked file.
    for (const std::string& name : order) {
        if (name == "sub") {
            after = true;
            EXPECT_TRUE(fs::exists(locked / "file"));
            continue;
        }
        EXPECT_EQ(fs::exists(scene.folder / name), after) << name;
    }
    EXPECT_TRUE(scene.canary.intact());
}

// Inside a big subfolder, helpers unlink beside the calling thread. A directory deep down that
// cannot be emptied stops them all: one error line naming a file that really could not be
// removed, what the folder lists after that subfolder stays, and no helper is left running.
class LockedDirectoryDeepInABigTree : public ::testing::TestWithParam<Sharing> {};

TEST_P(LockedDirectoryDeepInABigTree, StopsEveryThreadWithOneErrorLine) {
    if (testing::running_as_superuser()) {
        GTEST_SKIP() << "the superuser may delete inside a directory without write permission";
    }
    constexpr int kFilesPerDirectory = 200;
    const auto fill = [](const fs::path& directory) {
        for (int i = 0; i < kFilesPerDirectory; ++i) {
            write_text(directory / ("shader-" + std::to_string(i)), "x");
        }
    };
    Scene scene;
    for (const char* name : {"a", "b", "c", "d", "e"}) fill(scene.folder / name);
    const fs::path inner = scene.folder / "sub" / "one" / "two";
    for (const fs::path& directory : {scene.folder / "sub", inner.parent_path(), inner}) {
        fill(directory);
    }
    const fs::path locked = inner / "locked";
    fill(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<std::string> order;
    for (const auto& entry : fs::directory_iterator(scene.folder)) {
        order.push_back(entry.path().filename().string());
    }
    const std::optional<std::size_t> threads_before = testing::threads_of_this_process();

    RecordingLog log;
    const testing::DirectoryAnswers answers(GetParam().no_entry_types);
    const ClearOutcome outcome =
        clear_folder_contents(scene.folder, log, LANG_EN, GetParam().options);
    EXPECT_EQ(testing::threads_once_joined_ones_are_gone(threads_before), threads_before)
        << "a helper is still running";
    testing::restore_permissions(scene.folder);

    EXPECT_EQ(outcome, ClearOutcome::failed);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], deleting_line(LANG_EN, scene.folder));
    const std::string start = error_start(LANG_EN, scene.folder) +
                              std::generic_category().message(EACCES) + " [" + locked.string() +
                              "/";
    const std::string& line = log.lines[1];
    ASSERT_TRUE(line.starts_with(start) && line.ends_with("]\n")) << line;
    const std::string named = line.substr(start.size(), line.size() - start.size() - 2);
    EXPECT_TRUE(named.starts_with("shader-") && fs::exists(locked / named)) << named;
    EXPECT_EQ(names_in(locked).size(), static_cast<std::size_t>(kFilesPerDirectory));
    bool after = false;
    for (const std::string& name : order) {
        if (name == "sub") {
            after = true;
            continue;
        }
        EXPECT_EQ(fs::exists(scene.folder / name), after) << name;
        if (after) {
            EXPECT_EQ(names_in(scene.folder / name).size(),
                      static_cast<std::size_t>(kFilesPerDirectory))
                << name;
        }
    }
    EXPECT_TRUE(scene.canary.intact());
}

INSTANTIATE_TEST_SUITE_P(ClearFolderFailure, LockedDirectoryDeepInABigTree,
                         ::testing::ValuesIn(kSharings),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder whose existence cannot even be asked about is not "missing": it is reported.
// Two threads share a subfolder's two folders, and the listing of one fails (a disk error)
// while the other thread is about to remove its files: that thread stops at its next name, so
// nothing more is deleted once the folder has failed, and the one failure is the folder's line.
TEST(ClearFolderFailure, AFailureInOneFolderStopsTheThreadInAnother) {
    Scene scene;
    const fs::path going_on = scene.folder / "sub" / "going-on";
    const fs::path failing = scene.folder / "sub" / "failing";
    for (int i = 0; i < 50; ++i) write_text(going_on / ("shader-" + std::to_string(i)), "x");
    write_text(failing / "shader", "x");

    RecordingLog log;
    ClearOutcome outcome;
    {
        const testing::DirectoryAnswers* gate = nullptr;
        testing::DirectoryAnswers answers(
            false, testing::Meanwhile{
                       going_on, [&gate] {
                           EXPECT_TRUE(gate->wait_for_failed_listing(std::chrono::seconds(20)));
                           // For the failing thread to record its failure.
                           std::this_thread::sleep_for(std::chrono::milliseconds(200));
                       }});
        gate = &answers;
        answers.fail_to_list(failing, /*after_watched=*/true);
        outcome = clear_folder_contents(scene.folder, log, LANG_EN, ClearOptions{.threads = 2});
        EXPECT_TRUE(answers.changed()) << "the other folder was never listed";
    }

    EXPECT_EQ(outcome, ClearOutcome::failed);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{deleting_line(LANG_EN, scene.folder),
                                        error_line(LANG_EN, scene.folder, EIO, failing)}));
    EXPECT_EQ(std::distance(fs::directory_iterator(going_on), fs::directory_iterator()), 50)
        << "files were removed after the folder had failed";
}

// A folder whose existence cannot even be asked about is not "missing": it is reported.
TEST(ClearFolderFailure, ReportsAFolderThatCannotBeReached) {
    if (testing::running_as_superuser()) {
        GTEST_SKIP() << "the superuser may search a directory without search permission";
    }
    Scene scene;
    write_text(scene.folder / "dcs.log", "stays");
    // Without execute permission on the base, names inside it cannot be looked up. The system
    // answers EACCES and not "not found", so the folder must not be reported as missing.
    fs::permissions(scene.base, fs::perms::owner_read);

    RecordingLog log;
    const ClearOutcome outcome = clear_folder_contents(scene.folder, log, LANG_EL);
    // Restored at once, because reading the log file below and removing the temporary tree both
    // need to pass through the base.
    fs::permissions(scene.base, fs::perms::owner_all);

    EXPECT_EQ(outcome, ClearOutcome::failed);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{deleting_line(LANG_EL, scene.folder),
                                        error_line(LANG_EL, scene.folder, EACCES, scene.folder)}));
    EXPECT_EQ(testing::read_text(scene.folder / "dcs.log"), "stays");
}

// ---------------------------------------------------------------------------------------------
// Deep trees: far past PATH_MAX and far more levels than descriptors.

// Builds `levels` nested directories with long names and a file every hundred levels, moving
// down by descriptor since the paths soon become too long to name.
void make_deep_tree(const fs::path& folder, int levels) {
    fs::create_directories(folder);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Runs levels + 1 times: the last pass creates no directory and just puts a file into the
    // deepest one. With 2000 levels, files land at 0, 100 and so on up to 2000, 21 in total.
    for (int level = 0; level <= levels; ++level) {
        if (level % 100 == 0 || level == levels) {
            const int file = ::openat(fd, "cache.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(file, 0);
            ::close(file);
        }
        if (level == levels) break;
        // Each name is 13 characters plus the number. With the slashes, 2000 levels add up to
        // 34890 characters of path, well past the 4096 that Linux accepts in one call.
        const std::string name = "shader-level-" + std::to_string(level);
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << level;
        // The child is opened before the parent is closed, since it is reached through the
        // parent's descriptor. No more than two directories are open at a time, whatever the
        // depth.
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0) << level;
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}

using testing::DescriptorLimit;

class DeepTree : public ::testing::TestWithParam<int> {};

// Descriptor-relative removal has no path length to run out of, nor descriptors.
TEST_P(DeepTree, IsEmptiedWhateverItsDepth) {
    const int levels = GetParam();
    Scene scene;
    make_deep_tree(scene.folder, levels);
    write_text(scene.folder / "top.log", "top");

    RecordingLog log;
    ClearOutcome outcome;
    {
        // Held in its own block so that the lowered limit covers just the emptying, not the
        // building or the checks. Even the smaller tree, at 2000 levels, is deeper than 1024, so
        // keeping one descriptor open per level would run out.
        const DescriptorLimit limit(1024);
        outcome = clear_folder_contents(scene.folder, log, LANG_EN);
    }

    EXPECT_EQ(outcome, ClearOutcome::emptied);
    EXPECT_EQ(log.lines, (std::vector<std::string>{deleting_line(LANG_EN, scene.folder),
                                                   complete_line(LANG_EN, scene.folder)}));
    EXPECT_TRUE(fs::is_empty(scene.folder));
    EXPECT_TRUE(scene.canary.intact());
}

INSTANTIATE_TEST_SUITE_P(Levels, DeepTree, ::testing::Values(2000, 20000),
                         [](const auto& info) { return std::to_string(info.param) + "Levels"; });

// Another program moves part of the tree elsewhere while it is emptied, deeper than the folders
// the emptier keeps open. On its way back up through "..", the emptier then reaches a folder
// other than the one it left, and stops there: going on would empty that folder's listing in
// whatever folder it now stands in, the home here.
class MovedWhileEmptied : public ::testing::TestWithParam<Sharing> {};

TEST_P(MovedWhileEmptied, StopsWhereItFindsItselfElsewhere) {
    const Sharing& sharing = GetParam();
    Scene scene;
    constexpr int kLevels = 150;
    fs::path deepest = scene.folder / "chain";
    for (int level = 1; level < kLevels; ++level) deepest /= "d";
    write_text(deepest / "last.txt", "last");
    const fs::path moved = scene.folder / "chain" / "d" / "d";
    const fs::path away = scene.root / "moved-away";
    write_text(away / "keep.txt", "keep");

    RecordingLog log;
    ClearOutcome outcome;
    {
        const testing::DirectoryAnswers answers(
            sharing.no_entry_types,
            testing::Meanwhile{deepest, [&] { fs::rename(moved, away / "d"); }});
        outcome = clear_folder_contents(scene.folder, log, LANG_EN, sharing.options);
        ASSERT_TRUE(answers.changed()) << "the walk never reached the deepest folder";
    }

    EXPECT_EQ(outcome, ClearOutcome::failed);
    const FsFailure moved_away{make_error_code(detail::WalkError::moved),
                               scene.folder / "chain" / "d"};
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             deleting_line(LANG_EN, scene.folder),
                             error_start(LANG_EN, scene.folder) + moved_away.message() + "\n"}));
    EXPECT_EQ(testing::read_text(away / "keep.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(scene.folder / "chain" / "d"));
    EXPECT_TRUE(scene.canary.intact());
    EXPECT_TRUE(scene.config.intact());
}

INSTANTIATE_TEST_SUITE_P(ClearFolderRace, MovedWhileEmptied, ::testing::ValuesIn(kSharings),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

#ifdef _WIN32
// Another program replaces a file of the folder by a new one of the same name once the emptier
// has listed it. The emptier deletes only through a handle it has checked leads to the entry
// it listed, so the new file stays and the folder's line says it changed under the emptier.
TEST(ClearFolderFailure, AFileReplacedAfterTheListingStays) {
    if (!testing::file_ids_tell_entries_apart()) {
        GTEST_SKIP() << "this file system gives no file IDs to tell a new file by";
    }
    Scene scene;
    write_text(scene.folder / "dcs.log", "listed");
    RecordingLog log;
    {
        const testing::WindowsListingAnswers answers(scene.folder, [&scene] {
            write_text(scene.folder / "dcs.log.new", "written after the listing");
            fs::rename(scene.folder / "dcs.log.new", scene.folder / "dcs.log");
        });
        EXPECT_EQ(clear_folder_contents(scene.folder, log, LANG_EN), ClearOutcome::failed);
        ASSERT_TRUE(answers.changed()) << "the emptier never listed the folder";
    }
    EXPECT_EQ(testing::read_text(scene.folder / "dcs.log"), "written after the listing");
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], deleting_line(LANG_EN, scene.folder));
    EXPECT_TRUE(log.lines[1].starts_with(error_start(LANG_EN, scene.folder))) << log.lines[1];
}
#endif

}  // namespace
}  // namespace vireska

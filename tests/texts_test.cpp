/*
 * Checks the Greek and English text tables: that they hold the same keys with no empty text, that
 * selected texts match exactly, and that unknown languages and keys throw. The window looks its
 * captions up by these keys.
 */
#include "texts/texts.h"

#include <gtest/gtest.h>

namespace vireska {
namespace {

TEST(Texts, BothLanguagesHaveTheSameKeys) {
    // A third language fails here until the comparison below covers it too.
    ASSERT_EQ(TEXTS.size(), 2u);
    const TextTable& greek = text_table("el");
    const TextTable& english = text_table("en");
    // The loop walks both tables in step and tests only the Greek end, so unequal sizes must stop
    // the test before the English iterator runs past its own.
    ASSERT_EQ(greek.size(), english.size());
    for (auto g = greek.begin(), e = english.begin(); g != greek.end(); ++g, ++e) {
        EXPECT_EQ(g->first, e->first);
        EXPECT_FALSE(g->second.empty()) << g->first;
        EXPECT_FALSE(e->second.empty()) << e->first;
    }
}

// The texts most likely to be mistyped, written as code points so the test does not depend on
// how an editor shows emoji, selectors or the Greek question mark.
TEST(Texts, ExactBytesOfTrickyTexts) {
    EXPECT_EQ(text("el", "title"), "Vireska \u2708\uFE0F");
    // The title is the same in both languages.
    EXPECT_EQ(text("en", "title"), text("el", "title"));
    EXPECT_EQ(text("en", "deleting"), "\U0001F5D1\uFE0F Deleting folder contents: ");
    EXPECT_EQ(text("en", "clean_button"), "Clean \U0001F680");
    EXPECT_EQ(text("el", "cancel_button"),
              "\u039A\u03BB\u03B5\u03AF\u03C3\u03B9\u03BC\u03BF \U0001F6AA");
    EXPECT_EQ(text("en", "folder_not_exist"), "\u2705 Folder does not exist: ");
    EXPECT_EQ(text("en", "delete_complete"), "\U0001F389 Content deletion complete for folder: ");
    EXPECT_EQ(text("en", "delete_error"), "\u274C Error deleting content for folder: ");
    // back() gives the last UTF-8 byte. The Greek question mark U+037E is encoded as CD BE, so it
    // would give BE and fail.
    EXPECT_EQ(text("el", "confirm_msg_suffix").back(), ';');  // U+003B, not U+037E
    EXPECT_EQ(text("el", "exit_confirm_msg").back(), ';');
    EXPECT_EQ(text("en", "cleanup_summary_prefix"), "\n--- Cleanup complete. ");
    EXPECT_EQ(text("en", "cleanup_summary_suffix"), " folders processed. ---\n");
    EXPECT_EQ(text("en", "calc_start"), "--- Starting Folder Size Calculation ---\n");
    EXPECT_EQ(text("el", "log_skip_msg"),
              " (\u03A0\u03B1\u03C1\u03AC\u03BB\u03B5\u03B9\u03C8\u03B7)");
    EXPECT_EQ(text("en", "clean_in_progress"), "Cleaning in progress...");
    EXPECT_EQ(text("el", "lang_en"), "English");
    EXPECT_EQ(text("el", "total_size_prefix"),
              "\u03A3\u03C5\u03BD\u03BF\u03BB\u03B9\u03BA\u03CC "
              "\u039C\u03AD\u03B3\u03B5\u03B8\u03BF\u03C2 "
              "\u03C0\u03C1\u03BF\u03C2 \u039A\u03B1\u03B8\u03B1\u03C1\u03B9\u03C3\u03BC\u03CC: ");
}

TEST(Texts, UnknownLookupsAreProgrammingErrors) {
    // Neither lookup falls back to another language or an empty text.
    EXPECT_THROW(text_table("de"), std::out_of_range);
    EXPECT_THROW(text("en", "no_such_key"), std::out_of_range);
}

}  // namespace
}  // namespace vireska

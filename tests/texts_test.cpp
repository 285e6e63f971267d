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

TEST(Texts, UnknownLookupsAreProgrammingErrors) {
    // Neither lookup falls back to another language or an empty text.
    EXPECT_THROW(text_table("de"), std::out_of_range);
    EXPECT_THROW(text("en", "no_such_key"), std::out_of_range);
}

}  // namespace
}  // namespace vireska

#include "folders/format_size.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>

namespace vireska {
namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = KiB * KiB;
constexpr std::uint64_t GiB = MiB * KiB;
constexpr std::uint64_t TiB = GiB * KiB;

struct SizeCase {
    std::uint64_t bytes;
    const char* text;
};

class FormatSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatSizeTest, WritesOneDecimalInTheRightUnit) {
    EXPECT_EQ(format_size(GetParam().bytes), GetParam().text);
}

// The unit goes by the bytes, not by the rounded number: MiB - 1 is 1023.999 KB, which rounds to
// 1024.0 but stays in KB. UINT64_MAX is just under 2^64, and 2^64 / 2^40 = 16777216.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatSizeTest,
    ::testing::Values(SizeCase{0, "0 Bytes"}, SizeCase{1, "1.0 Bytes"},
                      SizeCase{512, "512.0 Bytes"}, SizeCase{1023, "1023.0 Bytes"},
                      SizeCase{KiB, "1.0 KB"}, SizeCase{KiB + KiB / 2, "1.5 KB"},
                      SizeCase{MiB - 1, "1024.0 KB"}, SizeCase{MiB, "1.0 MB"},
                      // 1.25 is exact in binary: the tie goes to the even digit.
                      SizeCase{MiB + MiB / 4, "1.2 MB"}, SizeCase{MiB + 3 * MiB / 4, "1.8 MB"},
                      SizeCase{GiB, "1.0 GB"}, SizeCase{GiB + GiB / 2, "1.5 GB"},
                      SizeCase{TiB, "1.0 TB"}, SizeCase{1024 * TiB, "1024.0 TB"},
                      SizeCase{2048 * TiB, "2048.0 TB"}, SizeCase{UINT64_MAX, "16777216.0 TB"}));

TEST(FormatSize, IgnoresACommaLocale) {
    const char* applied = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (applied == nullptr) applied = std::setlocale(LC_ALL, "el_GR.UTF-8");
#ifdef _WIN32
    if (applied == nullptr) applied = std::setlocale(LC_ALL, "German_Germany.1252");
#endif
#ifdef __linux__
    // The test command makes this locale itself (LOCPATH), so here it must not be missing.
    ASSERT_NE(applied, nullptr) << "the tests' own de_DE.UTF-8 locale could not be applied";
#else
    if (applied == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
#endif
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    const std::string text = format_size(KiB + KiB / 2);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "1.5 KB");
}

}  // namespace
}  // namespace vireska

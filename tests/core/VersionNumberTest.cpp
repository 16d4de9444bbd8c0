/*
 * Sets out how version texts are read and compared. A text with exactly three parts between dots
 * gives the first run of digits of each part, any other number of parts gives 0.0.0, and a part
 * without digits is an error. The strict form throws on it, while the other form returns false and
 * leaves a zero version.
 */
#include <gtest/gtest.h>

#include "core/VersionNumber.h"

#include <ostream>
#include <stdexcept>

namespace
{
struct VersionCase
{
    const char* text;
    int major, minor, patch;

    // GoogleTest finds this by argument lookup and names a failing case by its text instead of its
    // bytes.
    friend void PrintTo (const VersionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ParseVersion : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P (ParseVersion, ReadsTheFirstDigitRunOfEachPart)
{
    const auto& c = GetParam();
    const auto v = krm::parseVersion (c.text);
    EXPECT_EQ (v.major, c.major) << c.text;
    EXPECT_EQ (v.minor, c.minor) << c.text;
    EXPECT_EQ (v.patch, c.patch) << c.text;
}

// A minus directly before the digits counts, so "x-2" reads as -2, and reading stops after the
// first run: "3beta4" is 3. The last four texts do not have three parts and give zeros without
// throwing.
INSTANTIATE_TEST_SUITE_P (Texts, ParseVersion,
                          ::testing::Values (VersionCase{"1.0.0", 1, 0, 0}, VersionCase{"2.13.7", 2, 13, 7},
                                             VersionCase{"v1.2.3", 1, 2, 3}, VersionCase{"1.2.3beta4", 1, 2, 3},
                                             VersionCase{"-1.x-2.3", -1, -2, 3}, VersionCase{"", 0, 0, 0},
                                             VersionCase{"1.2", 0, 0, 0}, VersionCase{"1.2.3.4", 0, 0, 0},
                                             VersionCase{"12", 0, 0, 0}));

TEST (ParseVersionErrors, PartWithoutDigitsThrowsAndTheSafeFormReportsIt)
{
    EXPECT_THROW (krm::parseVersion ("1..3"), std::invalid_argument);
    EXPECT_THROW (krm::parseVersion ("a.b.c"), std::invalid_argument);

    // Starts from 9.9.9, so that the zeros after the failure show that the output was reset.
    krm::VersionNumber v{9, 9, 9};
    EXPECT_FALSE (krm::tryParseVersion ("1.x.3", v));
    EXPECT_EQ (v, (krm::VersionNumber{}));
    // Too large for a 32-bit int, which is reported by the return value like a missing number.
    EXPECT_FALSE (krm::tryParseVersion ("1.99999999999.3", v));
    EXPECT_TRUE (krm::tryParseVersion ("1.2.3", v));
    EXPECT_EQ (v, (krm::VersionNumber{1, 2, 3}));
}

TEST (VersionNumberOrder, ComparesMajorThenMinorThenPatch)
{
    using V = krm::VersionNumber;
    // The higher part decides alone: 9.9 behind a 1 does not outweigh a 2.
    EXPECT_LT ((V{1, 9, 9}), (V{2, 0, 0}));
    EXPECT_LT ((V{1, 2, 9}), (V{1, 3, 0}));
    EXPECT_LT ((V{1, 2, 3}), (V{1, 2, 4}));
    EXPECT_GE ((V{1, 2, 3}), (V{1, 2, 3}));
}
} // namespace

/*
 * Checks FormatSystemError against a table of codes: a code the C library knows gives its strerror
 * text, and any other gives a fixed sentence naming only the code's low sixteen bits, with EINVAL
 * as the lookup's own failure.
 */
#include "platform/FormatSystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

namespace {

struct ErrorRow {
    const char* Name;
    int Code;
    std::string Text;
};

void PrintTo(const ErrorRow& row, std::ostream* os) {
    *os << row.Name;
}

class FormatSystemErrorText : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(FormatSystemErrorText, IsTheSystemsTextOrSaysThereIsNone) {
    EXPECT_EQ(FormatSystemError(GetParam().Code), GetParam().Text);
}

// The lookup that finds no text fails as strerror_r does, with EINVAL.
const std::string kNone = "No translation found for error code ";
const std::string kLookup = ", Formatmessage: " + std::to_string(EINVAL);

// 70000 is 65536 + 4464, so its low sixteen bits read 4464; -1 has all sixteen bits set and reads
// 65535.
INSTANTIATE_TEST_SUITE_P(Rows, FormatSystemErrorText,
                         ::testing::Values(ErrorRow{"KnownCode", EIO, std::strerror(EIO)},
                                           ErrorRow{"UnknownCode", 4000, kNone + "4000" + kLookup},
                                           ErrorRow{"OnlyTheLowSixteenBitsAreNamed", 70000,
                                                    kNone + "4464" + kLookup},
                                           ErrorRow{"NegativeCode", -1, kNone + "65535" + kLookup}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

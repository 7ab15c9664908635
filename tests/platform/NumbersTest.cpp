/*
 * Tests the number readers row by row. ReadInteger and ReadDecimal take the number at the start of
 * a text, stop at the first character that cannot continue it, and give zero when there is none.
 * ParseWholeInteger and ParseWholeDecimal accept a text only when one number, with blanks or tabs
 * around it, fills it. Each row runs as its own value-parameterized test named after the row. The
 * last tests install a decimal-comma locale, first for C++ only and then for the C library, and
 * require the readers and LedMillivolts to keep reading '.' as the point.
 */
#include "platform/Numbers.h"
#include "protocol/Readings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

namespace {

// ReadInteger and ParseWholeInteger clamp to these ends rather than wrap, so "2147483648", one
// past kMax, reads as kMax.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Name becomes the test name, so it must be unique and made only of letters, digits and
// underscores, as GoogleTest requires of parameter names.
struct IntegerRow {
    const char* Name;
    const char* Text;
    std::int32_t Value;
};

// Leading blanks, tabs and newlines are skipped, then one optional sign. A non-digit after the
// sign ends the number, so "- 5" is 0. The digits stop at the first other character, so "950.5"
// gives 950 with no rounding.
const IntegerRow kIntegerRows[] = {
    {"DigitsUpToAUnit", "1800mA", 1800},
    {"EmptyTextIsZero", "", 0},
    {"NoDigitsIsZero", "abc", 0},
    {"LeadingWhiteSpaceAndSign", " \t\n-42x", -42},
    {"PlusSign", "+7", 7},
    {"LeadingZeros", "00205", 205},
    {"SignAloneIsZero", "-", 0},
    {"BlankAfterSignEndsTheNumber", "- 5", 0},
    {"FractionCut", "950.5", 950},
    {"LargestValue", "2147483647", kMax},
    {"BeyondLargestClamped", "2147483648", kMax},
    {"SmallestValue", "-2147483648", kMin},
    {"BelowSmallestClamped", "-99999999999", kMin},
    {"ManyDigitsClamped", "999999999999999999999999999999", kMax},
};

class ReadIntegerRows : public testing::TestWithParam<IntegerRow> {};

TEST_P(ReadIntegerRows, ReadsLikeADecimalConversion) {
    EXPECT_EQ(ReadInteger(GetParam().Text), GetParam().Value);
}

// The row name replaces the index suffix, so a failure shows as .../FractionCut rather than .../8.
INSTANTIATE_TEST_SUITE_P(Rows, ReadIntegerRows, testing::ValuesIn(kIntegerRows),
                         [](const testing::TestParamInfo<IntegerRow>& info) {
                             return std::string(info.param.Name);
                         });

struct DecimalRow {
    const char* Name;
    const char* Text;
    double Value;
};

// The point is always '.', and neither a comma nor an exponent continues a number, so "1,5" and
// "1e3" both read as 1. Values are compared exactly with the literal's double, so the reader must
// round correctly.
const DecimalRow kDecimalRows[] = {
    {"FractionAfterPoint", "950.5", 950.5},
    {"IntegerOnly", "1000", 1000.0},
    {"FractionWithoutIntegerPart", ".5", 0.5},
    {"PointWithoutFraction", "12.", 12.0},
    {"NegativeFraction", "-1.25", -1.25},
    {"PlusSignAndUnit", " +3.5V", 3.5},
    {"CommaIsNoDecimalPoint", "1,5", 1.0},
    {"NoExponent", "1e3", 1.0},
    {"PointAloneIsZero", ".", 0.0},
    {"NoDigitsIsZero", "abc", 0.0},
    {"EmptyIsZero", "", 0.0},
    // Digit-by-digit accumulation gives 0.30000000000000004 here.
    {"CorrectlyRoundedTenths", "0.3", 0.3},
    {"CorrectlyRoundedLongFraction", "123456789.123456789", 123456789.123456789},
};

class ReadDecimalRows : public testing::TestWithParam<DecimalRow> {};

TEST_P(ReadDecimalRows, ReadsDigitsAndAnOptionalFraction) {
    EXPECT_EQ(ReadDecimal(GetParam().Text), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadDecimalRows, testing::ValuesIn(kDecimalRows),
                         [](const testing::TestParamInfo<DecimalRow>& info) {
                             return std::string(info.param.Name);
                         });

// 400 nines stand for about 1e400, beyond the largest double near 1.8e308, so the result is an
// infinity of that sign. A 1 at the 401st decimal place is about 1e-401, below the smallest
// subnormal near 4.9e-324, so it rounds to zero.
TEST(ReadDecimal, TooManyDigitsGiveInfinityOrZeroInsteadOfFailing) {
    EXPECT_EQ(ReadDecimal(std::string(400, '9')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ReadDecimal("-" + std::string(400, '9')), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(ReadDecimal("0." + std::string(400, '0') + "1"), 0.0);
}

struct WholeIntegerRow {
    const char* Name;
    const char* Text;
    bool Accepted;
    std::int32_t Value;
};

// Blanks and tabs are allowed only around the number. A fraction, letters or a second number
// refuse the text, while an out-of-range value is still accepted and clamped to kMax.
const WholeIntegerRow kWholeIntegerRows[] = {
    {"PlainDigits", "250", true, 250},
    {"BlanksAndTabsAround", " \t250 ", true, 250},
    {"NegativeValue", "-3", true, -3},
    {"PlusSign", "+3", true, 3},
    {"EmptyRefused", "", false, 0},
    {"BlanksOnlyRefused", "   ", false, 0},
    {"SignAloneRefused", "+", false, 0},
    {"TrailingLettersRefused", "12a", false, 0},
    {"TwoNumbersRefused", "1 2", false, 0},
    {"FractionRefused", "1.5", false, 0},
    {"HugeValueClamped", "99999999999", true, kMax},
};

class WholeIntegerRows : public testing::TestWithParam<WholeIntegerRow> {};

TEST_P(WholeIntegerRows, AcceptOnlyAnIntegerFillingTheText) {
    std::int32_t value = 0;
    EXPECT_EQ(ParseWholeInteger(GetParam().Text, value), GetParam().Accepted);
    if (GetParam().Accepted) {
        EXPECT_EQ(value, GetParam().Value);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WholeIntegerRows, testing::ValuesIn(kWholeIntegerRows),
                         [](const testing::TestParamInfo<WholeIntegerRow>& info) {
                             return std::string(info.param.Name);
                         });

struct WholeDecimalRow {
    const char* Name;
    const char* Text;
    bool Accepted;
    double Value;
};

// Unlike ReadDecimal, a unit, comma, exponent, second point or inner blank refuses the whole text.
// A point needs a digit on at least one side, so "." fails while "+.5" and "12." pass.
const WholeDecimalRow kWholeDecimalRows[] = {
    {"Fraction", "950.5", true, 950.5},
    {"BlanksAndTabsAround", " \t-1.25\t ", true, -1.25},
    {"LeadingPoint", "+.5", true, 0.5},
    {"TrailingPoint", "12.", true, 12.0},
    {"PointAloneRefused", ".", false, 0},
    {"SignAloneRefused", "-", false, 0},
    {"EmptyRefused", "", false, 0},
    {"UnitAfterRefused", "1800mA", false, 0},
    {"SecondPointRefused", "1.2.3", false, 0},
    {"ExponentRefused", "1e3", false, 0},
    {"CommaRefused", "950,5", false, 0},
    {"BlankInsideRefused", "3 1", false, 0},
    {"BlankAfterSignRefused", "- 5", false, 0},
    {"DigitsOnly", "31", true, 31.0},
};

class WholeDecimalRows : public testing::TestWithParam<WholeDecimalRow> {};

TEST_P(WholeDecimalRows, AcceptOnlyADecimalFillingTheText) {
    // Seeded with -7 so the check below proves that a refused text leaves the output untouched.
    double value = -7;
    EXPECT_EQ(ParseWholeDecimal(GetParam().Text, value), GetParam().Accepted);
    EXPECT_EQ(value, GetParam().Accepted ? GetParam().Value : -7.0);
}

INSTANTIATE_TEST_SUITE_P(Rows, WholeDecimalRows, testing::ValuesIn(kWholeDecimalRows),
                         [](const testing::TestParamInfo<WholeDecimalRow>& info) {
                             return std::string(info.param.Name);
                         });

// A numeric facet with a decimal comma, as a German desktop has.
class CommaPunct : public std::numpunct<char> {
protected:
    // With ',' as the point and '.' as a thousands separator every three digits, the '.' in
    // "950.5" means grouping, not a fraction, to anything that follows this facet.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Restores the process locale whatever the test does.
class LocaleGuard {
public:
    // The C name is copied into a string because the pointer setlocale returns may be overwritten
    // by the next setlocale call.
    LocaleGuard() : m_cpp(std::locale()), m_c(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleGuard() {
        // The C++ locale is restored first: if it has a name, std::locale::global also sets the C
        // locale, so the C name restored next must come last.
        std::locale::global(m_cpp);
        std::setlocale(LC_ALL, m_c.c_str());
    }

private:
    std::locale m_cpp;
    std::string m_c;
};

void ExpectReadingsUnchanged() {
    EXPECT_EQ(ReadDecimal("950.5"), 950.5);
    EXPECT_EQ(ReadInteger("1800mA"), 1800);
    EXPECT_EQ(LedMillivolts("950.5"), 17489);
}

TEST(NumbersUnderLocale, AGlobalDecimalCommaLocaleChangesNothing) {
    LocaleGuard guard;
    // Only the C++ global locale changes here. The locale has no name, so the C library's locale
    // need not follow.
    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    ExpectReadingsUnchanged();
}

TEST(NumbersUnderLocale, AProcessLocaleWithDecimalCommaChangesNothing) {
    LocaleGuard guard;
    const char* found = nullptr;
    // Locale names differ between systems, so several are tried. setlocale returns null for one
    // that is not installed, and the decimal_point check makes sure the one taken really uses a
    // comma.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "de_AT.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',') {
            found = name;
            break;
        }
    }
    if (found == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    }
    // The C library itself now reads "950.5" as 950: ours must not.
    EXPECT_EQ(std::strtod("950.5", nullptr), 950.0) << found;
    ExpectReadingsUnchanged();
}

} // namespace

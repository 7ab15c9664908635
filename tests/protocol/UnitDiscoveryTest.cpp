/*
 * Feeds raw discovery answers to UnitDiscovery::TakeAnswer and checks which units it keeps and
 * which lines it lists. The expectations fix the answer format. The fifth dot-separated field of
 * the first line is the serial number and the third line is the address. A fourth line of NC means
 * not connected, while any other state, or none at all, means already connected. Mode 1 hands a
 * list line to OnListLine and keeps a carriage return in the address; mode 0 strips the carriage
 * return and lists nothing. Units are deduplicated by serial number and capped at twenty.
 */
#include "protocol/UnitDiscovery.h"
#include "platform/NetworkAdapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DiscoveryAnswers : public ::testing::Test {
protected:
    // adapters is declared before discovery, so it is constructed first and the reference passed
    // here refers to a live object.
    DiscoveryAnswers() : discovery(adapters) {
        // Every list line is collected so that tests can compare the exact text, including the
        // two-space dash separators.
        discovery.OnListLine = [this](const std::string& line) { lines.push_back(line); };
    }
    // The bytes are passed with their explicit length, so embedded NULs reach TakeAnswer.
    void Take(const std::string& datagram, int mode) {
        discovery.TakeAnswer(datagram.data(), datagram.size(), mode);
    }
    // An empty adapter list; answers are handed to TakeAnswer directly.
    FixedNetworkAdapters adapters{{}};
    UnitDiscovery discovery;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(DiscoveryAnswers, AUnitIsListedWithItsSerialNumberAddressAndState) {
    // The explicit length keeps the NUL and the bytes after it inside the datagram, yet the state
    // still reads as NC, so the field ends at the NUL. The serial number keeps its leading zero
    // because it is kept as text.
    Take(std::string("x.x.x.x.04711.x.x\n\n192.168.1.20\nNC\0trailing", 40), 1);
    ASSERT_EQ(discovery.FoundCount, 1);
    EXPECT_EQ(discovery.Found[0].Address, "192.168.1.20");
    EXPECT_EQ(discovery.Found[0].SerNr, "04711");
    EXPECT_EQ(lines, std::vector<std::string>{"04711  -  192.168.1.20  -  not connected"});
}

TEST_F(DiscoveryAnswers, AnyStateButNcIsAlreadyConnected) {
    // CO is not NC, and the second answer has no state line at all; both count as already
    // connected.
    Take("a.b.c.d.5.f.g\nname\n10.0.0.5\nCO\n", 1);
    Take("a.b.c.d.6.f.g\nname\n10.0.0.6\n", 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"5  -  10.0.0.5  -  already connected",
                                               "6  -  10.0.0.6  -  already connected"}));
}

TEST_F(DiscoveryAnswers, ACarriageReturnAfterTheAddressStaysOnlyForTheList) {
    Take("a.b.c.d.1.f.g\nname\n10.0.0.1\r\nNC\n", 1);
    Take("a.b.c.d.2.f.g\nname\n10.0.0.2\r\nNC\n", 0);
    EXPECT_EQ(discovery.Found[0].Address, "10.0.0.1\r");
    EXPECT_EQ(discovery.Found[1].Address, "10.0.0.2");
    EXPECT_EQ(lines, std::vector<std::string>{"1  -  10.0.0.1\r  -  not connected"});
}

TEST_F(DiscoveryAnswers, ShortDatagramsAreIgnoredAndTwelveBytesAreTaken) {
    // Exactly twelve bytes: the first line gives serial 7 from its fifth field, and the third
    // line, after an empty one, gives address 9.
    Take("1.2.3.4.7\n\n9", 0);
    // Eleven bytes would make a unit of an address alone.
    Take("\n\n10.0.0.99", 0);
    ASSERT_EQ(discovery.FoundCount, 1);
    EXPECT_EQ(discovery.Found[0].SerNr, "7");
    EXPECT_EQ(discovery.Found[0].Address, "9");
}

TEST_F(DiscoveryAnswers, ALineOneOfFourFieldsGivesAnEmptySerialNumber) {
    // With only four dot-separated fields there is no fifth, so the serial number is empty, yet
    // the unit is still kept for its address.
    Take("a.b.c.d\nname\n10.0.0.9\nNC\n", 1);
    ASSERT_EQ(discovery.FoundCount, 1);
    EXPECT_EQ(discovery.Found[0].SerNr, "");
}

TEST_F(DiscoveryAnswers, TheSameUnitAnsweringAgainIsListedOnce) {
    Take("a.b.c.d.42.f.g\nname\n10.0.0.1\nNC\n", 1);
    // The same serial number 42 arrives from a new address and state: the first entry stays
    // unchanged and no second list line appears.
    Take("a.b.c.d.42.f.g\nname\n10.0.0.77\nCO\n", 1);
    EXPECT_EQ(discovery.FoundCount, 1);
    EXPECT_EQ(discovery.Found[0].Address, "10.0.0.1");
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(DiscoveryAnswers, NoMoreThanTwentyUnitsAreKept) {
    // Twenty-one distinct serial numbers arrive in mode 1, and the twenty-first is dropped from
    // both Found and the list.
    for (int i = 1; i <= 21; ++i) {
        Take("a.b.c.d." + std::to_string(i) + ".f.g\nname\n10.0.0." + std::to_string(i) + "\nNC\n",
             1);
    }
    EXPECT_EQ(discovery.FoundCount, 20);
    EXPECT_EQ(discovery.Found[19].SerNr, "20");
    EXPECT_EQ(lines.size(), 20u);
}

TEST_F(DiscoveryAnswers, MalformedTextNeverReadsPastTheDatagram) {
    // Runs of line feeds, dots, NULs, and high bytes with stray carriage returns, each fed in both
    // modes; the only check is the bound of twenty units.
    const std::string bytes[] = {std::string(1000, '\n'), std::string(1000, '.'),
                                 std::string(12, '\0'),
                                 std::string("\xff\xfe.\n.\n\r\n\r") + std::string(20, 'x')};
    for (const std::string& b : bytes) {
        Take(b, 1);
        Take(b, 0);
    }
    EXPECT_LE(discovery.FoundCount, 20);
}

// What answers without a serial number or an address make of the list: a unit needs an
// address, which is what connecting it takes.
struct JunkRow {
    const char* Name;
    std::string Datagram;
    bool Listed;
};

class DiscoveryJunk : public ::testing::TestWithParam<JunkRow> {};

TEST_P(DiscoveryJunk, IsListedOnlyWithAnAddress) {
    FixedNetworkAdapters adapters{{}};
    UnitDiscovery discovery(adapters);
    std::vector<std::string> lines;
    discovery.OnListLine = [&](const std::string& line) { lines.push_back(line); };
    // The same datagram goes in as mode 1 and then mode 0, and a listed unit still counts once
    // because both carry the same serial number.
    for (int mode : {1, 0}) {
        discovery.TakeAnswer(GetParam().Datagram.data(), GetParam().Datagram.size(), mode);
    }
    EXPECT_EQ(discovery.FoundCount, GetParam().Listed ? 1 : 0);
    EXPECT_EQ(lines.size(), GetParam().Listed ? 1u : 0u);
}

// The rows show that a carriage return alone does not count as an address, and that a missing
// serial number does not stop a unit with an address from being listed.
INSTANTIATE_TEST_SUITE_P(
    Rows, DiscoveryJunk,
    ::testing::Values(
        JunkRow{"NulFirstThenJunk", std::string("\0junkjunkjun", 12), false},
        JunkRow{"TwelveBlanks", std::string(12, ' '), false},
        JunkRow{"LineFeedsOnly", std::string(12, '\n'), false},
        JunkRow{"CarriageReturnInPlaceOfTheAddress", "a.b.c.d\nname\n\r\nNC\n", false},
        JunkRow{"AddressWithoutSerialNumber", "a.b.c.d\nname\n10.0.0.9\nNC\n", true},
        JunkRow{"SerialNumberWithoutAddress", "a.b.c.d.77.f.g\nname\n\nNC\n", false},
        JunkRow{"SerialNumberWithACarriageReturnForAddress", "a.b.c.d.77.f.g\nname\n\r\nNC\n",
                false},
        JunkRow{"SerialNumberWithoutAddressAlreadyConnected", "a.b.c.d.77.f.g\nname\n\nC\n", false},
        JunkRow{"SerialNumberAndAddress", "a.b.c.d.77.f.g\nname\n10.0.0.9\r\nNC\n", true}),
    [](const auto& info) { return std::string(info.param.Name); });

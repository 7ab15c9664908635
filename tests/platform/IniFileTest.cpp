/*
 * Pins down IniFile by its bytes: Parse takes a file's text, reads look names up without case in
 * the first matching section, and edits change only the lines they touch, so Serialize gives every
 * other line back byte for byte. Load and Save tie that image to a path: a save writes a temporary
 * file beside the original and replaces the original with it, or rewrites the original in place
 * when no temporary can be made, keeping mode, owner, group and links. Hooks on Save stand in for
 * the temporary's creation and for a process ending before the replace.
 */
#include "platform/IniFile.h"

#include "platform/FormatSystemError.h"
#include "support/AsNobody.h"
#include "support/FileText.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

namespace {

// Writes the bytes as given, in binary mode so the stream changes no line ends; sets up the files
// that Load then reads.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Parses bytes with no file behind them, so the string rows need no disk.
IniFile Parsed(std::string_view bytes) {
    IniFile file;
    file.Parse(bytes);
    return file;
}

// ---- Reading strings ----

struct ReadRow {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* defaultValue;
    // What ReadString must give; in the Cp1252 rows it is the UTF-8 text the file's bytes decode
    // to, while a file starting with a UTF-8 byte order mark is read as UTF-8 unchanged.
    std::string expected;
};

// ReadString trims the requested names, matches them without case, Cp1252 letters included, and
// looks only at the first section and the first key line of that name; a key line without "="
// still counts as that first line and gives the default.
class ReadStringTest : public ::testing::TestWithParam<ReadRow> {};

TEST_P(ReadStringTest, ReadsTheValue) {
    const ReadRow& row = GetParam();
    EXPECT_EQ(Parsed(row.file).ReadString(row.section, row.key, row.defaultValue), row.expected);
}

// Three hundred bytes, for the row that reads a value back whole.
const std::string kLongValue(300, 'x');

// Worked cases: "  Key \t=  some value \t" reads as "some value"; "'x'" reads as x but "\"x'"
// stays, as only a matching pair of quotes is dropped; the default " On  " comes back as " On",
// losing trailing blanks only; "k=" gives "" rather than the default; and "[a]b]" heads a section
// named "a]b", since its last ']' closes the header.
INSTANTIATE_TEST_SUITE_P(
    IniFile, ReadStringTest,
    ::testing::Values(
        ReadRow{"BlanksAroundKeyAndValueDropped", "[S]\r\n  Key \t=  some value \t\r\n", "S", "Key",
                "", "some value"},
        ReadRow{"MatchingDoubleQuotesDropped", "[S]\r\nk=\"  x  \"\r\n", "S", "k", "", "  x  "},
        ReadRow{"MatchingSingleQuotesDropped", "[S]\r\nk='x'\r\n", "S", "k", "", "x"},
        ReadRow{"UnmatchedQuotesKept", "[S]\r\nk=\"x'\r\n", "S", "k", "", "\"x'"},
        ReadRow{"LoneQuoteKept", "[S]\r\nk=\"\r\n", "S", "k", "", "\""},
        ReadRow{"SectionAndKeyIgnoreCase", "[GeNeRaL]\r\nCOUNT_rkm5=3\r\n", "general", "Count_RKM5",
                "", "3"},
        ReadRow{"Cp1252LettersIgnoreCase", "[\xC4nderung]\r\n\x8A\xDE=1\r\n", "\xC3\xA4nderung",
                "\xC5\xA1\xC3\xBE", "", "1"},
        ReadRow{"RequestedNamesTrimmed", "[S]\r\nk=1\r\n", " S ", "\tk ", "", "1"},
        ReadRow{"BlanksInsideBracketsIgnored", "  [ General ]  \r\nk=1\r\n", "General", "k", "",
                "1"},
        ReadRow{"LastBracketClosesHeader", "[a]b]\r\nk=1\r\n", "a]b", "k", "", "1"},
        ReadRow{"MissingKeyGivesDefault", "[S]\r\nk=1\r\n", "S", "other", "dflt", "dflt"},
        ReadRow{"MissingSectionGivesDefault", "[S]\r\nk=1\r\n", "T", "k", "dflt", "dflt"},
        ReadRow{"KeyOfOtherSectionNotFound", "[S]\r\nk=1\r\n[T]\r\n", "T", "k", "d", "d"},
        ReadRow{"DefaultLosesTrailingBlanks", "", "S", "k", " On  ", " On"},
        ReadRow{"EmptyValueIsNotTheDefault", "[S]\r\nk=\r\n", "S", "k", "dflt", ""},
        ReadRow{"FirstOfTwoKeysCounts", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "", "1"},
        ReadRow{"FirstOfTwoSectionsCounts", "[S]\r\na=1\r\n[s]\r\nb=2\r\n", "S", "b", "none",
                "none"},
        ReadRow{"EqualsSignInValueKept", "[S]\r\nk=a=b\r\n", "S", "k", "", "a=b"},
        ReadRow{"CommentIsNoKey", "[S]\r\n;k=1\r\n  ; k=2\r\n", "S", "k", "none", "none"},
        ReadRow{"KeyWithoutEqualsHasNoValue", "[S]\r\nk\r\n", "S", "k", "none", "none"},
        ReadRow{"KeyWithoutEqualsHidesALaterValue", "[S]\r\n  K  \r\nk=5\r\n", "S", "k", "none",
                "none"},
        ReadRow{"KeyWithoutEqualsHidesNoOtherKey", "[S]\r\nj\r\nk=5\r\n", "S", "k", "none", "5"},
        ReadRow{"KeyWithoutEqualsInOtherSectionHidesNothing", "[T]\r\nk\r\n[S]\r\nk=5\r\n", "S",
                "k", "none", "5"},
        ReadRow{"BracketWithoutCloseIsNoHeader", "[S\r\nk=1\r\n", "S", "k", "none", "none"},
        ReadRow{"KeysBeforeFirstHeaderAreNameless", "k=1\r\n[S]\r\nk=2\r\n", "", "k", "", "1"},
        ReadRow{"LineFeedOnlyFile", "[S]\nk=1\n[T]\nk=2", "T", "k", "", "2"},
        ReadRow{"CarriageReturnOnlyFile", "[S]\rk=1\r[T]\rk=2\r", "T", "k", "", "2"},
        ReadRow{"LoneCarriageReturnEndsALine", "[S]\r\nk=1\rj=2\r\n", "S", "j", "", "2"},
        ReadRow{"ByteOrderMarkIsNoPartOfTheFirstHeader", "\xEF\xBB\xBF[General]\r\nk=2\r\n",
                "General", "k", "", "2"},
        ReadRow{"FileWithUtf8MarkIsReadAsUtf8",
                "\xEF\xBB\xBF[S]\r\nk=25 \xC2\xB0"
                "C\r\n",
                "S", "k", "",
                "25 \xC2\xB0"
                "C"},
        ReadRow{"ValueReadWhole", "[S]\r\nk=" + kLongValue + "\r\n", "S", "k", "", kLongValue},
        ReadRow{"ValueDecodedFromCp1252",
                "[S]\r\nk=25 \xB0"
                "C \x80\r\n",
                "S", "k", "",
                "25 \xC2\xB0"
                "C \xE2\x82\xAC"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading integers ----

struct IntRow {
    const char* name;
    const char* value; // nullptr: the key is missing
    std::int32_t expected;
    const char* file = nullptr; // the whole file instead of "[S]" with k=value
};

class ReadIntTest : public ::testing::TestWithParam<IntRow> {};

// The file is the row's own when given; otherwise "[S]" alone when the value is null, or "[S]"
// with one k line; the default 77 lets rows tell the default from a parsed 0.
TEST_P(ReadIntTest, ReadsLikeTheProfileIntegerRead) {
    const IntRow& row = GetParam();
    const std::string file = row.file != nullptr    ? std::string(row.file)
                             : row.value == nullptr ? "[S]\r\n"
                                                    : "[S]\r\nk=" + std::string(row.value);
    EXPECT_EQ(Parsed(file).ReadInt("S", "k", 77), row.expected);
}

// A value is read as blanks, an optional sign, then decimal digits up to the first other
// character, so "1800mA" gives 1800 and "0x10" gives 0; no digits give 0, but a value empty after
// trimming gives the default; quotes are dropped first, so "\"42\"" gives 42; and a result beyond
// 32 bits is clamped, 99999999999 to 2147483647.
INSTANTIATE_TEST_SUITE_P(
    IniFile, ReadIntTest,
    ::testing::Values(
        IntRow{"Plain", "115200", 115200}, IntRow{"Negative", "-7", -7},
        IntRow{"PlusSign", "+5", 5}, IntRow{"BlanksBeforeSign", "   -12", -12},
        IntRow{"TrailingTextIgnored", "1800mA", 1800}, IntRow{"NoDigitsGiveZero", "On", 0},
        IntRow{"HexIsNotRead", "0x10", 0}, IntRow{"QuotedNumber", "\"42\"", 42},
        IntRow{"EmptyValueGivesDefault", "", 77}, IntRow{"BlankValueGivesDefault", "   ", 77},
        IntRow{"MissingKeyGivesDefault", nullptr, 77},
        IntRow{"KeyWithoutEqualsGivesDefault", "", 77, "[S]\r\nk\r\nk=5\r\n"},
        IntRow{"ClampedAboveRange", "99999999999", std::numeric_limits<std::int32_t>::max()},
        IntRow{"ClampedBelowRange", "-99999999999", std::numeric_limits<std::int32_t>::min()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Listing ----

TEST(IniFile, ListsSectionNamesInFileOrderOnePerHeader) {
    // The nameless keys before the first header add no name, nor does the empty header "[]";
    // "GENERAL" is listed again though it matches "General" without case, and the Cp1252 header
    // byte \xC4 is listed as the UTF-8 \xC3\x84.
    const IniFile file = Parsed("k=nameless\r\n[General]\r\n[interface_Rkm5_0]\r\n[]\r\n"
                                "[GENERAL]\r\n[CommandList_Rkm5_0]\r\n[\xC4]\r\n");
    EXPECT_EQ(file.SectionNames(),
              (std::vector<std::string>{"General", "interface_Rkm5_0", "GENERAL",
                                        "CommandList_Rkm5_0", "\xC3\x84"}));
    // HasSection ignores case; the empty name is not a section here, even though nameless keys
    // exist.
    EXPECT_TRUE(file.HasSection("commandlist_rkm5_0"));
    EXPECT_FALSE(file.HasSection(""));
    EXPECT_FALSE(file.HasSection("channelMap_Rkm5_0"));
}

TEST(IniFile, ListsKeyNamesOfFirstSectionOnce) {
    // KeyNames("s") finds the first section S and lists its keys once each without case: COUNT
    // after count adds nothing, the comment adds nothing, and z of the second [s] is never seen.
    const IniFile file = Parsed("[S]\r\ncount=2\r\n;c=1\r\nLine_0=a\r\nCOUNT=3\r\n[s]\r\nz=1\r\n");
    EXPECT_EQ(file.KeyNames("s"), (std::vector<std::string>{"count", "Line_0"}));
    EXPECT_TRUE(file.KeyNames("missing").empty());
}

// Lists as the profile functions list the lines that editors and older programs leave.
TEST(IniFile, ListsHandEditedLinesAsTheProfileFunctions) {
    struct Row {
        const char* name;
        const char* file;
        std::vector<std::string> sections;
        std::vector<std::string> keysOfS;
    };
    // Each row pairs a file with the section names and the keys of its first S to be listed; a
    // line without "=" is a key, and a header is listed again each time it appears, in the file's
    // spelling.
    const Row rows[] = {
        {"key without equals is listed",
         "[S]\r\na=1\r\n  flag  \r\nb=2\r\n",
         {"S"},
         {"a", "flag", "b"}},
        {"key without equals and its later value once", "[S]\r\nk\r\nK=5\r\n", {"S"}, {"k"}},
        {"comments and blank lines are no keys", "[S]\r\n; k\r\n\r\n \t\r\nk=1\r\n", {"S"}, {"k"}},
        {"a name that heads two sections twice",
         "[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=2\r\n",
         {"A", "B", "a"},
         {}},
        {"the same spelling twice as well", "[S]\r\nk=1\r\n[S]\r\nj=2\r\n", {"S", "S"}, {"k"}},
        {"different names once each", "[S]\r\n[T]\r\n", {"S", "T"}, {}},
    };
    // SCOPED_TRACE puts the row's name into every failure message of the checks in this pass.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IniFile file = Parsed(row.file);
        EXPECT_EQ(file.SectionNames(), row.sections);
        EXPECT_EQ(file.KeyNames("S"), row.keysOfS);
    }
}

// No header can be read from these bytes: the one '[' has no ']' on its line. Finding nothing,
// ReadInt gives its default, and the unedited image serialises to the very bytes it was parsed
// from, zero bytes included.
TEST(IniFile, BytesThatAreNoIniFileGiveNoSections) {
    const char raw[] = "\x7F"
                       "ELF\x02\x01\x01\x00\x00\x00[\xFF\xFE\x00\r\r\n=\x00\x01";
    // sizeof raw - 1 counts the embedded zero bytes and leaves out only the terminator; a string
    // built from the pointer alone would stop at the first zero byte.
    const std::string binary(raw, sizeof raw - 1);
    IniFile file = Parsed(binary);
    EXPECT_TRUE(file.SectionNames().empty());
    EXPECT_EQ(file.ReadInt("General", "Count_RKM5", 1), 1);
    EXPECT_EQ(file.Serialize(), binary);
}

// ---- Writing: the bytes of the file ----

struct WriteRow {
    const char* name;
    std::string before;
    std::function<void(IniFile&)> edit;
    std::string after;
};

class WriteTest : public ::testing::TestWithParam<WriteRow> {};

// Besides the bytes, each row checks that IsModified is true exactly when the bytes changed, so
// writing a value already there leaves the image unmodified, and that parsing the result again
// finds the same sections and values.
TEST_P(WriteTest, GivesTheseBytes) {
    const WriteRow& row = GetParam();
    IniFile file = Parsed(row.before);
    row.edit(file);
    EXPECT_EQ(file.Serialize(), row.after);
    EXPECT_EQ(file.IsModified(), row.before != row.after);
    // The image is what a fresh load of its bytes gives.
    const IniFile reloaded = Parsed(file.Serialize());
    EXPECT_EQ(reloaded.SectionNames(), file.SectionNames());
    for (const std::string& section : file.SectionNames()) {
        for (const std::string& key : file.KeyNames(section)) {
            EXPECT_EQ(reloaded.Find(section, key), file.Find(section, key)) << section << key;
        }
    }
}

// ASSERT_TRUE in a void helper returns from Set alone; the failure is recorded and the row's later
// checks still run.
void Set(IniFile& file, const char* section, const char* key, const char* value) {
    ASSERT_TRUE(file.WriteString(section, key, value));
}

// The order in which a save writes a new configuration's first sections.
void WriteNewUnitSections(IniFile& file) {
    Set(file, "General", "modeView", "0");
    Set(file, "General", "ActualTab", "0");
    Set(file, "General", "Count_RKM5", "1\n");
    Set(file, "interface_Rkm5_0", "SerNr", "no RKM5 selected");
    Set(file, "interface_Rkm5_0", "manualIp", "0\n");
    Set(file, "CommandList_Rkm5_0", "count", "1");
    Set(file, "CommandList_Rkm5_0", "Line_0", "gs\n");
}

const std::string kNewUnitSections = "[General]\r\nmodeView=0\r\nActualTab=0\r\nCount_RKM5=1\r\n"
                                     "\r\n"
                                     "[interface_Rkm5_0]\r\nSerNr=no RKM5 selected\r\n"
                                     "manualIp=0\r\n"
                                     "\r\n"
                                     "[CommandList_Rkm5_0]\r\ncount=1\r\nLine_0=gs\r\n"
                                     "\r\n";

// Worked cases: an updated key is written as key=value in the file's spelling with its blanks
// gone, so "  Baud Rate = 9600 " becomes "Baud Rate=115200"; a new key goes after the section's
// last non-blank line, ahead of blank lines; a file without a final line end gets one only when a
// line is appended after its last; a null value removes every line of that key, "A=3" included;
// and a nameless key goes before the first header.
INSTANTIATE_TEST_SUITE_P(
    IniFile, WriteTest,
    ::testing::Values(
        WriteRow{"NewFileUsesCrLf", "", [](IniFile& f) { Set(f, "S", "k", "v"); },
                 "[S]\r\nk=v\r\n"},
        WriteRow{"TrailingLineFeedLeavesBlankLineAfterNewSections", "", WriteNewUnitSections,
                 kNewUnitSections},
        WriteRow{"ResavingKeepsTheBlankLines", kNewUnitSections,
                 [](IniFile& f) {
                     // Line_1 is new, so it goes after Line_0 and ahead of the blank line the
                     // previous save left; the blank lines between sections stay where they were.
                     Set(f, "General", "Count_RKM5", "2");
                     Set(f, "interface_Rkm5_0", "manualIp", "1");
                     Set(f, "CommandList_Rkm5_0", "count", "2");
                     Set(f, "CommandList_Rkm5_0", "Line_1", "gv");
                 },
                 "[General]\r\nmodeView=0\r\nActualTab=0\r\nCount_RKM5=2\r\n\r\n"
                 "[interface_Rkm5_0]\r\nSerNr=no RKM5 selected\r\nmanualIp=1\r\n\r\n"
                 "[CommandList_Rkm5_0]\r\ncount=2\r\nLine_0=gs\r\nLine_1=gv\r\n\r\n"},
        WriteRow{"UpdateInPlaceKeepsEveryOtherLine",
                 "; written by hand\r\n[S]\r\na=1\r\n; about b\r\nb = 2\r\nunknown=x\r\n\r\n"
                 "[T]\r\na=1\r\n",
                 [](IniFile& f) { Set(f, "s", "B", "9"); },
                 "; written by hand\r\n[S]\r\na=1\r\n; about b\r\nb=9\r\nunknown=x\r\n\r\n"
                 "[T]\r\na=1\r\n"},
        WriteRow{"UpdateKeepsTheFilesSpellingOfTheKey", "[S]\r\n  Baud Rate = 9600 \r\n",
                 [](IniFile& f) { Set(f, "S", "baud rate", "115200"); },
                 "[S]\r\nBaud Rate=115200\r\n"},
        WriteRow{"SameValueLeavesTheLineAlone", "[S]\r\n  k = 1 \r\n",
                 [](IniFile& f) { Set(f, "S", "k", "1"); }, "[S]\r\n  k = 1 \r\n"},
        WriteRow{"UpdateRewritesOnlyTheFirstOfTwoKeys", "[S]\r\nk=1\r\nk=2\r\n",
                 [](IniFile& f) { Set(f, "S", "k", "3"); }, "[S]\r\nk=3\r\nk=2\r\n"},
        WriteRow{"NewKeyFollowsLastNonBlankLine", "[S]\r\na=1\r\n; note\r\n\r\n\r\n[T]\r\n",
                 [](IniFile& f) { Set(f, "S", "b", "2"); },
                 "[S]\r\na=1\r\n; note\r\nb=2\r\n\r\n\r\n[T]\r\n"},
        WriteRow{"NewKeyInEmptySectionFollowsHeader", "[S]\r\n\r\n[T]\r\n",
                 [](IniFile& f) { Set(f, "S", "b", "2"); }, "[S]\r\nb=2\r\n\r\n[T]\r\n"},
        WriteRow{"NewSectionAfterMissingFinalLineEnd", "[S]\r\na=1",
                 [](IniFile& f) { Set(f, "T", "k", "v"); }, "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
        WriteRow{"EditElsewhereKeepsMissingFinalLineEnd", "[S]\r\na=1\r\n[T]\r\nz=9",
                 [](IniFile& f) { Set(f, "S", "a", "2"); }, "[S]\r\na=2\r\n[T]\r\nz=9"},
        WriteRow{"LineFeedFileStaysLineFeed", "[S]\na=1\n",
                 [](IniFile& f) {
                     // In a file whose lines end in LF alone, new lines end in LF too, and the
                     // "\n" of "2\n" gives a blank LF line before the new section [T].
                     Set(f, "S", "b", "2\n");
                     Set(f, "T", "c", "3");
                 },
                 "[S]\na=1\nb=2\n\n[T]\nc=3\n"},
        WriteRow{"CarriageReturnFileStaysCarriageReturn", "[S]\ra=1\r",
                 [](IniFile& f) {
                     // The same edits in a file of CR-only line ends give CR-only lines.
                     Set(f, "S", "b", "2\n");
                     Set(f, "T", "c", "3");
                 },
                 "[S]\ra=1\rb=2\r\r[T]\rc=3\r"},
        WriteRow{"ByteOrderMarkStaysInFrontAndTextStaysUtf8", "\xEF\xBB\xBF[S]\r\nk=1\r\n",
                 [](IniFile& f) {
                     // As the file starts with a UTF-8 byte order mark, the mark stays first and
                     // the new value is written as UTF-8, not Cp1252.
                     Set(f, "S", "k", "2");
                     Set(f, "T", "x",
                         "25 \xC2\xB0"
                         "C");
                 },
                 "\xEF\xBB\xBF[S]\r\nk=2\r\n[T]\r\nx=25 \xC2\xB0"
                 "C\r\n"},
        WriteRow{"ByteOrderMarkOfAnEmptyFileStays", "\xEF\xBB\xBF",
                 [](IniFile& f) { Set(f, "S", "k", "v"); }, "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
        WriteRow{"LoneCarriageReturnInAValueEndsTheLine", "[S]\r\n",
                 [](IniFile& f) { Set(f, "S", "k", "a\rb=c"); }, "[S]\r\nk=a\r\nb=c\r\n"},
        WriteRow{"OtherLinesKeepTheirOwnLineEnds", "[S]\na=1\r\nb=2\n",
                 [](IniFile& f) { Set(f, "S", "a", "5"); }, "[S]\na=5\r\nb=2\n"},
        WriteRow{"MissingValueRemovesTheKey", "[S]\r\na=1\r\nb=2\r\nA=3\r\n",
                 [](IniFile& f) { ASSERT_TRUE(f.WriteString("S", "a", std::nullopt)); },
                 "[S]\r\nb=2\r\n"},
        WriteRow{"MissingKeyRemovesEverySectionOfTheName",
                 "[S]\r\na=1\r\n; c\r\n\r\n[T]\r\nx=1\r\n[s]\r\nz=1\r\n",
                 [](IniFile& f) { ASSERT_TRUE(f.WriteString("S", std::nullopt, std::nullopt)); },
                 "[T]\r\nx=1\r\n"},
        WriteRow{"RemovingWhatIsMissingChangesNothing", "[S]\r\na=1\r\n",
                 [](IniFile& f) {
                     // None of these names is in the file, so the bytes stay the same and
                     // IsModified stays false.
                     f.RemoveKey("S", "b");
                     f.RemoveKey("T", "a");
                     f.RemoveSection("T");
                 },
                 "[S]\r\na=1\r\n"},
        WriteRow{"NamelessKeyGoesBeforeFirstHeader", "[S]\r\na=1\r\n",
                 [](IniFile& f) { Set(f, "", "StartWithLastConfig", "1"); },
                 "StartWithLastConfig=1\r\n[S]\r\na=1\r\n"},
        WriteRow{"RequestedNamesWrittenTrimmed", "", [](IniFile& f) { Set(f, " S ", " k ", " v"); },
                 "[S]\r\nk= v\r\n"},
        WriteRow{"TextEncodedAsCp1252", "",
                 [](IniFile& f) {
                     // In a file without a byte order mark the text is encoded as Cp1252; the last
                     // character has no byte there and is written as '?', as the expected bytes
                     // show.
                     Set(f, "S", "k",
                         "25 \xC2\xB0"
                         "C \xE2\x82\xAC \xE2\x98\x83");
                 },
                 "[S]\r\nk=25 \xB0"
                 "C \x80 ?\r\n"},
        WriteRow{"KeyWithoutEqualsIsTheKeyWritten", "[S]\r\n  k  \r\nk=5\r\n",
                 [](IniFile& f) { Set(f, "S", "K", "7"); }, "[S]\r\nk=7\r\nk=5\r\n"},
        WriteRow{"EmptyValueGivesKeyWithoutEqualsItsEquals", "[S]\r\nk\r\n",
                 [](IniFile& f) { Set(f, "S", "k", ""); }, "[S]\r\nk=\r\n"},
        WriteRow{"InnerLineFeedsBecomeLines", "[S]\r\n",
                 [](IniFile& f) { Set(f, "S", "k", "a\r\nb=c\n[T]\nd=e"); },
                 "[S]\r\nk=a\r\nb=c\r\n[T]\r\nd=e\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedRow {
    const char* name;
    const char* section;
    const char* key;
};

class RefusedNameTest : public ::testing::TestWithParam<RefusedRow> {};

// A refused name makes WriteString return false and leaves both the image's bytes and its modified
// flag as they were.
TEST_P(RefusedNameTest, ChangesNothing) {
    IniFile file = Parsed("[S]\r\na=1\r\n");
    EXPECT_FALSE(file.WriteString(GetParam().section, GetParam().key, "v"));
    EXPECT_FALSE(file.IsModified());
    EXPECT_EQ(file.Serialize(), "[S]\r\na=1\r\n");
}

// Refused: a key blank after trimming, a key holding '=' or a line end, a key starting with ';' or
// '[', and a section name holding a line end.
INSTANTIATE_TEST_SUITE_P(IniFile, RefusedNameTest,
                         ::testing::Values(RefusedRow{"EmptyKey", "S", "  "},
                                           RefusedRow{"KeyWithEquals", "S", "a=b"},
                                           RefusedRow{"KeyLikeComment", "S", ";a"},
                                           RefusedRow{"KeyLikeHeader", "S", "[a"},
                                           RefusedRow{"KeyWithLineEnd", "S", "a\nb"},
                                           RefusedRow{"SectionWithLineEnd", "S\r\nT", "a"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Files on disk ----

class IniFileOnDisk : public ::testing::Test {
protected:
    std::filesystem::path PathOf(const char* name) const { return m_folder.Path() / name; }
    // Sorted, so the comparisons do not depend on the order in which the directory lists its
    // entries.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_folder;
};

// Load of a missing file succeeds with an empty image; a save with nothing changed reports success
// without creating the file, and after edits the save writes it and clears IsModified.
TEST_F(IniFileOnDisk, MissingFileLoadsEmptyAndIsCreatedBySave) {
    const auto path = PathOf("new.ini");
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    EXPECT_TRUE(file.SectionNames().empty());
    EXPECT_TRUE(file.Save());
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing written, nothing created";
    WriteNewUnitSections(file);
    ASSERT_TRUE(file.Save()) << file.LastError();
    EXPECT_EQ(ReadFile(path), kNewUnitSections);
    EXPECT_FALSE(file.IsModified());
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"new.ini"}) << "no temporary file left";
}

// The first write turns " = 2" into "=3", so writing "2" back still differs from the loaded line:
// it keeps the new form "Count_RKM5=2", while the LF and CR LF line ends and the quoted value
// elsewhere stay as they were.
TEST_F(IniFileOnDisk, RewrittenKeyKeepsTheRestByteForByte) {
    const auto path = PathOf("hand.ini");
    const std::string bytes = "; hand made\n[General]\r\nCount_RKM5 = 2\n\n[Other]\nx=\"y\"";
    WriteBytes(path, bytes);
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    file.WriteString("General", "Count_RKM5", "3");
    file.WriteString("General", "Count_RKM5", "2");
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(path), "; hand made\n[General]\r\nCount_RKM5=2\n\n[Other]\nx=\"y\"");
}

// Loaded through the link, the save changes the link's target, the link stays a link, and the
// target keeps its mode 0600.
TEST_F(IniFileOnDisk, SaveKeepsThePermissionsAndFollowsALink) {
    const auto real = PathOf("real.ini");
    const auto link = PathOf("link.ini");
    WriteBytes(real, "[S]\r\nk=1\r\n");
    std::filesystem::permissions(real, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(real, link);
    IniFile file;
    ASSERT_TRUE(file.Load(link));
    file.WriteString("S", "k", "2");
    ASSERT_TRUE(file.Save()) << file.LastError();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "[S]\r\nk=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The hook is handed the temporary file's path just before the replace; returning false stands for
// a process ending there, so Save fails with an error, the temporary already holds the whole new
// file and the original is untouched.
TEST_F(IniFileOnDisk, InterruptedSaveLeavesThePreviousFile) {
    const auto path = PathOf("cfg.ini");
    WriteBytes(path, "[General]\r\nCount_RKM5=5\r\n");
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    file.WriteString("General", "Count_RKM5", "3");
    std::string written;
    file.SetBeforeReplaceHook([&](const std::string& temporary) {
        written = ReadFile(temporary);
        return false; // the process dies here
    });
    EXPECT_FALSE(file.Save());
    EXPECT_FALSE(file.LastError().empty());
    EXPECT_EQ(written, "[General]\r\nCount_RKM5=3\r\n") << "the whole new file came first";
    EXPECT_EQ(ReadFile(path), "[General]\r\nCount_RKM5=5\r\n");
    EXPECT_EQ(ReadProfileInt("General", "Count_RKM5", 1, path), 5);

    // The next save goes through and replaces the file whole.
    file.SetBeforeReplaceHook(nullptr);
    // The failed save left the edit unsaved, so the image is still modified and the next save has
    // something to write.
    EXPECT_TRUE(file.IsModified());
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(path), "[General]\r\nCount_RKM5=3\r\n");
}

// The path's folder is a regular file, so neither a temporary nor the file can be made there; the
// error names the file and the blocking file keeps its bytes.
TEST_F(IniFileOnDisk, FolderThatCannotBeWrittenIsReported) {
    const auto blocker = PathOf("plain-file");
    WriteBytes(blocker, "not a folder");
    IniFile file;
    ASSERT_TRUE(file.Load(blocker / "cfg.ini"));
    file.WriteString("S", "k", "v");
    EXPECT_FALSE(file.Save());
    EXPECT_NE(file.LastError().find("cfg.ini"), std::string::npos) << file.LastError();
    EXPECT_EQ(ReadFile(blocker), "not a folder");
}

// A save that cannot make its temporary file beside the original rewrites the original in
// place, so that a file the operator may write is saved in a folder the operator may not.
struct InPlaceRow {
    const char* name;
    std::string before;
    const char* value;
    std::string after;
};

class SaveInPlace : public IniFileOnDisk, public ::testing::WithParamInterface<InPlaceRow> {};

// The hook stands in for the temporary file's creation: setting errno to EACCES and returning -1
// makes it fail, and Save must try it once and then rewrite the original in place, keeping its
// inode and leaving no other entry.
TEST_P(SaveInPlace, WhenNoTemporaryFileCanBeMade) {
    const InPlaceRow& row = GetParam();
    const auto path = PathOf("LastConfig.ini");
    WriteBytes(path, row.before);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    file.WriteString("S", "k", row.value);
    int attempts = 0;
    file.SetCreateTemporaryHook([&](const std::string&) {
        ++attempts;
        errno = EACCES;
        return -1;
    });
    ASSERT_TRUE(file.Save()) << file.LastError();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(ReadFile(path), row.after);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, rewritten";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"LastConfig.ini"});
    EXPECT_FALSE(file.IsModified());
}

// The shorter case shows the file is cut to its new length: the old 22 bytes become 18, and
// without the cut the old file's last 4 bytes would follow the new "; tail\r\n".
INSTANTIATE_TEST_SUITE_P(
    IniFile, SaveInPlace,
    ::testing::Values(InPlaceRow{"LongerFile", "[S]\r\nk=1\r\n", "12345", "[S]\r\nk=12345\r\n"},
                      InPlaceRow{"ShorterFileLosesItsOldTail", "[S]\r\nk=12345\r\n; tail\r\n", "1",
                                 "[S]\r\nk=1\r\n; tail\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A configuration of units as the system window writes it, about 330 bytes a unit.
std::string UnitsFile(int units) {
    IniFile file;
    file.WriteInt("General", "Count_RKM5", units);
    for (int n = 0; n < units; ++n) {
        const std::string section = "interface_Rkm5_" + std::to_string(n);
        file.WriteString(section, "SelectedIf", "TCP");
        file.WriteString(section, "IpAdr", "127.0.0." + std::to_string(n + 1));
        file.WriteInt(section, "IpPort", 23);
        const std::string commands = "CommandList_Rkm5_" + std::to_string(n);
        for (int c = 0; c < 10; ++c) {
            file.WriteString(commands, "Cmd" + std::to_string(c), "ILA " + std::to_string(c));
        }
    }
    return file.Serialize();
}

// A folder on a full disk without a free inode: the save cannot make its temporary file and
// rewrites the file in place, which must not leave a mix of the old and the new file.
struct FullDiskRow {
    const char* name;
    int unitsBefore;
    int unitsAfter;
    bool saved;
};

class SaveOnAFullDisk : public ::testing::TestWithParam<FullDiskRow> {};

TEST_P(SaveOnAFullDisk, LeavesTheOldFileOrTheNewOne) {
    const FullDiskRow& row = GetParam();
    SmallDisk disk(64 * 1024, 3); // the root folder, the file and the filler
    if (!disk.Available()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = (disk.Path() / "LastConfig.ini").string();
    const std::string before = UnitsFile(row.unitsBefore);
    const std::string after = UnitsFile(row.unitsAfter);
    WriteBytes(path, before);
    // Once filled, the disk has no inode for a temporary file, so the save can only rewrite the
    // file in the room it has.
    disk.FillUp();
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    // Parse replaces the loaded image with the new configuration's bytes while the path stays;
    // writing -1 and then the real count marks the image modified, and the two asserts confirm its
    // bytes are still exactly after.
    file.Parse(after);
    file.WriteInt("General", "Count_RKM5", -1);
    file.WriteInt("General", "Count_RKM5", row.unitsAfter);
    ASSERT_TRUE(file.IsModified());
    ASSERT_EQ(file.Serialize(), after);

    EXPECT_EQ(file.Save(), row.saved) << file.LastError();
    const std::string written = ReadFile(path);
    // The files are long; their sizes tell which one is there.
    EXPECT_TRUE(written == (row.saved ? after : before))
        << written.size() << " bytes; before " << before.size() << ", after " << after.size();
    // A failed save names the file and the ENOSPC text and keeps the image modified, so the edit
    // can still be saved later.
    if (!row.saved) {
        EXPECT_NE(file.LastError().find(path), std::string::npos) << file.LastError();
        EXPECT_NE(file.LastError().find(FormatSystemError(ENOSPC)), std::string::npos)
            << file.LastError();
        EXPECT_TRUE(file.IsModified());
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // No temporary file is left beside the two files, whichever way the save went.
    EXPECT_EQ(names, (std::vector<std::string>{"LastConfig.ini", "filler"}));
}

// At about 330 bytes a unit, 3 units make about 1 KB, 9 about 3 KB and 20 about 6.6 KB; only the
// growth to 20 units needs more room than is left, and it is refused with the old file intact.
INSTANTIATE_TEST_SUITE_P(IniFile, SaveOnAFullDisk,
                         ::testing::Values(FullDiskRow{"GrowsBeyondTheRoomLeft", 3, 20, false},
                                           FullDiskRow{"GrowsWithinItsLastBlock", 3, 9, true},
                                           FullDiskRow{"Shrinks", 20, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file nobody may write stays as it is, though the rename of a new file over it would
// succeed (root may, and so may anyone who can write the folder).
struct ReadOnlyRow {
    const char* name;
    mode_t mode;
    bool saved;
};

class SaveOverAReadOnlyFile : public IniFileOnDisk,
                              public ::testing::WithParamInterface<ReadOnlyRow> {};

// Save refuses by the mode bits, even where a rename would be allowed, and leaves the mode as it
// was: 0444 and 0400 give no write bit and are refused with "Cannot write <path>: " and the EACCES
// text; 0644 and 0600 are saved.
TEST_P(SaveOverAReadOnlyFile, IsRefusedWithItsName) {
    const ReadOnlyRow& row = GetParam();
    const auto path = PathOf("LastConfig.ini");
    WriteBytes(path, "[S]\r\nk=1\r\n");
    ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    file.WriteString("S", "k", "2");
    EXPECT_EQ(file.Save(), row.saved) << file.LastError();
    EXPECT_EQ(ReadFile(path), row.saved ? "[S]\r\nk=2\r\n" : "[S]\r\nk=1\r\n");
    if (!row.saved) {
        EXPECT_EQ(file.LastError(),
                  "Cannot write " + path.string() + ": " + FormatSystemError(EACCES));
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.mode);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"LastConfig.ini"});
}

INSTANTIATE_TEST_SUITE_P(IniFile, SaveOverAReadOnlyFile,
                         ::testing::Values(ReadOnlyRow{"ForEveryone", 0444, false},
                                           ReadOnlyRow{"ForItsOwnerAlone", 0400, false},
                                           ReadOnlyRow{"WritableByItsOwner", 0644, true},
                                           ReadOnlyRow{"WritableByItsOwnerAlone", 0600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A pid no process has: one whose process has ended and been waited for.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    // Waiting reaps the child, so its pid names no process until the system hands it out again.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The temporary files that saves killed before their rename left behind go with the next save;
// those of running processes and files of other names stay.
TEST_F(IniFileOnDisk, ASaveRemovesTheTemporaryFilesOfProcessesThatNoLongerRun) {
    const std::string dead = std::to_string(EndedProcess());
    // The second child sits in pause until it is killed after the save, so its pid belongs to a
    // running process while Save looks through the folder.
    const pid_t runner = ::fork();
    if (runner == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(runner, 0);
    const std::string running = std::to_string(runner);
    struct Row {
        std::string name;
        bool kept;
    };
    const std::vector<Row> rows = {
        {"LastConfig.ini.tmp" + dead + ".0", false},
        {"LastConfig.ini.tmp" + dead + ".17", false},
        {"LastConfig.ini.tmp" + running + ".0", true},
        {"LastConfig.ini.tmp1.0", true},
        {"LastConfig.ini.tmp" + std::to_string(::getpid()) + ".9", true},
        {"LastConfig.ini.tmp" + dead, true},
        {"LastConfig.ini.tmp" + dead + ".0x", true},
        {"LastConfig.ini.tmp" + dead + ".", true},
        {"LastConfig.ini.tmp0" + dead + ".0", true},
        {"Other.ini.tmp" + dead + ".0", true},
    };
    for (const Row& row : rows) {
        WriteBytes(PathOf(row.name.c_str()), "[S]\r\nk=torn");
    }
    const auto path = PathOf("LastConfig.ini");
    WriteBytes(path, "[S]\r\nk=1\r\n");
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    file.WriteString("S", "k", "2");
    // The save runs while the second child is still alive; it is killed and reaped only
    // afterwards.
    ASSERT_TRUE(file.Save()) << file.LastError();
    ::kill(runner, SIGKILL);
    ::waitpid(runner, nullptr, 0);

    EXPECT_EQ(ReadFile(path), "[S]\r\nk=2\r\n");
    for (const Row& row : rows) {
        EXPECT_EQ(std::filesystem::exists(PathOf(row.name.c_str())), row.kept) << row.name;
    }
}

// With no file to rewrite, a save whose temporary cannot be made has no in-place way: it fails,
// names the file and the EACCES text, creates nothing and keeps the image modified.
TEST_F(IniFileOnDisk, AMissingFileInAFolderWithoutRoomIsReportedAndNotMade) {
    const auto path = PathOf("new.ini");
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    file.WriteString("S", "k", "v");
    file.SetCreateTemporaryHook([](const std::string&) {
        errno = EACCES;
        return -1;
    });
    EXPECT_FALSE(file.Save());
    EXPECT_NE(file.LastError().find("new.ini"), std::string::npos) << file.LastError();
    EXPECT_NE(file.LastError().find(FormatSystemError(EACCES)), std::string::npos)
        << file.LastError();
    EXPECT_TRUE(FolderEntries().empty());
    EXPECT_TRUE(file.IsModified());
}

// The folder is the operator's to read only, the file is the operator's to write: as an
// operator (root is let through any folder, so a test run as root saves as nobody).
TEST_F(IniFileOnDisk, AWritableFileInAReadOnlyFolderIsSavedInPlace) {
    const auto folder = PathOf("shared");
    std::filesystem::create_directory(folder);
    const auto path = folder / "LastConfig.ini";
    WriteBytes(path, "[S]\r\nk=1\r\n");
    namespace fs = std::filesystem;
    // The file gets read and write for everyone and no execute bits; the folder gets read and
    // execute only, so no entry can be made in it, and the outer folder lets others through
    // without reading or writing it.
    fs::permissions(path, fs::perms::all & ~fs::perms::others_exec & ~fs::perms::group_exec &
                              ~fs::perms::owner_exec);
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder, readOnly);
    fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
    // The && chain stops at the first step that fails, so a failing load, write or save makes the
    // lambda return false.
    auto save = [&] {
        IniFile file;
        return file.Load(path) && file.WriteString("S", "k", "2") && file.Save();
    };
    if (::geteuid() == 0) {
        EXPECT_TRUE(RunAsNobody(save));
    } else {
        EXPECT_TRUE(save());
    }
    EXPECT_EQ(ReadFile(path), "[S]\r\nk=2\r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"LastConfig.ini"});
    // Gives the folder's owner write permission back once the checks are done.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(IniFileOnDisk, ASaveKeepsTheFilesOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner and group";
    }
    const auto path = PathOf("shared.ini");
    WriteBytes(path, "[S]\r\nk=1\r\n");
    // The save, run as root, must leave the file's uid 4242, gid 4343 and mode 0664 as it found
    // them.
    ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    IniFile file;
    ASSERT_TRUE(file.Load(path));
    file.WriteString("S", "k", "2");
    ASSERT_TRUE(file.Save()) << file.LastError();
    EXPECT_EQ(ReadFile(path), "[S]\r\nk=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A user who may write a group's file but is no member of the group cannot give a new file
// that group: the file is rewritten in place rather than handed to the user's own group.
TEST_F(IniFileOnDisk, AGroupTheSaverCannotGiveKeepsTheFileInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can set up a group file the saver is no member of";
    }
    namespace fs = std::filesystem;
    // The outer folder is opened to everyone, so a temporary file could be made there; keeping the
    // file in place then follows from its group alone.
    fs::permissions(m_folder.Path(), fs::perms::all);
    const auto path = PathOf("group.ini");
    WriteBytes(path, "[S]\r\nk=1\r\n");
    // The file belongs to nobody, its group 4343 is one nobody is not in, and its mode is 0664; a
    // save as nobody must keep that group, so it rewrites in place, as the unchanged inode and the
    // lone folder entry show.
    ASSERT_EQ(::chown(path.c_str(), kNobodyUid, 4343), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_TRUE(RunAsNobody([&] {
        IniFile file;
        return file.Load(path) && file.WriteString("S", "k", "2") && file.Save();
    }));
    EXPECT_EQ(ReadFile(path), "[S]\r\nk=2\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_gid, 4343u);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"group.ini"});
}

struct Utf16Row {
    const char* name;
    std::string bytes;
};

class Utf16File : public IniFileOnDisk, public ::testing::WithParamInterface<Utf16Row> {};

// Load refuses the file with an error naming its path and UTF-16; the image stays empty, and a
// later Save is refused too, so the file's bytes stay as they were.
TEST_P(Utf16File, IsRefusedWithItsReasonAndNeverReplaced) {
    const auto path = PathOf("notepad.ini");
    WriteBytes(path, GetParam().bytes);
    IniFile file;
    EXPECT_FALSE(file.Load(path));
    EXPECT_NE(file.LastError().find(path.string()), std::string::npos) << file.LastError();
    EXPECT_NE(file.LastError().find("UTF-16"), std::string::npos) << file.LastError();
    EXPECT_TRUE(file.SectionNames().empty());
    file.WriteString("General", "Count_RKM5", "1");
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(ReadFile(path), GetParam().bytes);
}

// The length 12 is given so the zero bytes count: each file is the two-byte mark followed by
// "[G]\r\n", with a zero byte after each character in the first row and before it in the second.
INSTANTIATE_TEST_SUITE_P(
    IniFile, Utf16File,
    ::testing::Values(Utf16Row{"LittleEndian", std::string("\xFF\xFE[\0G\0]\0\r\0\n\0", 12)},
                      Utf16Row{"BigEndian", std::string("\xFE\xFF\0[\0G\0]\0\r\0\n", 12)}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder under the file's name cannot be read as a file: Load fails with an error, the image
// stays empty, and Save refuses rather than replace the folder.
TEST_F(IniFileOnDisk, UnreadableFileLoadsEmptyAndIsNeverReplaced) {
    const auto folder = PathOf("a-folder.ini");
    std::filesystem::create_directory(folder);
    IniFile file;
    EXPECT_FALSE(file.Load(folder));
    EXPECT_FALSE(file.LastError().empty());
    EXPECT_TRUE(file.SectionNames().empty());
    file.WriteString("S", "k", "v");
    EXPECT_FALSE(file.Save());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// Each call works on the file at the path; "general" with "count_rkm5" rewrites the General key in
// the file's spelling, and a null key removes the whole section interface_Rkm5_1. The error
// out-parameter is optional and is filled when a write is refused.
TEST_F(IniFileOnDisk, ProfileFunctionsWriteKeyByKey) {
    const std::string path = PathOf("p.ini");
    std::string error;
    ASSERT_TRUE(WriteProfileString("General", "Count_RKM5", "2", path, &error)) << error;
    ASSERT_TRUE(WriteProfileString("interface_Rkm5_0", "IpPort", "23", path));
    ASSERT_TRUE(WriteProfileString("interface_Rkm5_1", "IpPort", "24", path));
    ASSERT_TRUE(WriteProfileString("general", "count_rkm5", "1", path));
    ASSERT_TRUE(WriteProfileString("interface_Rkm5_1", std::nullopt, std::nullopt, path));
    EXPECT_EQ(ReadFile(path), "[General]\r\nCount_RKM5=1\r\n[interface_Rkm5_0]\r\nIpPort=23\r\n");
    EXPECT_EQ(ReadProfileSectionNames(path),
              (std::vector<std::string>{"General", "interface_Rkm5_0"}));
    EXPECT_EQ(ReadProfileInt("interface_Rkm5_0", "IpPort", 0, path), 23);
    EXPECT_EQ(ReadProfileString("interface_Rkm5_0", "IpAdr", "none", path), "none");
    EXPECT_FALSE(WriteProfileString("S", "a=b", "v", path, &error));
    EXPECT_FALSE(error.empty());
}

// A value quoted for its key line reads back as it was written.
struct QuotedRow {
    const char* name;
    const char* value;
    const char* line;
};

class QuotedValue : public ::testing::TestWithParam<QuotedRow> {};

// QuotedIniValue wraps a value in double quotes when it starts or ends with a blank, a tab or a
// quote of either kind; "\"x\"" is written as "\"\"x\"\"", and reading drops only the outer pair.
// A quote inside, or blanks inside only, get no quotes.
TEST_P(QuotedValue, ReadsBackWhole) {
    const QuotedRow& row = GetParam();
    IniFile file;
    file.WriteString("S", "k", QuotedIniValue(row.value));
    EXPECT_EQ(file.Serialize(), std::string("[S]\r\nk=") + row.line + "\r\n");
    EXPECT_EQ(file.Find("S", "k"), std::optional<std::string>(row.value));
}

INSTANTIATE_TEST_SUITE_P(IniFile, QuotedValue,
                         ::testing::Values(QuotedRow{"Plain", "192.168.1.10", "192.168.1.10"},
                                           QuotedRow{"BlanksInsideOnly", "a b", "a b"},
                                           QuotedRow{"Empty", "", ""},
                                           QuotedRow{"LeadingBlank", " COM1", "\" COM1\""},
                                           QuotedRow{"TrailingTab", "COM1\t", "\"COM1\t\""},
                                           QuotedRow{"QuotedAlready", "\"x\"", "\"\"x\"\""},
                                           QuotedRow{"ASingleQuoteAtTheEnd", "it'", "\"it'\""},
                                           QuotedRow{"AQuoteInside", "a\"b", "a\"b"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

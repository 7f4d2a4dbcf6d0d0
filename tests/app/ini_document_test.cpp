/*
 * Checks IniDocument through Parse, Get, Set, Serialize and Keys with table-driven GoogleTest
 * suites. Each case struct has a PrintTo, and each suite names its instances from the case's name
 * field, so a failure names its case rather than dumping its bytes. Reading cases cover line ends,
 * blanks, quoting, ASCII-only case folding and which of several matches wins. Writing cases
 * compare the exact bytes Serialize returns after one Set, then parse them again. The GB18030
 * cases parse raw bytes with IniEncoding::Gb18030 so that multibyte characters stay whole.
 */
#include "app/ini_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace velmora::app {
namespace {

// One reading case: the file text, the section and key asked for, and the result Get must give,
// where std::nullopt means no value.
struct GetCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    std::optional<std::string> value;
};

void PrintTo(const GetCase& c, std::ostream* os) {
    *os << c.name;
}

class IniGet : public ::testing::TestWithParam<GetCase> {};

TEST_P(IniGet, FindsTheValue) {
    const GetCase& c = GetParam();
    EXPECT_EQ(IniDocument::Parse(c.file).Get(c.section, c.key), c.value);
}

// First match wins: with k=1 then k=2, Get returns 1. A second [s] header is not merged into the
// first, so j=3 under it is not found. Keys compare whole, so 编辑框1 does not match the line 编辑框13.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniGet,
    ::testing::Values(
        GetCase{"Plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
        GetCase{"LfLineEnds", "[s]\nk=v\n", "s", "k", "v"},
        GetCase{"NoFinalLineEnd", "[s]\nk=v", "s", "k", "v"},
        GetCase{"BlanksAroundKeyAndValue", "[ s ]\n  k  =  v w  \n", "s", "k", "v w"},
        GetCase{"QuotedValueKeepsBlanks", "[s]\nk=\" v \"\n", "s", "k", " v "},
        GetCase{"EmptyValue", "[s]\nk=\n", "s", "k", ""},
        GetCase{"EqualsInValue", "[s]\nk=a=b\n", "s", "k", "a=b"},
        GetCase{"AsciiCaseIgnored", "[Sec]\nKey=v\n", "sec", "KEY", "v"},
        GetCase{"OtherSection", "[a]\nk=1\n[b]\nk=2\n", "b", "k", "2"},
        GetCase{"FirstOfDuplicateKeys", "[s]\nk=1\nk=2\n", "s", "k", "1"},
        GetCase{"FirstOfDuplicateSections", "[s]\nk=1\n[s]\nk=2\nj=3\n", "s", "j", std::nullopt},
        GetCase{"CommentIsNoKey", "[s]\n;k=1\n", "s", "k", std::nullopt},
        GetCase{"KeyBeforeAnySection", "k=1\n[s]\n", "s", "k", std::nullopt},
        GetCase{"MissingSection", "[t]\nk=1\n", "s", "k", std::nullopt},
        GetCase{"ChineseNames", "[编辑框]\n编辑框13=历史\n", "编辑框", "编辑框13", "历史"},
        GetCase{"PrefixKeyIsAnotherKey", "[编辑框]\n编辑框13=x\n", "编辑框", "编辑框1",
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// One writing case on section s: the file before, the key and value passed to Set, and the exact
// bytes Serialize must return afterwards.
struct SetCase {
    const char* name;
    const char* before;
    const char* key;
    const char* value;
    const char* after;
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

class IniSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(IniSet, ChangesOnlyWhatItMust) {
    const SetCase& c = GetParam();
    IniDocument doc = IniDocument::Parse(c.before);
    doc.Set("s", c.key, c.value);
    EXPECT_EQ(doc.Serialize(), c.after);
    // Reading back proves that quoting reverses: the value "q" with its quotes is written as
    // k=""q"", and Parse strips only the outer pair.
    EXPECT_EQ(IniDocument::Parse(doc.Serialize()).Get("s", c.key), std::string(c.value));
}

// Every other line keeps its bytes. A replaced line keeps its own line end. An added key goes
// after the section's last key and before its trailing blank line. Added lines use the file's line
// end, and CRLF for an empty file. A section that is absent is appended at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniSet,
    ::testing::Values(
        SetCase{"EmptyFile", "", "k", "v", "[s]\r\nk=v\r\n"},
        SetCase{"ReplacesInPlaceKeepingItsLineEnd", "[s]\r\na=1\nk=old\r\nb=2\n", "k", "new",
                "[s]\r\na=1\nk=new\r\nb=2\n"},
        SetCase{"AddedLinesEndAsTheFileDoes", "[s]\na=1\n\n[t]\nk=9\n", "k", "v",
                "[s]\na=1\nk=v\n\n[t]\nk=9\n"},
        SetCase{"AddsSectionAtEndKeepingBlankLines", "; note\r\n[t]\r\nx=1\r\n\r\n", "k", "v",
                "; note\r\n[t]\r\nx=1\r\n\r\n[s]\r\nk=v\r\n"},
        SetCase{"LastLineWithoutEndGetsOne", "[s]\na=1", "k", "v", "[s]\na=1\nk=v\n"},
        SetCase{"ReplacedLastLineStaysWithoutEnd", "[s]\nk=1", "k", "2", "[s]\nk=2"},
        SetCase{"KeepsCommentsAndForeignLines", "[s]\n;c\ngarbage \xFF\x80\r\r\nk=1\n", "k", "2",
                "[s]\n;c\ngarbage \xFF\x80\r\r\nk=2\n"},
        SetCase{"QuotesValueWithEdgeBlanks", "[s]\n", "k", " a ", "[s]\nk=\" a \"\n"},
        SetCase{"QuotesValueThatLooksQuoted", "[s]\n", "k", "\"q\"", "[s]\nk=\"\"q\"\"\n"},
        SetCase{"EmptyValue", "[s]\nk=1\n", "k", "", "[s]\nk=\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text that the program never sets comes back byte for byte, whatever it holds.
TEST(IniDocument, AnUntouchedFileSerializesToItsOwnBytes) {
    // Views that hold NUL bytes are built with explicit lengths, so nothing is cut at the first
    // zero. Lone CR, runs of line ends and bytes invalid as UTF-8 must pass through unchanged in
    // both encodings.
    for (const std::string_view bytes :
         {std::string_view("a\r\nb\nc\r\r\n\n\n\xFF\xFE\x80 x"), std::string_view("\n\r\n\r"),
          std::string_view("[s]\nk=v\n", 8), std::string_view("\0\n\0", 3)}) {
        EXPECT_EQ(IniDocument::Parse(bytes).Serialize(), bytes);
        EXPECT_EQ(IniDocument::Parse(bytes, IniEncoding::Gb18030).Serialize(), bytes);
    }
}

struct Gb18030Case {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    std::optional<std::string> value;
};

void PrintTo(const Gb18030Case& c, std::ostream* os) {
    *os << c.name;
}

class IniGb18030 : public ::testing::TestWithParam<Gb18030Case> {};

// In GB18030 the second byte of a character may be "]" or a letter: it is
// part of the character, not punctuation, and never folded.
TEST_P(IniGb18030, ReadsWholeCharacters) {
    const Gb18030Case& c = GetParam();
    EXPECT_EQ(IniDocument::Parse(c.file, IniEncoding::Gb18030).Get(c.section, c.key), c.value);
}

// The four-byte case checks that a header made of one four-byte character is read whole as the
// section name.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniGb18030,
    ::testing::Values(
        // 乗 is 81 5D: its second byte is "]".
        Gb18030Case{"BracketInsideACharacter", "[\x81\x5D]\nk=1\n", "\x81\x5D", "k", "1"},
        Gb18030Case{"BracketInsideACharacterIsNoHeader", "[s]\n[\x81\x5D\nk=1\n", "s", "k", "1"},
        // 丄 is 81 41 and 乤 is 81 61: different characters, not one in two cases.
        Gb18030Case{"TrailLettersAreNotFolded", "[s]\n\x81\x41=1\n", "s", "\x81\x61", std::nullopt},
        Gb18030Case{"AsciiStillFolds", "[S]\nK\x81\x41=1\n", "s", "k\x81\x41", "1"},
        Gb18030Case{"FourByteCharacter", "[\x81\x30\x84\x36]\nk=1\n", "\x81\x30\x84\x36", "k",
                    "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniDocument, ListsTheKeysOfASection) {
    const IniDocument doc = IniDocument::Parse("[a]\nx=1\n[s]\nk=1\n;c=2\nj=3\n[t]\nz=1\n");
    // Keys lists only section s, in file order: the commented ;c=2 is no key, and x and z belong
    // to other sections.
    EXPECT_EQ(doc.Keys("s"), (std::vector<std::string>{"k", "j"}));
}

}  // namespace
}  // namespace velmora::app

#include "app/ini_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace velmora::app {
namespace {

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
    EXPECT_EQ(IniDocument::Parse(doc.Serialize()).Get("s", c.key), std::string(c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniSet,
    ::testing::Values(
        SetCase{"EmptyFile", "", "k", "v", "[s]\r\nk=v\r\n"},
        SetCase{"ReplacesInPlace", "[s]\na=1\nk=old\nb=2\n", "k", "new",
                "[s]\r\na=1\r\nk=new\r\nb=2\r\n"},
        SetCase{"AddsAtEndOfSectionBeforeBlankLines", "[s]\na=1\n\n[t]\nk=9\n", "k", "v",
                "[s]\r\na=1\r\nk=v\r\n\r\n[t]\r\nk=9\r\n"},
        SetCase{"AddsSectionAtEnd", "; note\n[t]\nx=1\n\n", "k", "v",
                "; note\r\n[t]\r\nx=1\r\n[s]\r\nk=v\r\n"},
        SetCase{"KeepsCommentsAndForeignLines", "[s]\n;c\ngarbage\nk=1\n", "k", "2",
                "[s]\r\n;c\r\ngarbage\r\nk=2\r\n"},
        SetCase{"QuotesValueWithEdgeBlanks", "[s]\n", "k", " a ", "[s]\r\nk=\" a \"\r\n"},
        SetCase{"QuotesValueThatLooksQuoted", "[s]\n", "k", "\"q\"", "[s]\r\nk=\"\"q\"\"\r\n"},
        SetCase{"EmptyValue", "[s]\nk=1\n", "k", "", "[s]\r\nk=\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniDocument, ListsTheKeysOfASection) {
    const IniDocument doc = IniDocument::Parse("[a]\nx=1\n[s]\nk=1\n;c=2\nj=3\n[t]\nz=1\n");
    EXPECT_EQ(doc.Keys("s"), (std::vector<std::string>{"k", "j"}));
}

}  // namespace
}  // namespace velmora::app

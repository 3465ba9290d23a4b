// Finding entries by name and comparing names: CaseSensitive 1 compares
// bytes, every other value folds ASCII letters.
#include "Support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace archive_test;
using tarnholt::UnZipDWK;

namespace {

// zip -D stores no folder entries, so names.zip holds exactly three entries in this order:
// readme.txt, Docs/Guide.TXT, zeta.txt.
class archive_NameSearch : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LoadArchiveBundle();
        folder_ = std::make_unique<ScratchFolder>();
        std::filesystem::create_directory(*folder_ / "Docs");
        WriteFile(*folder_ / "readme.txt", "readme");
        WriteFile(*folder_ / "Docs" / "Guide.TXT", "guide");
        WriteFile(*folder_ / "zeta.txt", "zeta");
        ASSERT_EQ(0, RunTool({"zip", "-q", "-D", "names.zip", "readme.txt", "Docs/Guide.TXT", "zeta.txt"},
                         folder_->path()));
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override
    {
        archive_ = OpenArchive(*folder_ / "names.zip");
        ASSERT_NE(0, archive_->Handle());
        // Start from the last entry, so a failed search shows whether the
        // current entry stayed.
        archive_->LocateFile(fw::String("zeta.txt"), 1);
        ASSERT_EQ("zeta.txt", archive_->FileName().str());
    }

    static std::unique_ptr<ScratchFolder> folder_;
    fw::Ref<UnZipDWK> archive_;
};

std::unique_ptr<ScratchFolder> archive_NameSearch::folder_;

struct Search {
    char const* title;
    // An absent name stands for a nil string passed to LocateFile.
    std::optional<std::string> name; // nullopt: nil
    int32_t caseSensitive;
    // zeta.txt here means the search failed and left the current entry as SetUp made it.
    char const* current; // the entry current afterwards
    int32_t status;
};
void PrintTo(Search const& c, std::ostream* os) { *os << c.title; }

class archive_LocateFile : public archive_NameSearch, public testing::WithParamInterface<Search> {};

TEST_P(archive_LocateFile, MakesTheMatchingEntryCurrent)
{
    Search const& c = GetParam();
    // 55 is no status the class uses, so a call that forgot to set Lasterror would show up as a
    // failure of every case.
    archive_->setLasterror(55);
    archive_->LocateFile(c.name ? fw::String(*c.name) : fw::String(), c.caseSensitive);
    EXPECT_EQ(c.current, archive_->FileName().str());
    EXPECT_EQ(c.status, archive_->Lasterror());
}

// Every CaseSensitive value but 1 folds, including 2 and -1; a miss returns -100
// (UnzipEndOfListError) and keeps zeta.txt current; a 255-byte name is merely not found, while 256
// bytes are refused with -102 before any search.
INSTANTIATE_TEST_SUITE_P(
    archive, archive_LocateFile,
    testing::Values(Search{"FoldedFor0", "README.TXT", 0, "readme.txt", 0},
                    Search{"FoldedFor2", "README.TXT", 2, "readme.txt", 0},
                    Search{"FoldedForNegative", "README.TXT", -1, "readme.txt", 0},
                    Search{"FoldedInFolders", "docs/guide.txt", 0, "Docs/Guide.TXT", 0},
                    Search{"ExactFor1", "readme.txt", 1, "readme.txt", 0},
                    Search{"OtherCaseMissedFor1", "README.TXT", 1, "zeta.txt", -100},
                    Search{"Missing", "nothing.txt", 0, "zeta.txt", -100},
                    Search{"Nil", std::nullopt, 0, "zeta.txt", -100},
                    Search{"Of255Bytes", std::string(255, 'a'), 0, "zeta.txt", -100},
                    Search{"Of256Bytes", std::string(256, 'a'), 0, "zeta.txt", -102}),
    [](testing::TestParamInfo<Search> const& info) { return std::string(info.param.title); });

TEST_F(archive_NameSearch, FindsNothingWithoutACurrentEntry)
{
    // No directory record at that offset: no entry is current.
    archive_->setOffset(1);
    ASSERT_TRUE(archive_->FileName().isNil());
    archive_->LocateFile(fw::String("readme.txt"), 1);
    EXPECT_EQ(-100, archive_->Lasterror());
    // GoToFirstFile gives back a current entry, so the archive stays usable after the failed
    // search.
    archive_->GoToFirstFile();
    EXPECT_EQ("readme.txt", archive_->FileName().str());
}

struct Comparison {
    std::optional<std::string> name1; // nullopt: nil
    std::string name2;
    int32_t caseSensitive;
    int32_t expected; // for CaseSensitive 1 only its sign counts
};
void PrintTo(Comparison const& c, std::ostream* os)
{
    *os << (c.name1 ? *c.name1 : "<nil>") << " vs " << c.name2 << " (" << c.caseSensitive << ")";
}

class archive_CompareFileNames : public testing::TestWithParam<Comparison> {
protected:
    static void SetUpTestSuite() { LoadArchiveBundle(); }
};

TEST_P(archive_CompareFileNames, FollowsTheCaseRule)
{
    // name1 may be nil; name2 is always a real string.
    Comparison const& c = GetParam();
    int32_t const result
        = UnZipDWK::CompareFileNames(c.name1 ? fw::String(*c.name1) : fw::String(), fw::String(c.name2), c.caseSensitive);
    // For 1 the test keeps only the sign of the result, while the folding modes must answer
    // exactly -1, 0 or 1.
    if (c.caseSensitive == 1)
        EXPECT_EQ(c.expected, (result > 0) - (result < 0)) << result;
    else
        EXPECT_EQ(c.expected, result);
}

// Nil compares equal to the empty string in both modes; '[' (0x5B) sorts after 'A' (0x41), the
// fold of 'a', but before 'a' (0x61) itself; 0x80 read as signed is -128 and sorts below 'Z' when
// folded, while the byte comparison treats it as 128 and puts it above.
INSTANTIATE_TEST_SUITE_P(
    archive, archive_CompareFileNames,
    testing::Values(Comparison{"abc", "ABC", 0, 0}, Comparison{"abc", "ABC", 2, 0}, Comparison{"abc", "ABC", -3, 0},
                    Comparison{"abc", "ABC", 1, 1}, Comparison{"abc", "abc", 1, 0},
                    Comparison{"abc", "abcd", 0, -1}, Comparison{"abcd", "abc", 0, 1},
                    // -1, 0 or 1, not the distance between the bytes.
                    Comparison{"abz", "abc", 0, 1}, Comparison{"aba", "abz", 0, -1},
                    Comparison{std::nullopt, "", 0, 0}, Comparison{std::nullopt, "", 1, 0},
                    // Letters fold to upper case: '[' sorts after 'A'.
                    Comparison{"[", "a", 0, 1}, Comparison{"[", "a", 1, -1},
                    // Folded bytes compare as signed: 0x80 sorts first.
                    Comparison{"a\x80", "aZ", 0, -1}, Comparison{"a\x80", "aZ", 1, 1}));

}

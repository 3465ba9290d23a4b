// The class records the bundle registers, word by word, and their agreement
// with the launcher's lookup keys.
#include "Support.h"

#include "PluginObject.h"
#include "glue/EntrypointTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace archive_test;

namespace {

// offset is where the property's four bytes sit in the instance data.
struct Property {
    char const* name;
    char const* type;
    uint32_t offset;
};

struct Method {
    // Compared byte for byte with what the bundle registers, spacing and case included.
    char const* declaration;
    // True where the record must carry a setter, which here means FilePosition and Offset.
    bool setter;
};

// Expected words for one registered class; the table counts must equal these vectors' sizes.
struct ClassRecord {
    char const* name;
    uint32_t dataSize;
    bool constructor;
    bool destructor;
    std::vector<Property> properties;
    std::vector<Method> methods;
    // Declarations of the class's shared methods, in order.
    std::vector<char const*> shared;
    std::vector<char const*> constants;
};

void PrintTo(ClassRecord const& c, std::ostream* os) { *os << c.name; }

// Constants appended after the class's own in both ZipDWK and UnZipDWK, so their position in each
// list is fixed.
std::vector<char const*> const kSharedConstants = {
    "StrategyDefault=0", "StrategyFiltered=1", "StrategyHuffmanOnly=2", "StrategyRLE=3", "StrategyFixed=4",
    "CompressionNo=0", "CompressionBestSpeed=1", "CompressionBestCompression=9", "CompressionDefault=-1",
    "MethodNone=0", "MethodDeflated=8"};

// a is taken by value and returned with b appended, so the class's own constants come first.
std::vector<char const*> concat(std::vector<char const*> a, std::vector<char const*> const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// dataSize is the end of the last field: UnZipFileInfoDWK's ExternalFileAttributes at 80 plus 4
// gives 84, ZipFileInfoDWK's at 32 gives 36. Properties are listed in declaration order, not
// offset order, as Date at 0 coming last shows.
std::vector<ClassRecord> const kClasses = {
    {"ZipDWK", 8, true, true,
     {{"Lasterror", "integer", 0}, {"Handle", "integer", 4}},
     {{"Constructor(file as folderitem, append as integer)", false},
      {"Write(data as string)", false},
      {"Close(GlobalComment as string=\"\")", false},
      {"CloseFile", false},
      {"CloseFileRaw(UncompressedSize as integer, CRC32 as integer)", false},
      {"CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
       "Comment as String, CompressionMethod as integer, Level as Integer)",
       false},
      {"CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
       "Comment as String, CompressionMethod as integer, Level as Integer, Raw as boolean)",
       false},
      {"CreateFile(Filename as string, FileInfo as ZipFileInfoDWK, ExtraLocal as string, ExtraGlobal as string, "
       "Comment as String, CompressionMethod as integer, Level as Integer, Raw as boolean, WindowBits as integer, "
       "MemLevel as integer, Strategy as integer, Password as string, crcForCtypting as integer)",
       false}},
     {},
     concat({"AppendStatusCreate=0", "AppendStatusCreateAfter=1", "AppendStatusAddInZip=2", "ZipOk=0",
             "ZipParameterError=-102", "ZipBadZipFile=-103", "ZipInternalError=-104"},
            kSharedConstants)},
    {"ZipFileInfoDWK", 36, false, false,
     {{"Second", "integer", 0}, {"Minute", "integer", 4}, {"Hour", "integer", 8}, {"Day", "integer", 12},
      {"Month", "integer", 16}, {"Year", "integer", 20}, {"DosDate", "integer", 24},
      {"InternalFileAttributes", "integer", 28}, {"ExternalFileAttributes", "integer", 32}},
     {{"SetDate(d as date)", false}},
     {},
     {}},
    {"UnZipDWK", 8, true, true,
     {{"Lasterror", "integer", 0}, {"Handle", "integer", 4}},
     {{"FileInfo as UnZipFileInfoDWK", false},
      {"FileName as string", false},
      {"FilePosition as UnZipFilePositionDWK", true},
      {"LocateFile(filename as string, CaseSensitive as integer)", false},
      {"Comment as string", false},
      {"CommentSize as integer", false},
      {"Count as integer", false},
      {"Constructor(file as folderitem)", false},
      {"Close", false},
      {"GoToFirstFile", false},
      {"GoToNextFile", false},
      {"CloseCurrentFile", false},
      {"Position as integer", false},
      {"EOF as integer", false},
      {"ReadCurrentFile(size as integer) as string", false},
      {"Offset as integer", true},
      {"OpenCurrentFile", false},
      {"OpenCurrentFile(password as string)", false},
      {"OpenCurrentFile(byref method as integer, byref level as integer, raw as boolean)", false},
      {"OpenCurrentFile(byref method as integer, byref level as integer, raw as boolean, password as string)", false},
      {"GetLocalExtrafield as string", false}},
     {"CompareFileNames(filename1 as string, filename2 as string, CaseSensitive as integer) as integer"},
     concat({"UnzipOk=0", "UnzipEndOfListError=-100", "UnzipParameterError=-102", "UnzipBadUnZipFile=-103",
             "UnzipInternalError=-104", "UnzipCRCError=-105"},
            kSharedConstants)},
    {"UnZipFileInfoDWK", 84, false, true,
     {{"Second", "integer", 4}, {"Minute", "integer", 8}, {"Hour", "integer", 12}, {"Day", "integer", 16},
      {"Month", "integer", 20}, {"Year", "integer", 24}, {"DosDate", "integer", 44},
      {"InternalFileAttributes", "integer", 76}, {"ExternalFileAttributes", "integer", 80},
      {"Version", "integer", 28}, {"VersionNeeded", "integer", 32}, {"Flag", "integer", 36},
      {"CompressionMethod", "integer", 40}, {"CRC", "integer", 48}, {"CompressedSize", "integer", 52},
      {"UncompressedSize", "integer", 56}, {"SizeFilename", "integer", 60}, {"SizeFileExtra", "integer", 64},
      {"SizeFileComment", "integer", 68}, {"DiskNumStart", "integer", 72}, {"Date", "Date", 0}},
     {},
     {},
     {}},
    {"UnZipFilePositionDWK", 8, false, false,
     {{"PositionInZipDirectory", "integer", 0}, {"NumberOfFile", "integer", 4}},
     {},
     {},
     {}},
};

class archive_Records : public testing::TestWithParam<ClassRecord> {
protected:
    static void SetUpTestSuite() { LoadArchiveBundle(); }

    // ADD_FAILURE is not fatal, so each test then stops on its own ASSERT_TRUE when no record is
    // found.
    PluginClassRecord const* record() const
    {
        PluginClassRecord const* r = fw::FindPluginClass(GetParam().name);
        if (!r)
            ADD_FAILURE() << GetParam().name << " is not registered";
        return r;
    }
};

// Words every class record shares: version 9, no superclass, instance data at offset 24, flags 4
// and all reserved words zero.
TEST_P(archive_Records, HaveTheirWords)
{
    ClassRecord const& c = GetParam();
    PluginClassRecord const* r = record();
    ASSERT_TRUE(r);
    EXPECT_EQ(9u, r->version);
    EXPECT_STREQ(c.name, r->name);
    EXPECT_EQ(nullptr, r->superName);
    EXPECT_EQ(c.dataSize, r->dataSize);
    EXPECT_EQ(24u, r->dataOffset);
    EXPECT_EQ(c.constructor, r->constructor != nullptr);
    EXPECT_EQ(c.destructor, r->destructor != nullptr);
    EXPECT_EQ(c.properties.size(), r->propertyCount);
    EXPECT_EQ(c.methods.size(), r->methodCount);
    EXPECT_EQ(c.constants.size(), r->constantCount);
    EXPECT_EQ(c.shared.size(), r->sharedMethodCount);
    EXPECT_EQ(4u, r->flags);
    for (uint32_t word : r->reserved1)
        EXPECT_EQ(0u, word);
    for (uint32_t word : r->reserved2)
        EXPECT_EQ(0u, word);
    // A table's address is null when its count is 0.
    EXPECT_EQ(r->methodCount == 0, r->methods == nullptr);
    EXPECT_EQ(r->constantCount == 0, r->constants == nullptr);
    EXPECT_EQ(r->sharedMethodCount == 0, r->sharedMethods == nullptr);
}

TEST_P(archive_Records, DeclareTheirMethodsInOrder)
{
    ClassRecord const& c = GetParam();
    PluginClassRecord const* r = record();
    ASSERT_TRUE(r);
    // The count is asserted first, so the indexed reads below cannot run past the table.
    ASSERT_EQ(c.methods.size(), r->methodCount);
    for (size_t i = 0; i < c.methods.size(); ++i) {
        SCOPED_TRACE(c.methods[i].declaration);
        EXPECT_STREQ(c.methods[i].declaration, r->methods[i].declaration);
        EXPECT_NE(nullptr, r->methods[i].function);
        // Only the expected properties carry a setter; every other method's setter is null.
        EXPECT_EQ(c.methods[i].setter, r->methods[i].setter != nullptr);
        EXPECT_EQ(4u, r->methods[i].flags);
    }
    ASSERT_EQ(c.shared.size(), r->sharedMethodCount);
    for (size_t i = 0; i < c.shared.size(); ++i) {
        EXPECT_STREQ(c.shared[i], r->sharedMethods[i].declaration);
        EXPECT_NE(nullptr, r->sharedMethods[i].function);
        // Shared methods never carry a setter.
        EXPECT_EQ(nullptr, r->sharedMethods[i].setter);
        EXPECT_EQ(4u, r->sharedMethods[i].flags);
    }
}

TEST_P(archive_Records, DescribeTheirFields)
{
    ClassRecord const& c = GetParam();
    PluginClassRecord const* r = record();
    ASSERT_TRUE(r);
    ASSERT_EQ(c.properties.size(), r->propertyCount);
    for (size_t i = 0; i < c.properties.size(); ++i) {
        // Each property has no accessor functions, so only its field offset describes where the
        // value lives.
        PluginPropertyRecord const& p = r->properties[i];
        SCOPED_TRACE(c.properties[i].name);
        EXPECT_EQ(nullptr, p.group);
        EXPECT_STREQ(c.properties[i].name, p.name);
        EXPECT_STREQ(c.properties[i].type, p.type);
        EXPECT_EQ(6u, p.flags);
        EXPECT_EQ(kPluginNoAccessor, p.getter);
        EXPECT_EQ(kPluginNoAccessor, p.setter);
        EXPECT_EQ(c.properties[i].offset, p.fieldOffset);
        // The four-byte field must end within dataSize, e.g. offset 80 needs a size of at least
        // 84.
        EXPECT_LE(p.fieldOffset + 4, r->dataSize);
        EXPECT_EQ(0u, p.reserved[0] | p.reserved[1] | p.reserved[2]);
    }
}

TEST_P(archive_Records, ListTheirConstants)
{
    ClassRecord const& c = GetParam();
    PluginClassRecord const* r = record();
    ASSERT_TRUE(r);
    ASSERT_EQ(c.constants.size(), r->constantCount);
    for (size_t i = 0; i < c.constants.size(); ++i) {
        EXPECT_STREQ(c.constants[i], r->constants[i].declaration);
        // Each constant is a single "Name=value" declaration whose reserved words are zero.
        EXPECT_EQ(0u, r->constants[i].reserved[0] | r->constants[i].reserved[1]);
    }
}

// Each instantiated test is named after the class it checks.
INSTANTIATE_TEST_SUITE_P(archive, archive_Records, testing::ValuesIn(kClasses),
                         [](testing::TestParamInfo<ClassRecord> const& info) { return std::string(info.param.name); });

// Every key of the archive classes in the launcher's table finds its
// function: the declarations agree with the keys byte for byte.
TEST(archive_Binding, FillsEveryEntryOfTheArchiveClasses)
{
    LoadArchiveBundle();
    ASSERT_NE(nullptr, tarnholt::gPluginEntrypoints);
    // The loop covers every index from ZipDWK's first entry to UnZipFileInfoDWK's last;
    // EntrypointKey names any entry left at 0.
    for (int entry = tarnholt::kZipDWK_init; entry <= tarnholt::kUnZipFileInfoDWK_exit; ++entry)
        EXPECT_NE(0u, tarnholt::gPluginEntrypoints[entry]) << tarnholt::EntrypointKey(entry);
}

}

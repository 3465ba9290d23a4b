// ZipFileInfoDWK.SetDate: a framework Date (months 1-12) into minizip's
// fields (months 0-11).
#include "Support.h"

#include "Exceptions.h"

#include <gtest/gtest.h>

using namespace archive_test;
using tarnholt::ZipFileInfoDWK;

namespace {

// A date in the framework's terms, with months from 1 to 12.
struct DateCase {
    int32_t year, month, day, hour, minute, second;
};
void PrintTo(DateCase const& c, std::ostream* os) { *os << c.year << "-" << c.month << "-" << c.day; }

class archive_SetDate : public testing::TestWithParam<DateCase> {
protected:
    static void SetUpTestSuite() { LoadArchiveBundle(); }

    // Each test gets a fresh info object with the distinct values 1 to 9, so any field SetDate
    // writes, or wrongly skips, can be told apart.
    void SetUp() override
    {
        info_ = ZipFileInfoDWK::New();
        ASSERT_TRUE(info_);
        // Values SetDate must either replace or leave alone.
        info_->setSecond(1);
        info_->setMinute(2);
        info_->setHour(3);
        info_->setDay(4);
        info_->setMonth(5);
        info_->setYear(6);
        info_->setDosDate(7);
        info_->setInternalFileAttributes(8);
        info_->setExternalFileAttributes(9);
    }

    fw::Ref<ZipFileInfoDWK> info_;
};

TEST_P(archive_SetDate, StoresTheDateWithMonthsFromZero)
{
    DateCase const& c = GetParam();
    fw::Ref<fw::Date> date = fw::New<fw::Date>();
    date->setYear(c.year);
    date->setMonth(c.month);
    date->setDay(c.day);
    date->setHour(c.hour);
    date->setMinute(c.minute);
    date->setSecond(c.second);
    // SetDate copies the six date fields, moves the month down by one, sets DosDate to 0 and
    // leaves both attribute fields alone.
    info_->SetDate(date.get());
    EXPECT_EQ(c.second, info_->Second());
    EXPECT_EQ(c.minute, info_->Minute());
    EXPECT_EQ(c.hour, info_->Hour());
    EXPECT_EQ(c.day, info_->Day());
    // For 2015-3-14 Month reads 2; for 2030-12-31 it reads 11.
    EXPECT_EQ(c.month - 1, info_->Month());
    EXPECT_EQ(c.year, info_->Year());
    // 0: minizip makes the entry's DOS time from the fields.
    EXPECT_EQ(0, info_->DosDate());
    EXPECT_EQ(8, info_->InternalFileAttributes());
    EXPECT_EQ(9, info_->ExternalFileAttributes());
}

INSTANTIATE_TEST_SUITE_P(archive, archive_SetDate,
                         testing::Values(DateCase{2015, 3, 14, 10, 20, 30}, DateCase{1999, 1, 1, 0, 0, 0},
                                         DateCase{2030, 12, 31, 23, 59, 58}));

TEST_F(archive_SetDate, RaisesForNilAndChangesNothing)
{
    try {
        // A nil date must throw; ADD_FAILURE is reached only if SetDate returns normally.
        info_->SetDate(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (fw::Exception const& e) {
        EXPECT_TRUE(dynamic_cast<fw::NilObjectException*>(&e.object()));
        EXPECT_EQ("date is nil or invalid", e.object().Message().str());
    }
    // After the throw every field still holds its SetUp value, so the nil check comes before
    // anything is written.
    EXPECT_EQ(1, info_->Second());
    EXPECT_EQ(2, info_->Minute());
    EXPECT_EQ(3, info_->Hour());
    EXPECT_EQ(4, info_->Day());
    EXPECT_EQ(5, info_->Month());
    EXPECT_EQ(6, info_->Year());
    EXPECT_EQ(7, info_->DosDate());
    EXPECT_EQ(8, info_->InternalFileAttributes());
    EXPECT_EQ(9, info_->ExternalFileAttributes());
}

}

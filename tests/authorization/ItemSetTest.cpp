// Item sets: their list rules, the references they hold, and the rights
// lists the system sees when a set is handed to a request.

#include "VostrelFixture.h"

#include <algorithm>
#include <functional>

using namespace tarnholt;
using namespace vostreltest;

namespace {


// The items are public so the parameter lambdas can reach them through the fixture.
class ItemSetTest : public VostrelTest {
public:
    ItemRef a_ = NewItem("a"), b_ = NewItem("b"), c_ = NewItem("c");

protected:
    // Each test item is held once by the test and once per entry of the set.
    void expectReferencesMatch(AuthorizationItemSetDWK* set)
    {
        // Counts how many entries hold each item; an item held twice should have a count of 3.
        for (AuthorizationItemDWK* item : {a_.get(), b_.get(), c_.get()}) {
            int32_t stored = 0;
            for (int32_t i = 0; i < set->Count(); ++i)
                stored += set->Item(i).get() == item ? 1 : 0;
            EXPECT_EQ(1 + stored, item->refCount()) << item->Name().str();
        }
    }
};

TEST_F(ItemSetTest, AFreshSetIsEmptyAndIgnoresReadsAndRemoves)
{
    SetRef set = AuthorizationItemSetDWK::New();
    EXPECT_EQ(0, set->Count());
    // Reads out of range, negative ones included, give null and no error.
    EXPECT_FALSE(set->Item(0));
    EXPECT_FALSE(set->Item(-1));
    set->Remove(0);
    EXPECT_EQ(0, set->Count());
    set->Append(nullptr);
    EXPECT_EQ(0, set->Count());
    EXPECT_FALSE(set->Item(0));
}

struct ListCase {
    char const* name;
    std::vector<char> start; // items appended first: 'a', 'b', 'c'
    // Gets the set and item c, so a case can assign or append it.
    std::function<void(AuthorizationItemSetDWK&, ItemRef const& c)> change;
    // Comma-separated names, with "<nil>" for a null entry.
    std::string names;
};

class ListRules : public ItemSetTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListRules, ChangeTheListAndKeepOneReferencePerEntry)
{
    ListCase const& k = GetParam();
    SetRef set = AuthorizationItemSetDWK::New();
    // Maps each start letter to its fixture item.
    for (char n : k.start)
        set->Append((n == 'a' ? a_ : n == 'b' ? b_ : c_).get());
    k.change(*set, c_);
    EXPECT_EQ(k.names, Names(set.get()));
    // One more entry than commas, for example "a,b,c" has 2 commas and so 3 entries; an empty
    // string means 0.
    int32_t entries = k.names.empty() ? 0 : static_cast<int32_t>(std::count(k.names.begin(), k.names.end(), ',')) + 1;
    EXPECT_EQ(entries, set->Count());
    // Reading at Count is one past the end and gives null.
    EXPECT_FALSE(set->Item(set->Count()));
    expectReferencesMatch(set.get());
}

// Assigning at or past Count appends, so index 5 on two items gives a,b,c; nil past the end adds
// nothing, nil inside keeps a null entry, and a negative index changes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, ListRules, testing::Values(
    ListCase{"AssignPastTheEndAppends", {'a', 'b'}, [](auto& s, auto& c) { s.setItem(5, c.get()); }, "a,b,c"},
    ListCase{"AssignAtCountAppends", {'a', 'b'}, [](auto& s, auto& c) { s.setItem(2, c.get()); }, "a,b,c"},
    ListCase{"AssignInsideReplaces", {'a', 'b'}, [](auto& s, auto& c) { s.setItem(0, c.get()); }, "c,b"},
    ListCase{"AssignTheSameItemInPlace", {'a', 'b'}, [](auto& s, auto&) { s.setItem(0, s.Item(0).get()); }, "a,b"},
    ListCase{"AssignNilInsideLeavesANullEntry", {'a', 'b'}, [](auto& s, auto&) { s.setItem(0, nullptr); }, "<nil>,b"},
    ListCase{"AssignNilPastTheEndAddsNothing", {'a', 'b'}, [](auto& s, auto&) { s.setItem(2, nullptr); }, "a,b"},
    ListCase{"AssignAtANegativeIndexChangesNothing", {'a', 'b'}, [](auto& s, auto& c) { s.setItem(-1, c.get()); }, "a,b"},
    ListCase{"AssignToAFreshSetAppends", {}, [](auto& s, auto& c) { s.setItem(3, c.get()); }, "c"},
    ListCase{"RemoveMovesLaterEntriesDown", {'a', 'b', 'c'}, [](auto& s, auto&) { s.Remove(0); }, "b,c"},
    ListCase{"RemoveTheLastEntry", {'a', 'b', 'c'}, [](auto& s, auto&) { s.Remove(2); }, "a,b"},
    ListCase{"RemoveOutsideTheListDoesNothing", {'a', 'b'}, [](auto& s, auto&) { s.Remove(2); s.Remove(-1); }, "a,b"},
    ListCase{"RemoveANullEntry", {'a', 'b'}, [](auto& s, auto&) { s.setItem(0, nullptr); s.Remove(0); }, "b"},
    ListCase{"AppendNilAddsNothing", {'a'}, [](auto& s, auto&) { s.Append(nullptr); }, "a"},
    ListCase{"TheSameItemTwiceStandsTwice", {'a'}, [](auto& s, auto&) { s.Append(s.Item(0).get()); }, "a,a"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ItemSetTest, ItemGivesTheCallerAReferenceOfItsOwn)
{
    SetRef set = NewSet({a_.get()});
    ItemRef got = set->Item(0);
    ASSERT_EQ(a_.get(), got.get());
    // The test's, the set's and got's references, so 3.
    EXPECT_EQ(3, a_->refCount());
    got = nullptr;
    EXPECT_EQ(2, a_->refCount());
}

TEST_F(ItemSetTest, DestroyingTheSetGivesBackEveryReference)
{
    SetRef set = NewSet({a_.get(), a_.get(), b_.get(), c_.get()});
    // Clearing entry 3 drops the set's hold on c; a is still in two entries, so its count is 1 + 2
    // = 3.
    set->setItem(3, nullptr);
    EXPECT_EQ(3, a_->refCount());
    set = nullptr;
    EXPECT_EQ(1, a_->refCount());
    EXPECT_EQ(1, b_->refCount());
    EXPECT_EQ(1, c_->refCount());
}

TEST_F(ItemSetTest, ACountWrittenFromOutsideNeverReachesPastTheList)
{
    SetRef set = NewSet({a_.get()});
    // setCount changes only the stored count, not the list.
    set->setCount(1000);
    EXPECT_FALSE(set->Item(500));
    // Every change that finds the list sets Count from it again.
    set->Remove(500);
    EXPECT_EQ(1, set->Count());
    set->Append(b_.get());
    EXPECT_EQ(2, set->Count());
    expectReferencesMatch(set.get());
}

TEST_F(ItemSetTest, AnItemGivesBackItsStringsWhenItGoes)
{
    fw::String name("held name"), value("held value");
    ItemRef item = NewItem(name, value);
    HostString* n = name.get();
    // Ours and the item's.
    EXPECT_EQ(2, n->refCount);
    item = nullptr;
    EXPECT_EQ(1, n->refCount);
    EXPECT_EQ(1, value.get()->refCount);
}

// What the system is asked for, seen in the rights it grants back: the
// stand-in returns the requested items it granted.
struct RightsCase {
    char const* name;
    // Gets the fixture, so a case can build its set from the test items.
    std::function<SetRef(ItemSetTest&)> build;
    int32_t status;
    std::string granted;
};

class RightsList : public ItemSetTest, public testing::WithParamInterface<RightsCase> {};

TEST_P(RightsList, HoldsTheSetsItemsUpToCount)
{
    Policy policy("a allow\nb allow\nc allow\n");
    auto auth = NewAuthorized();
    SetRef set = GetParam().build(*this);
    SetRef out;
    // Extension only; the policy allows all three names, so what comes back shows what was asked
    // for.
    auth->Authorize(set.get(), auth->kAuthorizationFlagExtendRights(), out);
    EXPECT_EQ(GetParam().status, auth->LastError());
    EXPECT_EQ(GetParam().granted, out ? Names(out.get()) : "<no set>");
}

INSTANTIATE_TEST_SUITE_P(Cases, RightsList, testing::Values(
    RightsCase{"EveryItemInOrder", [](auto& t) { return NewSet({t.a_.get(), t.b_.get(), t.c_.get()}); }, 0, "a,b,c"},
    RightsCase{"NullEntriesAreLeftOut",
               [](auto& t) { SetRef s = NewSet({t.a_.get(), t.b_.get()}); s->setItem(0, nullptr); return s; }, 0, "b"},
    RightsCase{"OnlyTheFirstCountEntries",
               [](auto& t) { SetRef s = NewSet({t.a_.get(), t.b_.get()}); s->setCount(1); return s; }, 0, "a"},
    RightsCase{"NeverMoreThanTheListHolds",
               [](auto& t) { SetRef s = NewSet({t.a_.get()}); s->setCount(0x10000000); return s; }, 0, "a"},
    // An empty request asks for nothing and grants an empty set.
    RightsCase{"NoList", [](auto&) { return AuthorizationItemSetDWK::New(); }, 0, "<no set>"},
    RightsCase{"NoSet", [](auto&) { return SetRef(); }, 0, "<no set>"},
    // A nil name goes to the system as an empty one, which it refuses.
    RightsCase{"NilName", [](auto&) { return NewSet({NewItem(fw::String()).get()}); }, kInvalidSet, "<no set>"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ItemSetTest, GrantedRightsComeBackAsNewItems)
{
    Policy policy("x allow\nplain allow\n");
    auto auth = NewAuthorized();
    // Three bytes with a NUL inside, which must survive the round trip at full length.
    std::string const bytes("v\0\xff", 3);
    SetRef set = NewSet({NewItem("x", fw::String(bytes, kEncodingUTF8), 7).get(), NewItem("plain").get()});
    SetRef out;
    auth->Authorize(set.get(), auth->kAuthorizationFlagExtendRights(), out);
    ASSERT_TRUE(out);
    ASSERT_EQ(2, out->Count());

    ItemRef x = out->Item(0);
    // The granted item is a new object, not the one that was requested.
    EXPECT_NE(set->Item(0).get(), x.get());
    EXPECT_EQ("x", x->Name().str());
    EXPECT_EQ(kEncodingUTF8, x->Name().encoding());
    EXPECT_EQ(bytes, x->Value().str());
    // The value comes back tagged as raw bytes, though it was sent as UTF-8.
    EXPECT_EQ(kEncodingBytes, x->Value().encoding());
    // Flags go through unchanged.
    EXPECT_EQ(7, x->Flags());
    // No value comes back as nil, not as an empty string.
    EXPECT_TRUE(out->Item(1)->Value().isNil());

    // The set held the only reference of each new item.
    EXPECT_EQ(2, x->refCount());
    out = nullptr;
    EXPECT_EQ(1, x->refCount());
    // x keeps its strings after the set that made it is gone.
    EXPECT_EQ("x", x->Name().str());
}

}

/*
 * Tests SharedResource's shared ownership with int* values whose release function counts its calls
 * in g_released; each test resets the counter first. It also checks that the engine's release
 * functions walk whole chains, and that Exception carries its code, aux and texts.
 */
#include "base/engine/SharedResource.h"

#include "base/engine/EngineException.h"
#include "base/engine/EngineIds.h"
#include "base/engine/EngineRecords.h"

#include <gtest/gtest.h>

using namespace Forms::Engine;

namespace {

// Raw C-style records and release functions are what the holder under test manages.
// NOLINTBEGIN(cppcoreguidelines-owning-memory)

int g_released = 0;
void CountRelease(int* p)
{
    ++g_released;
    delete p;
}
using CountedHolder = SharedResource<int*, CountRelease>;

// Copies share one box, so resetting a leaves the value alive in b. It is released exactly once,
// when b goes out of scope.
TEST(SharedResourceTest, ReleasesOnceWhenTheLastHolderGoes)
{
    g_released = 0;
    {
        CountedHolder a(new int(5));
        CountedHolder b = a;
        a.Reset();
        EXPECT_EQ(g_released, 0);
        EXPECT_EQ(*b.Get(), 5);
    }
    EXPECT_EQ(g_released, 1);

    // A null value creates no box, so the holder tests false.
    CountedHolder none(nullptr);
    EXPECT_FALSE(none);
}

TEST(SharedResourceTest, DetachClearsTheValueForEveryHolder)
{
    g_released = 0;
    int* taken = nullptr;
    {
        CountedHolder a(new int(7));
        CountedHolder b = a;
        // Detach nulls the shared value, so neither holder releases it; the caller owns it and
        // deletes it below.
        taken = b.Detach();
        EXPECT_FALSE(a);
    }
    EXPECT_EQ(g_released, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);
    delete taken;
}

// Exchange hands back the old value without releasing it. The empty holder then adopts old. At
// scope end both boxes release their values, new int(2) and old, giving a count of 2.
TEST(SharedResourceTest, ExchangeSwapsTheValueForEveryHolderWithoutReleasing)
{
    g_released = 0;
    int* old = new int(1);
    {
        CountedHolder a(old);
        CountedHolder b = a;
        EXPECT_EQ(a.Exchange(new int(2)), old);
        EXPECT_EQ(*b.Get(), 2);
        EXPECT_EQ(g_released, 0);

        CountedHolder empty;
        EXPECT_EQ(empty.Exchange(old), nullptr);
        EXPECT_EQ(*empty.Get(), 1);
    }
    EXPECT_EQ(g_released, 2);
}

TEST(EngineRecordsTest, ReleaseFunctionsFreeWholeChains)
{
    // Run under the sanitizer build these show leaks or double frees in the chain walks.
    auto* errors = new _MSG_ERRORCODE_LIST_T;
    errors->next = new _MSG_ERRORCODE_LIST_T;
    errors->next->detail = "second";
    F_MSG_ERRORCODE_LIST_T(errors);
    F_MSG_ERRORCODE_LIST_T(nullptr);

    auto* ghosts = new _GHOST_ITEM_T;
    ghosts->children = new _GHOST_ITEM_T;
    ghosts->children->children = new _GHOST_ITEM_T;
    ghosts->next = new _GHOST_ITEM_T;
    F_GHOST_ITEM_T(ghosts);

    auto* list = new MtfTemplateList;
    MtfTemplateList* tail = list;
    // A 100000-entry chain makes a destructor that recursed once per entry run far deeper than an
    // iterative one.
    for (int i = 0; i < 100000; ++i) {
        tail = tail->next = new MtfTemplateList;
    }
    delete list;

    // The embedded NUL checks that MakeRaw copies by length, keeping all 4 bytes, and that View
    // uses that length too.
    RAW_T* raw = MakeRaw(std::string_view("AB\0C", 4));
    EXPECT_EQ(raw->length, 4u);
    EXPECT_EQ(raw->View(), std::string_view("AB\0C", 4));
    F_RAW_T(raw);
}

TEST(EngineExceptionTest, CarriesCodeAuxAndTexts)
{
    Exception e(kNoTemplateFile, "Template has no file", "OPGEN", -1);
    EXPECT_STREQ(e.what(), "Template has no file");
    EXPECT_EQ(e.Code(), 40058);
    EXPECT_EQ(e.Aux(), -1);
    EXPECT_EQ(e.Second(), "OPGEN");
}

// NOLINTEND(cppcoreguidelines-owning-memory)
} // namespace

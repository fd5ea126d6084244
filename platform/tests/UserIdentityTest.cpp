/*
 * Checks that CurrentUserName returns the password-database name of the effective user id, as
 * getpwuid reports it.
 */
#include "platform/UserIdentity.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using Platform::CurrentUserName;

namespace {

TEST(UserIdentityTest, NamesTheEffectiveUser)
{
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr) << "the test needs a password entry for its user";
    EXPECT_EQ(CurrentUserName(), entry->pw_name);
}

} // namespace

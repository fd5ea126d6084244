// Time helpers: military zone letters through TZ, the use-local-time flag, checked strftime.
#include "base/log/TimeStamp.h"

#include "base/log/SystemLog.h"
#include "base/log/tests/TestFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

using SystemLog::syslog_set_path;

using namespace TimeStamp;

namespace {

// Sets TZ for the test's lifetime and restores the previous value.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        // The old TZ is kept only when it was set, so the destructor can unset TZ instead of
        // leaving it empty. tzset makes the C library read TZ again.
        if (const char* old = std::getenv("TZ"); old != nullptr) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

// Restores the process-wide flag.
class ScopedLocalTime
{
public:
    // set_use_local_time returns the previous flag, and the destructor puts that value back.
    explicit ScopedLocalTime(int flag) : old_(set_use_local_time(flag)) {}
    ~ScopedLocalTime() { set_use_local_time(old_); }
    ScopedLocalTime(const ScopedLocalTime&) = delete;
    ScopedLocalTime& operator=(const ScopedLocalTime&) = delete;

private:
    int old_;
};

TEST(TimeStampTest, LocalZoneLetterFollowsTheOffset)
{
    struct Case
    {
        const char* tz; // POSIX TZ: the sign is west of UTC
        char letter;
    };
    // In POSIX TZ a minus sign is east of UTC. "XXX-1" gives 'A', and -10 gives 'K' because J is
    // skipped. "XXX+1" is west and gives 'N'. Half hours give -5:30 'E' and +3:30 'P'. The last
    // rule keeps daylight saving all year, so the offset is +2 and the letter is 'B'.
    const Case cases[] = {
        {"UTC0", 'Z'},
        {"XXX-1", 'A'},
        {"XXX-9", 'I'},
        {"XXX-10", 'K'},
        {"XXX-12", 'M'},
        {"XXX+1", 'N'},
        {"XXX+5", 'R'},
        {"XXX+12", 'Y'},
        {"XXX-5:30", 'E'},
        {"XXX+3:30", 'P'},
        {"XXX-1YYY,0/0,365/25", 'B'}, // daylight saving all year round: +2
    };
    for (const Case& c : cases) {
        const ScopedTimeZone zone(c.tz);
        EXPECT_EQ(c.letter, local_zone_letter()) << c.tz;
    }
}

TEST(TimeStampTest, ZoneLetterIsZuluUnlessLocalTimeIsUsed)
{
    const ScopedTimeZone zone("XXX-1");
    {
        const ScopedLocalTime utc(0);
        EXPECT_EQ('Z', zone_letter());
        // The return values show the previous flag: 0 first, then 1.
        EXPECT_EQ(0, set_use_local_time(1));
        EXPECT_EQ('A', zone_letter());
        EXPECT_EQ(1, set_use_local_time(0));
    }
}

TEST(TimeStampTest, CurrentTimeAndMonthNameFollowTheFlag)
{
    const ScopedTimeZone zone("XXX-10");
    const ScopedLocalTime local(1);
    const std::tm localNow = current_time();
    set_use_local_time(0);
    const std::tm utcNow = current_time();
    // Adding 24 keeps the difference positive when local time has passed midnight and UTC has not:
    // for local 3 and UTC 17, (3 - 17 + 24) % 24 = 10.
    const int hours = ((localNow.tm_hour - utcNow.tm_hour) + 24) % 24;
    EXPECT_EQ(10, hours);

    static const char* const kNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    EXPECT_EQ(kNames[current_time().tm_mon], current_month_name());
}

TEST(TimeStampTest, TimestampFormatsOrLogsTheFailure)
{
    logtest::TestFolder folder;
    syslog_set_path(folder / "teal.syslog");

    char buffer[32];
    // "%Y" gives four digits, which fit easily in 32 bytes.
    ASSERT_EQ(0, timestamp("%Y", buffer, sizeof buffer));
    EXPECT_EQ(4U, std::string(buffer).size());

    char tiny[3];
    EXPECT_EQ(TIMESTAMP_FAILED, timestamp("%Y-%m-%d", tiny, sizeof tiny));
    const std::string log = logtest::ReadWhole(folder / "teal.syslog");
    EXPECT_NE(std::string::npos,
              log.find(" : time_stmp $Revision: 1.4 $ 96, timestamp(): strftime() failed - "
                       "returned 0\n"))
        << log;
}

} // namespace

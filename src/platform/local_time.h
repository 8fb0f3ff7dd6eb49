// Host times as local calendar dates and clock times, field for field what localtime_r gives,
// without a call into the C library for every file of a walk.
#pragma once

#include <ctime>

namespace vexa::platform {

struct LocalClock {
  int year = 1900;  // as tm_year + 1900: 1900 when the time cannot be converted at all
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;   // 0-60
};

// The local date and time of `time` in the zone the C library has (localtime_r's answer). The
// offset from UTC is kept for each UTC day once localtime_r agrees at both of its ends with the
// same offset; a day on which the offset changes (or any arithmetic disagrees, as with leap
// seconds) is asked of localtime_r time by time.
LocalClock LocalTimeOf(std::time_t time);

// Reads the zone again (tzset) and forgets every offset kept: for after TZ has changed.
void ForgetTimeZone();

}  // namespace vexa::platform

// Host times as local calendar dates and clock times, field for field what localtime_r gives,
// without a call into the C library for every file of a walk.
#pragma once

#include <cstdint>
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

// The UTC times [from, to) around a time that share its local date and offset, and the UTC time
// of that date's local midnight, good while the zone is `zone` (ZoneGeneration). Empty (from ==
// to) when the time was asked of localtime_r.
struct LocalDaySpan {
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::int64_t midnight = 0;
  unsigned zone = 0;
};
// LocalTimeOf, also telling the span of its local day.
LocalClock LocalTimeOf(std::time_t time, LocalDaySpan& span);
// Changes whenever the zone is read again (ForgetTimeZone); never 0.
unsigned ZoneGeneration();

// Reads the zone again (tzset) and forgets every offset kept: for after TZ has changed.
void ForgetTimeZone();

}  // namespace vexa::platform

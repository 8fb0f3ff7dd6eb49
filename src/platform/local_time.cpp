// Local times by a per-day offset checked against localtime_r, falling back to it on the days
// where the offset changes: the same answers for a fraction of the cost.
#include "platform/local_time.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vexa::platform {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// Beyond this a time is left to localtime_r alone (no day arithmetic near the ends of time_t).
constexpr std::int64_t kArithmeticLimit = std::int64_t{1} << 40;

std::atomic<unsigned> zoneGeneration{1};

// a / b rounded down, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : a / b - (a % b != 0); }

LocalClock FromTm(const std::tm& local) {
  return LocalClock{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// localtime_r's answer; the fields of an all-zero tm when it has none, as a caller that ignored
// its failure would read them.
LocalClock AskLibrary(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return FromTm(local);
}

// A civil date: the proleptic Gregorian days-from-civil inverse.
struct CivilDate {
  std::int64_t days = INT64_MIN;  // since 1970-01-01
  int year = 1970;
  int month = 1;
  int day = 1;
};

CivilDate DateOfDay(std::int64_t days) {
  const std::int64_t z = days + 719'468;
  const std::int64_t era = FloorDiv(z, 146'097);
  const std::int64_t dayOfEra = z - era * 146'097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return CivilDate{days, year, month, day};
}

// The clock of `seconds` (since 1970-01-01 00:00, zone-free) on `date`, the day that holds it.
LocalClock ClockOn(const CivilDate& date, std::int64_t seconds) {
  const int secondOfDay = static_cast<int>(seconds - date.days * kSecondsPerDay);
  const int hour = secondOfDay / 3600;
  const int minuteOfDay = secondOfDay / 60;
  return LocalClock{date.year, date.month, date.day, hour, minuteOfDay - hour * 60, secondOfDay - minuteOfDay * 60};
}

// The civil date and clock of a count of seconds since 1970-01-01 00:00 in a zone-free calendar.
LocalClock Civil(std::int64_t seconds) { return ClockOn(DateOfDay(FloorDiv(seconds, kSecondsPerDay)), seconds); }

// What is known of one UTC day. Its local times fall on at most two local days, whose dates are
// worked out once with the offset, so a time of the day costs no calendar arithmetic.
struct DayOffset {
  std::int64_t day = INT64_MIN;
  long offset = 0;     // seconds east of UTC for the whole day
  bool mixed = false;  // the offset changes on this day, or arithmetic disagrees with localtime_r
  std::array<CivilDate, 2> dates{};  // the local days of its first second and of the next day
};

struct DayCache {
  unsigned generation = 0;
  std::array<DayOffset, 64> days{};
};

bool Same(const LocalClock& a, const LocalClock& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

// Learns one UTC day: one offset at its first and last second that the arithmetic reproduces
// at both, or mixed.
DayOffset LearnDay(std::int64_t day) {
  DayOffset known;
  known.day = day;
  known.mixed = true;
  std::tm first{};
  std::tm last{};
  const std::time_t start = static_cast<std::time_t>(day * kSecondsPerDay);
  const std::time_t end = start + kSecondsPerDay - 1;
  if (localtime_r(&start, &first) == nullptr || localtime_r(&end, &last) == nullptr) return known;
  if (first.tm_gmtoff != last.tm_gmtoff) return known;
  known.offset = first.tm_gmtoff;
  known.mixed = !Same(Civil(start + known.offset), FromTm(first)) || !Same(Civil(end + known.offset), FromTm(last));
  const std::int64_t firstLocalDay = FloorDiv(start + known.offset, kSecondsPerDay);
  known.dates = {DateOfDay(firstLocalDay), DateOfDay(firstLocalDay + 1)};
  return known;
}

}  // namespace

// The stretch of UTC times that last fell on one local date with one offset: a walk's files
// mostly share a few days, so most times are found here at once.
struct LastSpan {
  unsigned generation = 0;
  std::int64_t from = 0;  // [from, to): UTC seconds
  std::int64_t to = 0;
  long offset = 0;
  CivilDate date;
};

LocalClock LocalTimeOf(std::time_t time) {
  LocalDaySpan span;
  return LocalTimeOf(time, span);
}

unsigned ZoneGeneration() { return zoneGeneration.load(std::memory_order_relaxed); }

LocalClock LocalTimeOf(std::time_t time, LocalDaySpan& span) {
  const std::int64_t seconds = time;
  const unsigned generation = zoneGeneration.load(std::memory_order_relaxed);
  thread_local LastSpan last;
  if (last.generation == generation && seconds >= last.from && seconds < last.to) {
    span = LocalDaySpan{last.from, last.to, last.date.days * kSecondsPerDay - last.offset, generation};
    return ClockOn(last.date, seconds + last.offset);
  }
  if (seconds <= -kArithmeticLimit || seconds >= kArithmeticLimit) return AskLibrary(time);
  // Made on first use: as initialised thread-local data it would be copied in at every start.
  thread_local std::unique_ptr<DayCache> room;
  if (!room) room = std::make_unique<DayCache>();
  DayCache& cache = *room;
  if (cache.generation != generation) cache = DayCache{generation, {}};
  const std::int64_t day = FloorDiv(seconds, kSecondsPerDay);
  DayOffset& known = cache.days[static_cast<std::size_t>(day) % cache.days.size()];
  if (known.day != day) known = LearnDay(day);
  if (known.mixed) return AskLibrary(time);
  const std::int64_t local = seconds + known.offset;
  const bool nextDay = local - known.dates[0].days * kSecondsPerDay >= kSecondsPerDay;  // the day holds both
  const CivilDate& date = known.dates[nextDay ? 1 : 0];
  // This UTC day's times on that local date: the UTC day cut to the local day.
  const std::int64_t midnight = date.days * kSecondsPerDay - known.offset;
  last = LastSpan{generation, std::max(day * kSecondsPerDay, midnight),
                  std::min((day + 1) * kSecondsPerDay, midnight + kSecondsPerDay), known.offset, date};
  span = LocalDaySpan{last.from, last.to, midnight, generation};
  return ClockOn(date, local);
}

void ForgetTimeZone() {
  tzset();
  zoneGeneration.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vexa::platform

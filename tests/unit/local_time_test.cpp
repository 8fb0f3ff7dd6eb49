// Local times by the per-day offset against localtime_r itself: zones with summer time either
// way, half-hour and odd offsets, a skipped day, leap seconds, times before 1970, far times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/local_time.h"

namespace vexa::platform {
namespace {

// Sets TZ for the test's life and puts the old value back after.
class ZoneScope {
 public:
  explicit ZoneScope(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone.c_str(), 1);
    ForgetTimeZone();
  }
  ~ZoneScope() {
    if (old_) setenv("TZ", old_->c_str(), 1); else unsetenv("TZ");
    ForgetTimeZone();
  }

 private:
  std::optional<std::string> old_;
};

std::string Describe(const LocalClock& c) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return text;
}

std::string Expected(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return Describe(LocalClock{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec});
}

long OffsetAt(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local.tm_gmtoff;
}

// The first second in (low, high] with the offset of `high`, where low's offset differs.
std::time_t TransitionIn(std::time_t low, std::time_t high) {
  const long after = OffsetAt(high);
  while (high - low > 1) {
    const std::time_t middle = low + (high - low) / 2;
    (OffsetAt(middle) == after ? high : low) = middle;
  }
  return high;
}

// Times every 15,013 s from 1978 to 2040, and each second from a minute before to a minute
// after each change of offset found between two of them, plus an hour each side by minutes.
std::vector<std::time_t> TimesToCompare() {
  std::vector<std::time_t> times;
  const std::time_t from = 252'460'800;  // 1978-01-01
  const std::time_t to = 2'208'988'800;  // 2040-01-01
  for (std::time_t t = from; t < to; t += 15013) {
    times.push_back(t);
    if (OffsetAt(t) == OffsetAt(t + 15013)) continue;
    const std::time_t change = TransitionIn(t, t + 15013);
    for (std::time_t s = change - 60; s <= change + 60; ++s) times.push_back(s);
    for (std::time_t s = change - 3600; s <= change + 3600; s += 60) times.push_back(s);
  }
  return times;
}

TEST(LocalTime, AgreesWithLocaltimeInEveryZoneAcrossItsChanges) {
  const std::vector<std::string> zones = {
      "UTC0", "EST5EDT,M3.2.0,M11.1.0", "America/New_York", "Europe/London", "Europe/Dublin",
      "Australia/Lord_Howe", "Asia/Kathmandu", "Pacific/Apia", "Africa/Casablanca", "America/Sao_Paulo",
      "right/Europe/Berlin"};
  for (const std::string& zone : zones) {
    if (zone.find('/') != std::string::npos && !std::filesystem::exists("/usr/share/zoneinfo/" + zone)) {
      std::printf("zone %s is not installed: not compared\n", zone.c_str());
      continue;
    }
    SCOPED_TRACE(zone);
    const ZoneScope scope(zone);
    int mismatches = 0;
    for (const std::time_t t : TimesToCompare()) {
      const std::string expected = Expected(t);
      const std::string got = Describe(LocalTimeOf(t));
      if (got == expected) continue;
      ADD_FAILURE() << "time " << t << ": " << got << ", localtime_r " << expected;
      if (++mismatches == 5) break;
    }
  }
}

TEST(LocalTime, AgreesBeforeTheEpochAndFarOut) {
  const ZoneScope scope("Europe/Berlin");
  const std::vector<std::time_t> times = {-1,          -86'400,           -86'401,        -2'208'988'800, 0,
                                          86'399,      4'102'444'800,     4'354'819'199,  (std::time_t{1} << 40) - 1,
                                          std::time_t{1} << 40, -(std::time_t{1} << 40)};
  for (const std::time_t t : times) {
    SCOPED_TRACE(std::to_string(t));
    EXPECT_EQ(Describe(LocalTimeOf(t)), Expected(t));
  }
}

TEST(LocalTime, FollowsANewZoneOnceTold) {
  const std::time_t summer = 1'720'000'000;  // 2024-07-03 09:46:40 UTC
  {
    const ZoneScope scope("UTC0");
    EXPECT_EQ(Describe(LocalTimeOf(summer)), "2024-07-03 09:46:40");
  }
  const ZoneScope scope("America/New_York");
  if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) GTEST_SKIP() << "no tzdata";
  EXPECT_EQ(Describe(LocalTimeOf(summer)), "2024-07-03 05:46:40");
}

}  // namespace
}  // namespace vexa::platform

// Short names of generated directories against a plain statement of the rule (the basis from a
// cleaned copy of the name, a set of the names taken, tails tried from 1): byte for byte equal.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace vexa::dos {
namespace {

bool Lossy(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x7F || byte < 0x20 || std::string_view("+,;=[]*?<>|\":\\/").find(c) != std::string_view::npos;
}
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The rule as plainly as it is told: drop blanks and leading dots, upper case, lossy bytes as
// "_"; base to the first dot (8 at most), extension the first 3 after the last dot; a valid
// 8.3 name stays as it is when free, else the first free tail ~N with the base cut to fit.
std::vector<std::string> ReferenceShortNames(const std::vector<std::string>& hostNames) {
  std::set<std::string> taken;
  std::vector<std::string> names;
  for (const std::string& host : hostNames) {
    std::string kept;
    for (char c : host) {
      if (c == ' ' || (c == '.' && kept.empty())) continue;
      kept.push_back(Lossy(c) ? '_' : Upper(c));
    }
    std::string upper;
    for (char c : host) upper.push_back(Upper(c));
    std::string name;
    const bool valid = host.size() <= 12 && IsValidShortName(upper) && upper.find(' ') == std::string::npos;
    if (valid && !taken.contains(upper)) {
      name = upper;
    } else {
      const std::string base = kept.substr(0, std::min<std::size_t>(kept.find('.'), 8));
      const std::size_t lastDot = kept.rfind('.');
      const std::string extension = lastDot == std::string::npos ? "" : kept.substr(lastDot + 1, 3);
      for (unsigned n = 1;; ++n) {
        const std::string tail = "~" + std::to_string(n);
        name = base.substr(0, tail.size() >= 8 ? 0 : 8 - tail.size()) + tail + (extension.empty() ? "" : "." + extension);
        if (!taken.contains(name)) break;
      }
    }
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

// Names of every kind: valid 8.3 ones in any case, long ones sharing a few bases (so tails run
// high), blanks, leading and many dots, lossy and non-ASCII bytes, very long names.
std::string RandomName(std::mt19937& random) {
  static const std::vector<std::string> stems = {"report", "Read Me", "a", "setup", "x.y.z", "..hidden", "data~1",
                                                 "WORD", "long file name", "caf\xC3\xA9", "a+b", "[tag]"};
  static const std::vector<std::string> tails = {"", ".txt", ".TXT", ".tar.gz", ".c", ".", "..", ".jpeg", " .doc",
                                                 ".d;x", "~2"};
  std::string name = stems[random() % stems.size()];
  if (random() % 3 == 0) name += std::to_string(random() % 40);
  if (random() % 7 == 0) name += std::string(random() % 200, 'q');
  name += tails[random() % tails.size()];
  return name;
}

TEST(DosNamesReference, GeneratedDirectoriesGetTheRuleSNames) {
  std::mt19937 random(20);
  for (int directory = 0; directory < 300; ++directory) {
    std::set<std::string> unique;
    const int size = static_cast<int>(random() % (directory % 10 == 0 ? 2000 : 60)) + 1;
    while (static_cast<int>(unique.size()) < size) unique.insert(RandomName(random));
    const std::vector<std::string> hostNames(unique.begin(), unique.end());  // a listing is in byte order
    const std::vector<std::string> expected = ReferenceShortNames(hostNames);
    const std::vector<std::string> got = MakeShortNames(hostNames);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], expected[i]) << "directory " << directory << ", host name \"" << hostNames[i] << "\"";
    }
  }
}

}  // namespace
}  // namespace vexa::dos

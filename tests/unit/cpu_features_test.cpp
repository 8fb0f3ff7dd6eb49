// The processor check of the checksum code against the compiler's own survey: the same answer for
// each instruction set, so the checksum takes the same path as before on every machine.
#include <gtest/gtest.h>

#include "platform/cpu_features.h"

namespace vexa::platform {
namespace {

#if defined(__x86_64__)
TEST(CpuFeatures, AgreeWithTheCompilersSurvey) {
  __builtin_cpu_init();
  const bool fold = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  const bool wide = fold && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
  EXPECT_EQ(CpuCanFold(), fold);
  EXPECT_EQ(CpuCanFoldWide(), wide);
  EXPECT_EQ(CpuCanFoldWide(), wide) << "asked again: the kept answer";
}
#endif

}  // namespace
}  // namespace vexa::platform

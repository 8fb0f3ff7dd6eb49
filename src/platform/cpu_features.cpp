// The processor's features read with CPUID and XGETBV when first asked: the compiler's own check
// would run its whole feature survey in a constructor before main, a trap per CPUID on a VM.
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vexa::platform {
namespace {

#if defined(__x86_64__)
struct Features {
  bool fold = false;
  bool foldWide = false;
};

// The register states the system saves for us (XCR0); 0 when it does not let us ask.
unsigned long long EnabledStates(unsigned ecx1) {
  constexpr unsigned kOsXsave = 1u << 27;
  if ((ecx1 & kOsXsave) == 0) return 0;
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<unsigned long long>(high) << 32) | low;
}

// One survey: leaf 1 for PCLMULQDQ and SSE4.1, leaf 7 for AVX-512F and VPCLMULQDQ, which need
// the SSE, AVX, opmask and both upper ZMM states enabled as well.
Features Survey() {
  Features features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.fold = (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
  constexpr unsigned long long kZmmStates = 0xE6;  // SSE, AVX, opmask, ZMM_Hi256, Hi16_ZMM
  const bool wideStates = (EnabledStates(ecx) & kZmmStates) == kZmmStates;
  unsigned ebx7 = 0, ecx7 = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx7, &ecx7, &edx) == 0) return features;
  features.foldWide = features.fold && wideStates && (ebx7 & bit_AVX512F) != 0 && (ecx7 & bit_VPCLMULQDQ) != 0;
  return features;
}

const Features& Known() {
  static const Features features = Survey();
  return features;
}
#endif

}  // namespace

#if defined(__x86_64__)
bool CpuCanFold() { return Known().fold; }
bool CpuCanFoldWide() { return Known().foldWide; }
#else
bool CpuCanFold() { return false; }
bool CpuCanFoldWide() { return false; }
#endif

}  // namespace vexa::platform

// Test switches in the file layer: "fail the Nth host operation of kind K with errno E", and
// "end the process right after the Nth host operation", each counted from when it is armed, so
// every I/O error path and every instant a crash can strike can be driven one at a time.
#pragma once

#include <functional>
#include <utility>

namespace vexa::dos {

// The host operations the file layer counts. Any counts every one of them.
enum class FaultKind { Open, Read, Write, Sync, Rename, Remove, Close, MakeDir, List, ChangeMode, Any };

// What to fail. With error 0 nothing fails: only `before` runs (a disk pulled out at that moment).
struct FaultPlan {
  FaultKind kind = FaultKind::Any;
  int nth = 1;                   // the operation of that kind that fails, 1 = the first after arming
  int error = 0;                 // the errno it fails with
  bool sticky = false;           // every later operation of that kind fails the same way too
  std::function<void()> before;  // run once, just before the nth operation
};

// Arms the switch; counting starts at zero. Disarming (or arming again) forgets the old plan.
void ArmFault(FaultPlan plan);
void DisarmFault();
// Operations of the plan's kind seen since arming, and whether the nth was reached.
int FaultOperationsSeen();
bool FaultWasHit();
// The kind of the operation that was hit (for a plan of FaultKind::Any), and its name.
FaultKind FaultHitKind();
const char* FaultKindName(FaultKind kind);

// The crash switch: once armed with N, the process ends with _exit(kCrashExitCode) when the
// operation after the Nth is about to start, so nothing touches the disk after the Nth. Counts
// every operation the file layer announces, failing or not (N = 0: before the first).
constexpr int kCrashExitCode = 86;
void ArmCrash(int nth);
void DisarmCrash();
// Operations announced since the crash switch was armed.
int CrashOperationsSeen();

namespace detail {
extern bool faultArmed;  // a plan or the crash switch is armed
bool CountOperation(FaultKind kind);
void CountUnfailingOperation();
}  // namespace detail

// Asked by the file layer just before each host operation of `kind`. True: the operation must
// not run and must fail with errno, which is set. Off (the default) this is a single branch.
inline bool FaultInjected(FaultKind kind) {
  if (!detail::faultArmed) [[likely]] return false;
  return detail::CountOperation(kind);
}

// Announced just before a host operation that no plan fails (removing scratch files, putting
// old contents back after a failure): only the crash switch counts it.
inline void UnfailingOperation() {
  if (detail::faultArmed) [[unlikely]] detail::CountUnfailingOperation();
}

// close() as the switch sees it: the descriptor is closed either way, as after a failed close.
int CloseCounted(int fd);

// Arms a plan for a scope (tests).
class ScopedFault {
 public:
  explicit ScopedFault(FaultPlan plan) { ArmFault(std::move(plan)); }
  ~ScopedFault() { DisarmFault(); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace vexa::dos

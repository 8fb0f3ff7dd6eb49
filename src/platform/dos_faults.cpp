// The fault switches of the file layer: one armed plan, a counter of the operations of its kind,
// the errno handed to the operation that is to fail; and the crash switch's own counter.
#include "platform/dos_faults.h"

#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <utility>

namespace vexa::dos {

namespace detail {
bool faultArmed = false;
}  // namespace detail

namespace {

FaultPlan gPlan;
bool gPlanArmed = false;
int gSeen = 0;
bool gHit = false;
FaultKind gHitKind = FaultKind::Any;

bool gCrashArmed = false;
int gCrashAfter = 0;
int gCrashSeen = 0;

void UpdateArmed() { detail::faultArmed = gPlanArmed || gCrashArmed; }

// Counts one operation for the crash switch; ends the process before the one after the Nth.
void CountForCrash() {
  if (!gCrashArmed) return;
  if (++gCrashSeen > gCrashAfter) _exit(kCrashExitCode);
}

constexpr const char* kKindNames[] = {"open",  "read",  "write", "sync", "rename", "remove",
                                     "close", "mkdir", "list",  "chmod", "any"};
static_assert(std::size(kKindNames) == static_cast<std::size_t>(FaultKind::Any) + 1);

}  // namespace

void ArmFault(FaultPlan plan) {
  gPlan = std::move(plan);
  gSeen = 0;
  gHit = false;
  gPlanArmed = true;
  UpdateArmed();
}

void DisarmFault() {
  gPlanArmed = false;
  gPlan = FaultPlan{};
  UpdateArmed();
}

void ArmCrash(int nth) {
  gCrashAfter = nth;
  gCrashSeen = 0;
  gCrashArmed = true;
  UpdateArmed();
}

void DisarmCrash() {
  gCrashArmed = false;
  UpdateArmed();
}

int CrashOperationsSeen() { return gCrashSeen; }

void detail::CountUnfailingOperation() { CountForCrash(); }

int FaultOperationsSeen() { return gSeen; }
bool FaultWasHit() { return gHit; }
FaultKind FaultHitKind() { return gHitKind; }
const char* FaultKindName(FaultKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Counts one operation; the nth (and with sticky every later one) fails with the plan's errno.
bool detail::CountOperation(FaultKind kind) {
  CountForCrash();
  if (!gPlanArmed || (gPlan.kind != FaultKind::Any && gPlan.kind != kind)) return false;
  ++gSeen;
  if (gSeen < gPlan.nth) return false;
  if (gSeen == gPlan.nth) {
    gHit = true;
    gHitKind = kind;
    if (gPlan.before) {
      // The action may itself touch the file layer: those calls are not counted.
      const std::function<void()> action = std::move(gPlan.before);
      gPlan.before = nullptr;
      faultArmed = false;
      action();
      UpdateArmed();
    }
  } else if (!gPlan.sticky) {
    return false;
  }
  if (gPlan.error == 0) return false;
  errno = gPlan.error;
  return true;
}

int CloseCounted(int fd) {
  if (!FaultInjected(FaultKind::Close)) return ::close(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace vexa::dos

// The fault switch of the file layer: one armed plan, a counter of the operations of its kind,
// and the errno handed to the operation that is to fail.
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
int gSeen = 0;
bool gHit = false;
FaultKind gHitKind = FaultKind::Any;

constexpr const char* kKindNames[] = {"open",  "read",  "write", "sync", "rename", "remove",
                                     "close", "mkdir", "list",  "chmod", "any"};
static_assert(std::size(kKindNames) == static_cast<std::size_t>(FaultKind::Any) + 1);

}  // namespace

void ArmFault(FaultPlan plan) {
  gPlan = std::move(plan);
  gSeen = 0;
  gHit = false;
  detail::faultArmed = true;
}

void DisarmFault() {
  detail::faultArmed = false;
  gPlan = FaultPlan{};
}

int FaultOperationsSeen() { return gSeen; }
bool FaultWasHit() { return gHit; }
FaultKind FaultHitKind() { return gHitKind; }
const char* FaultKindName(FaultKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Counts one operation; the nth (and with sticky every later one) fails with the plan's errno.
bool detail::CountOperation(FaultKind kind) {
  if (gPlan.kind != FaultKind::Any && gPlan.kind != kind) return false;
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
      faultArmed = true;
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

// The termination hook: one lock-free pointer, so a signal handler may ask whether work is
// waiting, a flag so that the work runs once, and the platform's own cleanups run before it.
#include "platform/termination.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace vexa::platform {
namespace {

std::atomic<TerminationHook> gHook{nullptr};
static_assert(std::atomic<TerminationHook>::is_always_lock_free);
bool gRan = false;
std::array<TerminationCleanup, 4> gCleanups{};

}  // namespace

void InstallTerminationHook(TerminationHook hook) { gHook.store(hook); }

bool TerminationHookInstalled() { return gHook.load() != nullptr; }

std::string RunTerminationHook(int signal) {
  const TerminationHook hook = gHook.load();
  if (gRan) return {};
  gRan = true;
  for (const TerminationCleanup cleanup : gCleanups) {
    if (cleanup != nullptr) cleanup();
  }
  return hook != nullptr ? hook(signal) : std::string();
}

void InstallTerminationCleanup(TerminationCleanup cleanup) {
  if (std::find(gCleanups.begin(), gCleanups.end(), cleanup) != gCleanups.end()) return;
  const auto free = std::find(gCleanups.begin(), gCleanups.end(), nullptr);
  if (free != gCleanups.end()) *free = cleanup;
}

}  // namespace vexa::platform

// The termination hook: one lock-free pointer, so a signal handler may ask whether work is
// waiting, and a flag so that the work runs once.
#include "platform/termination.h"

#include <atomic>

namespace vexa::platform {
namespace {

std::atomic<TerminationHook> gHook{nullptr};
static_assert(std::atomic<TerminationHook>::is_always_lock_free);
bool gRan = false;

}  // namespace

void InstallTerminationHook(TerminationHook hook) { gHook.store(hook); }

bool TerminationHookInstalled() { return gHook.load() != nullptr; }

std::string RunTerminationHook(int signal) {
  const TerminationHook hook = gHook.load();
  if (hook == nullptr || gRan) return {};
  gRan = true;
  return hook(signal);
}

}  // namespace vexa::platform

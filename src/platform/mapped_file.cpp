// Private mappings of record files and their bus-error guard: a handler that, for an address in
// a live mapping, puts zero pages over that mapping and marks it, so the read that faulted goes
// on and the owner learns the file was cut short.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_host.h"

namespace vexa::dos {
namespace {

// The live mappings the handler knows, each slot written only outside the handler, with
// `base` set last (and cleared first) so the handler never sees half a slot.
struct GuardedRange {
  std::atomic<std::uintptr_t> base{0};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> cutShort{false};
};
std::array<GuardedRange, 4> guarded;
struct sigaction previousBusAction {};
bool handlerInstalled = false;
bool mappingsAllowed = true;

void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardedRange& range : guarded) {
    const std::uintptr_t base = range.base.load();
    if (base == 0 || address < base || address - base >= range.size.load()) continue;
    // Zero pages in place of the whole mapping: the faulting read and every later one finds
    // zeros, which no sound catalogue holds where records are checked.
    mmap(reinterpret_cast<void*>(base), range.size.load(), PROT_READ | PROT_WRITE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    range.cutShort.store(true);
    return;
  }
  // Not a mapping of ours: what would have happened without the guard.
  sigaction(SIGBUS, &previousBusAction, nullptr);
  if (previousBusAction.sa_flags & SA_SIGINFO) {
    if (previousBusAction.sa_sigaction != nullptr) previousBusAction.sa_sigaction(signal, info, context);
  } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
    previousBusAction.sa_handler(signal);
  }
}

void InstallHandler() {
  if (handlerInstalled) return;
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  handlerInstalled = sigaction(SIGBUS, &action, &previousBusAction) == 0;
}

GuardedRange* RangeOf(const std::uint8_t* base) {
  for (GuardedRange& range : guarded) {
    if (range.base.load() == reinterpret_cast<std::uintptr_t>(base)) return &range;
  }
  return nullptr;
}

GuardedRange* FreeRange() { return RangeOf(nullptr); }

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

MappedFile::MappedFile(std::uint8_t* base, std::size_t size, int fd) : base_(base), size_(size), fd_(fd) {
  struct stat info {};
  if (fstat(fd_, &info) == 0) {
    fileSize_ = info.st_size;
    modified_ = Nanoseconds(info.st_mtim);
  }
}

MappedFile::~MappedFile() {
  if (GuardedRange* range = RangeOf(base_)) {
    range->base.store(0);
    range->cutShort.store(false);
  }
  munmap(base_, size_);
  close(fd_);
}

bool MappedFile::Changed() const {
  const GuardedRange* range = RangeOf(base_);
  if (range == nullptr || range->cutShort.load()) return true;
  struct stat info {};
  if (fstat(fd_, &info) != 0) return true;
  return info.st_size != fileSize_ || Nanoseconds(info.st_mtim) != modified_;
}

std::unique_ptr<MappedFile> MapRecords(RecordFile& file, std::size_t size) {
  if (file.fd < 0) {
    CurrentHost().SetResult(kFileNotOpen);
    return nullptr;
  }
  if (FaultInjected(FaultKind::Read)) {
    CurrentHost().SetResult(CodeFromErrno(errno, Operation::Read));
    return nullptr;
  }
  GuardedRange* range = FreeRange();
  if (size == 0 || range == nullptr || !mappingsAllowed) return nullptr;
  InstallHandler();
  if (!handlerInstalled) return nullptr;
  const int fd = fcntl(file.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (base == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto mapped = std::make_unique<MappedFile>(static_cast<std::uint8_t*>(base), size, fd);
  range->size.store(size);
  range->cutShort.store(false);
  range->base.store(reinterpret_cast<std::uintptr_t>(base));
  return mapped;
}

void AllowMappings(bool allowed) { mappingsAllowed = allowed; }

}  // namespace vexa::dos

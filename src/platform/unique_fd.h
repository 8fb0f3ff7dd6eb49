// An owned host file descriptor: closed when its owner ends or takes another, moved but never
// copied, so a descriptor has exactly one place that closes it.
#pragma once

#include <unistd.h>

#include <utility>

namespace vexa::dos {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  // Gives the descriptor up without closing it (the caller closes it now).
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (errors ignored) and holds `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace vexa::dos

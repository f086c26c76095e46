// A block of a file read by a thread of the process's own while the caller
// goes on, so that the kernel's copy of the next block of a long scan
// overlaps the work on the current one.
//
// The read goes on a duplicate of the caller's descriptor, so that it never
// reads whatever file comes to have the caller's descriptor number. A read
// that is no longer wanted is dropped: Drop, the destructor and an
// assignment wait for it to end (it is one block), so that the duplicate is
// closed before they return and never holds the file open, or its locks
// (lock.h), beyond the caller's own descriptor. Nothing of it reaches the file services' fault seam (file_faults.h):
// while a fault is installed no read is started, and the caller reads as
// it always does. A read that fails, comes up short or was started before a
// fork is not handed out: the caller then reads the block itself, and sees
// its failure as it always has.
//
// One thread serves every read of the process. It is started with the
// first read and runs with every signal blocked, so that signals go to the
// program's own threads as before.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class BackgroundRead {
 public:
  struct Job;  // (background_read.cc)

  BackgroundRead() = default;
  ~BackgroundRead() { Drop(); }
  BackgroundRead(BackgroundRead&&) noexcept = default;
  BackgroundRead& operator=(BackgroundRead&& other) noexcept {
    if (this != &other) {
      Drop();
      job_ = std::move(other.job_);
      spare_ = std::move(other.spare_);
    }
    return *this;
  }
  BackgroundRead(const BackgroundRead&) = delete;
  BackgroundRead& operator=(const BackgroundRead&) = delete;

  // Work done on the block on the reader's thread once all of it was read,
  // before the read counts as ended: Take and Drop return only after it.
  // They set `hurry` first, and the work then ends as soon as it can, so
  // that they wait for little more than the read. It may touch only what it
  // owns (what it captured and its caller leaves alone while the read is
  // pending) and must not throw.
  using Then = std::function<void(const std::uint8_t* bytes, std::size_t size, const std::atomic<bool>& hurry)>;

  // Starts reading `size` bytes of `fd` at `offset`, into a buffer of at
  // least `buffer_size` bytes (and at least `size`), then `then` on them.
  // False: no read was started (a fault installed, no thread to be had, no
  // descriptor to spare, a size of 0), and nothing changed. A read already
  // started is dropped first.
  bool Start(int fd, std::int64_t offset, std::size_t size, std::size_t buffer_size = 0, Then then = {});

  // A read started and neither taken nor dropped.
  bool Pending() const { return job_ != nullptr; }
  std::int64_t offset() const;
  std::size_t size() const;

  // Waits for the read, then swaps its block into `bytes`: true when all of
  // its `size` bytes were read (bytes then holds at least that many, from
  // bytes[0] on). False (also with a fault installed since the start):
  // `bytes` is left as it was. Either way nothing is
  // pending afterwards. The buffer swapped out is kept for the next read.
  bool Take(std::vector<std::uint8_t>& bytes);

  // Forgets the read, once it has ended.
  void Drop();

 private:
  std::shared_ptr<Job> job_;
  std::vector<std::uint8_t> spare_;
};

}  // namespace platform

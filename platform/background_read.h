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
// A few threads serve every read of the process. They are started with the
// first read that wants them and run with every signal blocked, so that
// signals go to the program's own threads as before. A read with work to
// do on its block is split into parts, read and worked on by several of
// them at once, as many as the processors the process may run on leave to
// spare beside the caller's (at most kMaxParts).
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

  static constexpr unsigned kMaxParts = 4;

  // Work done on one part of the block, bytes[begin, end), on the thread
  // that read that part, once all of it was read; `part` numbers the parts
  // from the block's start on, from 0. The parts of a block run at once on
  // different threads, and the read counts as ended only when every part's
  // work has: Take and Drop return only after that. They set `hurry`
  // first, and the work then ends as soon as it can, so that they wait for
  // little more than the read. It may touch only what it owns (what it
  // captured and its caller leaves alone while the read is pending, and no
  // part what another part touches) and must not throw.
  using Then = std::function<void(const std::uint8_t* bytes, std::size_t begin, std::size_t end, unsigned part,
                                  const std::atomic<bool>& hurry)>;

  // Starts reading `size` bytes of `fd` at `offset`, into a buffer of at
  // least `buffer_size` bytes (and at least `size`), then `then` on them.
  // With a `then`, the block may be split into parts, each but the last a
  // whole number of `unit`s of bytes. False: no read was started (a fault
  // installed, no thread to be had, no descriptor to spare, a size of 0),
  // and nothing changed. A read already started is dropped first.
  bool Start(int fd, std::int64_t offset, std::size_t size, std::size_t buffer_size = 0, Then then = {},
             std::size_t unit = 1);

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

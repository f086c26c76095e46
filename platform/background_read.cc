#include "platform/background_read.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/file_faults.h"

namespace platform {

struct BackgroundRead::Job {
  int fd = -1;  // the duplicate, closed by the part that ends last
  std::int64_t offset = 0;
  std::size_t size = 0;
  std::vector<std::uint8_t> bytes;
  Then then;        // on each part, on its thread
  std::atomic<bool> hurry{false};  // set by the caller before it waits
  pid_t owner = 0;  // the process that started it
  std::atomic<unsigned> parts_left{0};
  std::atomic<bool> short_read{false};  // a part's read failed or came up short
  // Written by the part that ends last, before `done`, read by the caller
  // after it.
  bool complete = false;
  std::atomic<std::uint32_t> done{0};
};

namespace {

// The threads and their queue. One per process: a child of a fork gets a
// new one, since the threads of its parent were not forked with it. Never
// destroyed, so that the threads may still be waiting on it at exit.
struct Reader {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  pid_t owner = 0;
  unsigned running = 0;      // threads started
  unsigned parts = 1;        // into how many parts a read with work is split, at most
  bool unavailable = false;  // no thread could be started: reads are never started
};

Reader* current_reader = nullptr;

void Serve(Reader* r) {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> hold(r->lock);
      r->wake.wait(hold, [r] { return !r->queue.empty(); });
      work = std::move(r->queue.front());
      r->queue.pop_front();
    }
    work();
  }
}

// The processors this process may run on, less the caller's own, within
// 1 and kMaxParts.
unsigned PartsToSpare() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return static_cast<unsigned>(std::clamp(cpus - 1, 1, static_cast<int>(BackgroundRead::kMaxParts)));
}

// This process's reader with at least `threads` threads running, or as
// many as could be started; nullptr when it cannot have one.
Reader* ReaderOfThisProcess(unsigned threads) {
  const pid_t self = ::getpid();
  if (current_reader == nullptr || current_reader->owner != self) {
    // A reader of the parent is left as it is: its lock may be held for ever.
    current_reader = new (std::nothrow) Reader;
    if (current_reader == nullptr) return nullptr;
    current_reader->owner = self;
    current_reader->parts = PartsToSpare();
  }
  Reader* r = current_reader;
  if (r->unavailable) return nullptr;
  if (r->running < threads) {
    // The threads inherit the signal mask: every signal blocked while they
    // are made, then the caller's mask back.
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      while (r->running < threads) {
        std::thread(Serve, r).detach();
        ++r->running;
      }
    } catch (const std::system_error&) {
      r->unavailable = r->running == 0;
      r->parts = std::max(r->running, 1u);  // no more are asked for
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (r->running == 0) return nullptr;
  }
  return r;
}

// One part of a job: its bytes read, then its work; the part that ends
// last ends the job.
void RunPart(BackgroundRead::Job& job, std::size_t begin, std::size_t end, unsigned part) {
  std::size_t at = begin;
  while (at < end) {
    const auto from = static_cast<off_t>(job.offset + static_cast<std::int64_t>(at));
    const ssize_t n = ::pread(job.fd, job.bytes.data() + at, end - at, from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  if (at != end) {
    job.short_read.store(true, std::memory_order_relaxed);
  } else if (job.then) {
    job.then(job.bytes.data(), begin, end, part, job.hurry);
  }
  if (job.parts_left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  ::close(job.fd);
  job.complete = !job.short_read.load(std::memory_order_relaxed);
  job.done.store(1, std::memory_order_release);
  job.done.notify_all();
}

}  // namespace

bool BackgroundRead::Start(int fd, std::int64_t offset, std::size_t size, std::size_t buffer_size, Then then,
                           std::size_t unit) {
  Drop();
  if (size == 0 || fd < 0 || FileFaultInstalled()) return false;
  // A block with work is split into parts of at least this much, each a
  // whole number of units but the last.
  constexpr std::size_t kLeastPart = 32 * 1024;
  unit = std::max<std::size_t>(unit, 1);
  Reader* r = ReaderOfThisProcess(1);
  if (r == nullptr) return false;
  unsigned parts = 1;
  if (then) {
    parts = static_cast<unsigned>(std::min<std::size_t>(r->parts, std::max<std::size_t>(size / kLeastPart, 1)));
    r = ReaderOfThisProcess(parts);
    if (r == nullptr) return false;
    parts = std::min(parts, r->running);
  }
  std::shared_ptr<Job> job;
  try {
    job = std::make_shared<Job>();
    job->bytes = std::move(spare_);
    if (job->bytes.size() < std::max(size, buffer_size)) job->bytes.resize(std::max(size, buffer_size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  job->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);  // never one of the standard three
  if (job->fd < 0) {
    spare_ = std::move(job->bytes);
    return false;
  }
  job->offset = offset;
  job->size = size;
  job->then = std::move(then);
  job->owner = r->owner;
  job->parts_left.store(parts, std::memory_order_relaxed);
  unsigned queued = 0;
  try {
    std::lock_guard<std::mutex> hold(r->lock);
    // All of the block, or up to the end of the file, in parts.
    std::size_t begin = 0;
    for (unsigned part = 0; part < parts; ++part) {
      const std::size_t end = part + 1 == parts ? size : size / parts * (part + 1) / unit * unit;
      r->queue.emplace_back([job, begin, end, part] { RunPart(*job, begin, end, part); });
      ++queued;
      begin = end;
    }
  } catch (const std::bad_alloc&) {
    if (queued == 0) {
      ::close(job->fd);
      spare_ = std::move(job->bytes);
      return false;
    }
    // The parts queued run, and the read is not handed out: the caller
    // reads the block itself.
    job->short_read.store(true, std::memory_order_relaxed);
    if (job->parts_left.fetch_sub(parts - queued, std::memory_order_acq_rel) == parts - queued) {
      ::close(job->fd);
      job->done.store(1, std::memory_order_release);
    }
  }
  if (queued == 1) {
    r->wake.notify_one();
  } else {
    r->wake.notify_all();
  }
  job_ = std::move(job);
  return true;
}

std::int64_t BackgroundRead::offset() const { return job_ ? job_->offset : 0; }

std::size_t BackgroundRead::size() const { return job_ ? job_->size : 0; }

namespace {

// Waits for the job's end; false for a job started before a fork, which no
// thread of this process finishes.
bool WaitFor(BackgroundRead::Job& job) {
  if (job.owner != ::getpid()) return false;
  job.hurry.store(true, std::memory_order_relaxed);
  job.done.wait(0, std::memory_order_acquire);
  return true;
}

}  // namespace

bool BackgroundRead::Take(std::vector<std::uint8_t>& bytes) {
  if (!job_) return false;
  if (FileFaultInstalled()) {  // installed since the start: the caller reads through it
    Drop();
    return false;
  }
  std::shared_ptr<Job> job = std::move(job_);
  if (!WaitFor(*job)) return false;
  if (!job->complete) {
    spare_ = std::move(job->bytes);
    return false;
  }
  bytes.swap(job->bytes);
  spare_ = std::move(job->bytes);
  return true;
}

void BackgroundRead::Drop() {
  if (!job_) return;
  std::shared_ptr<Job> job = std::move(job_);
  if (WaitFor(*job)) spare_ = std::move(job->bytes);
}

}  // namespace platform

#include "platform/background_read.h"

#include <fcntl.h>
#include <pthread.h>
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
  int fd = -1;  // the duplicate, closed by the thread when it is done
  std::int64_t offset = 0;
  std::size_t size = 0;
  std::vector<std::uint8_t> bytes;
  Then then;        // on the whole block, on the thread
  std::atomic<bool> hurry{false};  // set by the caller before it waits
  pid_t owner = 0;  // the process that started it
  // Written by the thread before `done`, read by the caller after it: a
  // failed read ends short of `size`.
  std::size_t got = 0;
  std::atomic<std::uint32_t> done{0};
};

namespace {

// The thread and its queue. One per process: a child of a fork gets a new
// one, since the thread of its parent was not forked with it. Never
// destroyed, so that the thread may still be waiting on it at exit.
struct Reader {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  pid_t owner = 0;
  bool running = false;
  bool unavailable = false;  // the thread could not be started: reads are never started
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

// This process's reader with its thread running; nullptr when it cannot
// have one.
Reader* ReaderOfThisProcess() {
  const pid_t self = ::getpid();
  if (current_reader == nullptr || current_reader->owner != self) {
    // A reader of the parent is left as it is: its lock may be held for ever.
    current_reader = new (std::nothrow) Reader;
    if (current_reader == nullptr) return nullptr;
    current_reader->owner = self;
  }
  Reader* r = current_reader;
  if (r->unavailable) return nullptr;
  if (!r->running) {
    // The thread inherits the signal mask: every signal blocked while it is
    // made, then the caller's mask back.
    sigset_t all, old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      std::thread(Serve, r).detach();
      r->running = true;
    } catch (const std::system_error&) {
      r->unavailable = true;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!r->running) return nullptr;
  }
  return r;
}

}  // namespace

bool BackgroundRead::Start(int fd, std::int64_t offset, std::size_t size, std::size_t buffer_size, Then then) {
  Drop();
  if (size == 0 || fd < 0 || FileFaultInstalled()) return false;
  Reader* r = ReaderOfThisProcess();
  if (r == nullptr) return false;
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
  try {
    std::lock_guard<std::mutex> hold(r->lock);
    // All of the block, or up to the end of the file.
    r->queue.emplace_back([job] {
      std::size_t done = 0;
      while (done < job->size) {
        const ssize_t n = ::pread(job->fd, job->bytes.data() + done, job->size - done,
                                  static_cast<off_t>(job->offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(job->fd);
      if (done == job->size && job->then) job->then(job->bytes.data(), done, job->hurry);
      job->got = done;
      job->done.store(1, std::memory_order_release);
      job->done.notify_all();
    });
  } catch (const std::bad_alloc&) {
    ::close(job->fd);
    spare_ = std::move(job->bytes);
    return false;
  }
  r->wake.notify_one();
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
  if (job->got != job->size) {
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

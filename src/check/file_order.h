// The files' findings of a check, their later checks (the series and the
// judge of the data, which take nearly all of a file's time) run on a few
// worker threads, and handed to the run strictly in the order the files came.
// Everything that depends on the files before (the same station and year,
// the years the QDD rows serve, the order of the files) stays on the thread
// that checks the files one by one; the workers only add each file's last
// findings, so that the output is exactly what one thread would write.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "check/state.h"

namespace tovira {

class file_order {
 public:
  // Starts `threads` workers for `run` and becomes its order; the run must
  // outlive it.
  file_order(archive_check& run, unsigned threads);
  ~file_order();  // stops and joins the workers, and leaves the run
  file_order(const file_order&) = delete;
  file_order& operator=(const file_order&) = delete;

  // Queues a file's findings behind the files before; `later` runs on a
  // worker. Waits while too many files are ahead of the last handed on, so
  // that memory stays flat in the number of files.
  void queue(file_findings&& out, bool counts_as_file, later_checks later);

  // Waits for every queued file and hands its findings on, in order.
  void finish();

 private:
  struct entry {
    file_findings out;
    bool counts_as_file = true;
    later_checks later;
    bool done = false;         // guarded by mutex_
    std::exception_ptr fault;  // what `later` threw (an allocation that failed)
  };

  void work();
  // Hands on the first entry; with `wait`, once it is done, else only if it
  // is. False when nothing was handed on.
  bool hand_on_first(bool wait);

  archive_check& run_;
  size_t ahead_ = 1;
  std::deque<std::unique_ptr<entry>> queued_;  // in the files' order; this thread's only
  std::deque<entry*> waiting_;                 // for a worker; guarded by mutex_
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::vector<std::thread> workers_;
};

}  // namespace tovira

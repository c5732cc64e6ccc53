#include "check/file_order.h"

#include <utility>

namespace tovira {

file_order::file_order(archive_check& run, unsigned threads) : run_(run) {
  // A file's later checks take tens of milliseconds and hold the file's bytes
  // until handed on: each worker at most two files ahead bounds the memory.
  ahead_ = 2 * size_t{threads};
  for (unsigned k = 0; k < threads; ++k) workers_.emplace_back([this] { work(); });
  run_.order = this;
}

file_order::~file_order() {
  run_.order = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void file_order::work() {
  for (;;) {
    entry* e;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      e = waiting_.front();
      waiting_.pop_front();
    }
    std::exception_ptr fault;
    try {
      e->later(e->out);
    } catch (...) {
      fault = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      e->fault = fault;
      e->done = true;
    }
    done_.notify_all();
  }
}

bool file_order::hand_on_first(bool wait) {
  if (queued_.empty()) return false;
  entry& first = *queued_.front();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wait && !first.done) return false;
    done_.wait(lock, [&] { return first.done; });
  }
  const std::unique_ptr<entry> e = std::move(queued_.front());
  queued_.pop_front();
  // Thrown here, the fault ends the run where one thread would have ended it.
  if (e->fault) std::rethrow_exception(e->fault);
  e->out.emit(run_, e->counts_as_file);
  return true;
}

void file_order::queue(file_findings&& out, bool counts_as_file, later_checks later) {
  if (!later && queued_.empty()) {
    out.emit(run_, counts_as_file);
    return;
  }
  auto e = std::make_unique<entry>(
      entry{std::move(out), counts_as_file, std::move(later), false, nullptr});
  entry* queued = e.get();
  queued_.push_back(std::move(e));
  if (queued->later) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(queued);
    }
    work_.notify_one();
  } else {
    queued->done = true;  // no worker knows of it yet
  }
  while (hand_on_first(false)) {
  }
  while (queued_.size() > ahead_) hand_on_first(true);
}

void file_order::finish() {
  while (hand_on_first(true)) {
  }
}

}  // namespace tovira

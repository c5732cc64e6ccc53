/*
 * Turns each named file into a drawn page or a failure, on the calling thread or ahead of it on
 * workers, and gives the results out in list order. A worker claims the next index under the
 * mutex, draws unlocked and fills that index's slot; next() waits for the slot at handed_ and
 * empties it. Call next() at most once per name.
 */
#include "plot/turns.h"

#include <algorithm>
#include <new>

#include "input/year_file.h"

namespace tovira {

file_turn take_turn(const std::string& wdc_dir, const std::string& name, const qdd_table& table,
                    std::string_view version, const quality_params& judge) {
  file_turn turn;
  try {
    year_file_turn file = take_year_file(wdc_dir + name, name, table);
    if (file.refusal) {
      turn.refusal = std::move(file.refusal);
    } else {
      turn.page = draw_year_page(file.file, name, version, judge);
    }
  } catch (const std::bad_alloc&) {
    // Drops a half-built result first; the flag must be set after this reset. An exception leaving
    // a worker thread would end the process.
    turn = {};
    turn.out_of_memory = true;
  }
  return turn;
}

turn_pipeline::turn_pipeline(const std::string& wdc_dir, const std::vector<std::string>& names,
                             const qdd_table& table, std::string_view version,
                             const quality_params& judge, unsigned threads)
    : wdc_dir_(wdc_dir),
      names_(names),
      table_(table),
      version_(version),
      judge_(judge),
      done_(names.size()) {
  // A page, its data judged, takes tens of milliseconds and is held until
  // written: each worker at most two turns ahead of the writer bounds the
  // memory.
  if (threads <= 1) return;
  const size_t workers = std::min<size_t>(threads, names.size());
  // Set before any worker starts, since they read it. Four workers allow eight turns claimed but
  // not yet handed out.
  ahead_ = 2 * workers;
  for (size_t k = 0; k < workers; ++k) workers_.emplace_back([this] { work(); });
}

turn_pipeline::~turn_pipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that a worker about to wait cannot miss it; one already drawing
    // finishes its turn before the join.
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void turn_pipeline::work() {
  for (;;) {
    size_t i;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock,
                 [&] { return stopping_ || taken_ >= names_.size() || taken_ < handed_ + ahead_; });
      if (stopping_ || taken_ >= names_.size()) return;
      i = taken_++;
    }
    file_turn turn = take_turn(wdc_dir_, names_[i], table_, version_, judge_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[i] = std::move(turn);
    }
    ready_.notify_all();
  }
}

file_turn turn_pipeline::next() {
  if (workers_.empty()) {
    return take_turn(wdc_dir_, names_[handed_++], table_, version_, judge_);
  }
  file_turn turn;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return done_[handed_].has_value(); });
    turn = std::move(*done_[handed_]);
    done_[handed_].reset();
    // Moves the window on by one, which lets a waiting worker claim another file.
    ++handed_;
  }
  room_.notify_all();
  return turn;
}

}  // namespace tovira

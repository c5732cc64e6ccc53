// The files' turns of a run, drawn ahead on worker threads into memory
// and handed back strictly in the folder's order. The workers write nothing:
// the caller writes every page, one at a time in the folder's order, and
// stops at the first that fails, so that the messages, the pages and the
// index on disk are exactly what one thread would leave, a failed run too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/quality.h"
#include "input/qdd.h"
#include "plot/page.h"

namespace tovira {

// What the turn of one file gives.
struct file_turn {
  std::optional<file_refusal> refusal;  // tovira would refuse the file
  bool out_of_memory = false;           // the turn ran out of memory
  year_page page;                       // otherwise
};

// The turn of the file `name` of `wdc_dir` (ending in "/"), its data judged
// with `judge`.
file_turn take_turn(const std::string& wdc_dir, const std::string& name, const qdd_table& table,
                    std::string_view version, const quality_params& judge);

class turn_pipeline {
 public:
  // Starts drawing the turns of `names` on `threads` workers (none for 1:
  // each turn is then taken in next()); the arguments must outlive the
  // pipeline.
  turn_pipeline(const std::string& wdc_dir, const std::vector<std::string>& names,
                const qdd_table& table, std::string_view version, const quality_params& judge,
                unsigned threads);
  ~turn_pipeline();  // stops and joins the workers
  turn_pipeline(const turn_pipeline&) = delete;
  turn_pipeline& operator=(const turn_pipeline&) = delete;

  // The turn of names[i], for i = 0, 1, 2, ... in order; waits for it.
  file_turn next();

 private:
  void work();

  const std::string& wdc_dir_;
  const std::vector<std::string>& names_;
  const qdd_table& table_;
  std::string_view version_;
  const quality_params& judge_;
  std::vector<std::optional<file_turn>> done_;
  size_t taken_ = 0, handed_ = 0, ahead_ = 1;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::vector<std::thread> workers_;
};

}  // namespace tovira

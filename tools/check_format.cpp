// Compares put_fixed with printf("%*.*f") for floats by the billion: by default
// every finite float of the integer path (magnitude below 2^50, both signs),
// with 2 and 4 decimals and a few field widths. Takes minutes; run by hand.
//
//   check_format [--all] [--sample N] [--seed S] [--threads T]
//
// --all takes every finite float instead; --sample N takes N finite floats
// drawn from the bit patterns. Exit status 1 on any mismatch, 2 on bad usage.
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/format.h"

namespace {

// Threads claim the work in runs of 2^20 floats; the default run has 2 * 0x58800000 floats, or
// 2832 chunks. The size also fixes which floats a sample draws, because each chunk seeds its own
// generator.
constexpr uint64_t chunk_size = uint64_t{1} << 20;
constexpr int widths[] = {0, 5, 14, 22};
constexpr size_t mismatches_shown = 10;

struct options {
  bool all = false;
  uint64_t sample = 0;  // 0: exhaustive
  uint64_t seed = 1;
  unsigned threads = 2;
};

struct mismatch {
  uint32_t bits;
  int width, decimals;
  std::string expected, actual;
};

struct shared_state {
  options opt;
  uint64_t count = 0;         // floats to check
  uint32_t positive_end = 0;  // exhaustive: patterns [0, positive_end) of each sign
  std::atomic<uint64_t> next_chunk{0};
  std::atomic<uint64_t> chunks_done{0};
  std::atomic<uint64_t> mismatch_count{0};
  std::mutex lock;
  std::vector<mismatch> shown;
  std::chrono::steady_clock::time_point start;
};

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: check_format [--all] [--sample N] [--seed S] [--threads T]\n");
  std::exit(2);
}

// Moves the caller's index on to the option's value, so the loop in parse does not read that value
// as an option. Text with no digits, or with anything after them such as "12x", ends in usage.
uint64_t number_argument(int& i, int argc, char** argv) {
  if (++i >= argc) usage();
  char* end = nullptr;
  uint64_t v = std::strtoull(argv[i], &end, 10);
  if (end == argv[i] || *end != '\0') usage();
  return v;
}

options parse(int argc, char** argv) {
  options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--all") {
      opt.all = true;
    } else if (a == "--sample") {
      opt.sample = number_argument(i, argc, argv);
      // Zero is refused because a sample of 0 stands for the exhaustive run.
      if (opt.sample == 0) usage();
    } else if (a == "--seed") {
      opt.seed = number_argument(i, argc, argv);
    } else if (a == "--threads") {
      opt.threads = static_cast<unsigned>(number_argument(i, argc, argv));
      if (opt.threads == 0 || opt.threads > 64) usage();
    } else {
      usage();
    }
  }
  return opt;
}

// Each mismatch is counted, but only the first ten to get the lock keep their texts. Relaxed order
// is enough for the counter, as the final total is read after the threads are joined.
void record(shared_state& s, uint32_t bits, int width, int decimals, const char* expected,
            const char* actual, size_t actual_length) {
  s.mismatch_count.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.shown.size() < mismatches_shown)
    s.shown.push_back({bits, width, decimals, expected, std::string(actual, actual_length)});
}

void check_one(shared_state& s, uint32_t bits) {
  float value = std::bit_cast<float>(bits);
  // Each pattern is tried with one width, picked by bits 1 and 2: patterns ending in 0 or 1 get
  // width 0, 2 or 3 get 5, 4 or 5 get 14, 6 or 7 get 22. The sign bit has no effect, so a value
  // and its negative share a width.
  int width = widths[(bits >> 1) % std::size(widths)];
  for (int decimals : {2, 4}) {
    char expected[2 * tovira::max_field_chars];
    char actual[tovira::max_field_chars];
    int n = std::snprintf(expected, sizeof expected, "%*.*f", width, decimals,
                          static_cast<double>(value));
    size_t length = tovira::put_fixed(actual, value, width, decimals) - actual;
    // The lengths are compared first, so memcmp runs only when both texts have the same length.
    if (length != static_cast<size_t>(n) || std::memcmp(expected, actual, length) != 0)
      record(s, bits, width, decimals, expected, actual, length);
  }
}

// The i-th pattern of the exhaustive run: the positive ones, then the same
// magnitudes negated.
uint32_t pattern(const shared_state& s, uint64_t i) {
  if (i < s.positive_end) return static_cast<uint32_t>(i);
  // With positive_end at 0x58800000, that same index gives 0x80000000, so negative zero is checked
  // too.
  return static_cast<uint32_t>(i - s.positive_end) | 0x80000000u;
}

// Each chunk has its own generator, so a sample does not depend on the
// number of threads.
void check_chunk(shared_state& s, uint64_t chunk) {
  uint64_t first = chunk * chunk_size;
  // The last chunk may be short, so its end is cut to the count.
  uint64_t last = std::min(first + chunk_size, s.count);
  if (s.opt.sample == 0) {
    for (uint64_t i = first; i < last; ++i) check_one(s, pattern(s, i));
    return;
  }
  // Only the low 32 bits of the sum seed the generator.
  std::mt19937 rng(static_cast<uint32_t>(s.opt.seed * 1000003u + chunk));
  for (uint64_t i = first; i < last; ++i) {
    uint32_t bits;
    // Infinities and NaNs are drawn again, so the chunk still checks its full number of floats. A
    // pattern may come up more than once.
    do bits = static_cast<uint32_t>(rng());
    while (!std::isfinite(std::bit_cast<float>(bits)));
    check_one(s, bits);
  }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report_progress(shared_state& s, uint64_t chunks) {
  uint64_t done = s.chunks_done.fetch_add(1) + 1;
  // For 2832 chunks the step is 141. It is at least 1, since a run of fewer than 20 chunks would
  // otherwise divide by zero below.
  uint64_t step = std::max<uint64_t>(chunks / 20, 1);
  if (done % step == 0 || done == chunks)
    std::fprintf(stderr, "%3d%% after %.0f s, %llu mismatches\n",
                 static_cast<int>(100 * done / chunks), seconds_since(s.start),
                 static_cast<unsigned long long>(s.mismatch_count.load()));
}

void worker(shared_state& s) {
  uint64_t chunks = (s.count + chunk_size - 1) / chunk_size;
  // The atomic increment hands each chunk to one thread, and a thread stops at the first number
  // past the end.
  for (uint64_t c; (c = s.next_chunk.fetch_add(1)) < chunks;) {
    check_chunk(s, c);
    report_progress(s, chunks);
  }
}

void print_summary(const shared_state& s, double seconds) {
  // A sample takes precedence over --all, as it does in check_chunk.
  const char* what = s.opt.sample ? "random finite floats"
                     : s.opt.all  ? "finite floats (all of them)"
                                  : "floats of magnitude below 2^50 (all of them)";
  std::printf("checked %llu %s with 2 and 4 decimals in %.1f s on %u threads: %llu mismatches\n",
              static_cast<unsigned long long>(s.count), what, seconds, s.opt.threads,
              static_cast<unsigned long long>(s.mismatch_count.load()));
  // Reads the list without the lock, so the workers must have been joined. Nine significant digits
  // are enough to identify a float.
  for (const mismatch& m : s.shown)
    std::printf("  bits 0x%08x (%.9g) width %d decimals %d: printf \"%s\", put_fixed \"%s\"\n",
                m.bits, static_cast<double>(std::bit_cast<float>(m.bits)), m.width, m.decimals,
                m.expected.c_str(), m.actual.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  shared_state s;
  s.opt = parse(argc, argv);
  // Bit patterns of non-negative floats rise with their value, so all those below a limit are the
  // patterns from 0 up to the limit's own. 0x7f800000 is infinity, which is thereby left out.
  s.positive_end = s.opt.all ? 0x7f800000u : std::bit_cast<uint32_t>(0x1p50f);
  s.count = s.opt.sample ? s.opt.sample : 2 * uint64_t{s.positive_end};
  s.start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  // std::ref is needed because a thread copies its arguments, and the atomics and mutex make the
  // state impossible to copy.
  for (unsigned t = 0; t < s.opt.threads; ++t) pool.emplace_back(worker, std::ref(s));
  for (std::thread& t : pool) t.join();
  print_summary(s, seconds_since(s.start));
  return s.mismatch_count.load() == 0 ? 0 : 1;
}

#pragma once

// What the benchmarks read of a running program from /proc, how they print a series of
// timings, and how they report a failure.

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"

namespace vondalix::bench {

// Sums one number per thread of `pid`, read by `read` from the file `name` of each thread's
// /proc entry; nothing when no thread could be read.
template <typename Read>
std::optional<double> SumOverThreads(pid_t pid, std::string_view name, Read read) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  double total = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / name);
    if (const std::optional<double> value = read(in)) {
      total += *value;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return total;
}

// CPU time of every thread of `pid` so far, in nanoseconds: the scheduler's own account,
// finer than the clock ticks of /proc/<pid>/stat.
inline std::optional<double> ScheduledNanos(pid_t pid) {
  return SumOverThreads(pid, "schedstat", [](std::ifstream& in) -> std::optional<double> {
    double running = 0;
    if (in >> running) return running;
    return std::nullopt;
  });
}

// How often the threads of `pid` have been switched out so far, by waiting (voluntary) or by
// the scheduler (nonvoluntary): every wake-up ends in one of them.
inline std::optional<double> ContextSwitches(pid_t pid) {
  return SumOverThreads(pid, "status", [](std::ifstream& in) -> std::optional<double> {
    double switches = 0;
    int found = 0;
    std::string line;
    while (std::getline(in, line)) {
      for (std::string_view key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
        if (line.starts_with(key)) {
          switches += std::stod(line.substr(key.size()));
          ++found;
        }
      }
    }
    if (found != 2) return std::nullopt;
    return switches;
  });
}

// One line: the median, lowest and highest of `times`, in milliseconds.
inline void ReportTimes(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-34s median %7.3f ms   min %7.3f ms   max %7.3f ms\n", what,
              times[times.size() / 2], times.front(), times.back());
}

// Says what went wrong with `program`, and its screen; the exit status of a failed benchmark.
inline int Fail(const e2e::PtySession& program, const char* what) {
  (void)std::fprintf(stderr, "%s\n%s", what, program.Describe().c_str());
  return 1;
}

}  // namespace vondalix::bench

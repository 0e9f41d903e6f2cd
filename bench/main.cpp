// The benchmark program: every operation of both stores through the exported boundary against
// its hand-written SQLite baseline, the fsync floor, the breakdown of an audit send and the
// scaling cases. After the usual console output it prints the tables of figures (library time,
// baseline time, ratio; commits per second against the fsync floor; time and memory per record)
// and, with --tierstamp_markdown=FILE, writes them to FILE as Markdown.
#include <sqlite3.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

// What the program keeps of one benchmark: Collector fills it and Tables reads it. The two time
// vectors grow together, one entry for each repetition that ran without an error.
struct Figures {
  std::vector<double> micros;  // wall time of one call, one per repetition
  std::vector<double> cpuMicros;  // processor time of one call (user and system)
  // Holds one value per counter, not one per repetition: a later repetition overwrites an earlier
  // one.
  std::map<std::string, double> counters;
  bool failed = false;
};

// Takes a copy, so sorting leaves the caller's vector in its order of repetition. An even count
// averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5. An empty vector gives 0,
// which Tables reads as "no figure".
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Keeps every repetition of every benchmark, by its registered name.
class Collector : public benchmark::ConsoleReporter {
 public:
  // Lets the base class print first, so the console output stays as usual, then files each run
  // under its benchmark's name.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the benchmark library also reports aggregates such as mean and deviation.
      // Taking those in would distort the median computed here.
      if (run.run_type != Run::RT_Iteration) continue;
      // The function name leaves out suffixes such as the repetition count, so all repetitions
      // meet in one entry. The entry is made before the error check, so a benchmark that only
      // failed still reaches the tables and the exit code.
      Figures& figures = results_[run.run_name.function_name];
      if (run.error_occurred) {
        figures.failed = true;
        continue;
      }
      // The multiplier is the number of the run's units in a second. For milliseconds it is 1000,
      // so the factor is 1e6 / 1000 = 1000 and 2.5 ms becomes 2500 µs.
      const double toMicros = 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      figures.micros.push_back(run.GetAdjustedRealTime() * toMicros);
      figures.cpuMicros.push_back(run.GetAdjustedCPUTime() * toMicros);
      for (const auto& [name, counter] : run.counters) figures.counters[name] = counter.value;
    }
  }
  const std::map<std::string, Figures>& results() const { return results_; }

 private:
  std::map<std::string, Figures> results_;
};

std::string Fixed(double value, int decimals) {
  char text[64];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Keeps about three significant digits: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives
// "1.23".
std::string Micros(double us) { return us >= 100 ? Fixed(us, 0) : us >= 10 ? Fixed(us, 1) : Fixed(us, 2); }

// A dash marks a side that did not run or did not report the counter, which keeps it apart from a
// measured 0.
std::string Counter(const Figures* f, const char* name, int decimals) {
  if (!f) return "-";
  auto it = f->counters.find(name);
  return it == f->counters.end() ? "-" : Fixed(it->second, decimals);
}

// Answers what follows the colon and one blank on the first line that starts with the prefix, or
// the whole line if it has no colon. A file that cannot be opened yields no lines and so gives
// "?".
std::string FirstLine(const char* path, const char* prefix) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) {
      size_t colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "?";
}

std::string Machine() {
  std::ostringstream out;
  // Zeroed first, so that the names print as empty texts if uname fails.
  utsname name{};
  uname(&name);
  out << "- CPU: " << FirstLine("/proc/cpuinfo", "model name") << ", "
      << sysconf(_SC_NPROCESSORS_ONLN) << " logical CPUs\n"
      << "- Memory: " << FirstLine("/proc/meminfo", "MemTotal") << "\n"
      << "- System: " << name.sysname << " " << name.release << " " << name.machine << "\n"
      << "- SQLite: " << sqlite3_libversion() << " (the system's shared library, default "
      << "settings: rollback journal, synchronous FULL; the library and the WAL baseline set WAL)\n"
      << "- Compiler: " << __VERSION__ <<
#ifdef NDEBUG
      ", optimised build (NDEBUG)\n";
#else
      ", build with assertions\n";
#endif
  return out.str();
}

// Splits "<operation>/<side>".
bool SplitPair(const std::string& name, std::string* operation, std::string* side) {
  // Splits at the last slash, so an operation may contain slashes itself: "a/b/wal" gives "a/b"
  // and "wal".
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return false;
  *operation = name.substr(0, slash);
  *side = name.substr(slash + 1);
  // Any other ending makes the name a single measurement. The outputs have been written by then,
  // so the caller must use them only after true.
  return *side == "library" || *side == "baseline" || *side == "wal";
}

std::string Tables(const std::map<std::string, Figures>& results) {
  struct Row {
    const Figures* library = nullptr;
    const Figures* baseline = nullptr;
    const Figures* wal = nullptr;  // the baseline on a database in WAL mode
  };
  std::map<std::string, Row> pairs;
  std::vector<std::pair<std::string, const Figures*>> singles;
  for (const auto& [name, figures] : results) {
    std::string operation, side;
    if (SplitPair(name, &operation, &side)) {
      Row& row = pairs[operation];
      (side == "library" ? row.library : side == "wal" ? row.wal : row.baseline) = &figures;
    } else {
      singles.emplace_back(name, &figures);
    }
  }
  auto time = [](const Figures* f) { return f && !f->failed ? Median(f->micros) : 0.0; };
  auto cpu = [](const Figures* f) { return f && !f->failed ? Median(f->cpuMicros) : 0.0; };

  bool scaled = false, plain = false;
  for (const auto& [operation, row] : pairs) {
    const bool scale = operation.rfind("Scale: ", 0) == 0;
    scaled = scaled || scale;
    plain = plain || !scale;
  }

  std::ostringstream out;
  if (plain) out << "### Operations\n\n"
      << "Median wall time of one call over the repetitions, and its processor time (user and "
         "system; writes spend most of their wall time waiting for the disk, which the processor "
         "time leaves out). Allocations are heap allocations per call (the library's, SQLite's "
         "and, for sends, the stand-in courier's).\n\n"
      << "| operation | library µs | baseline µs | ratio | library CPU µs | baseline CPU µs | "
         "CPU difference µs | library allocs | baseline allocs |\n"
      << "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const auto& [operation, row] : pairs) {
    if (operation.rfind("Scale: ", 0) == 0) continue;
    const double lib = time(row.library), base = time(row.baseline);
    const double libCpu = cpu(row.library), baseCpu = cpu(row.baseline);
    out << "| " << operation << " | " << (lib ? Micros(lib) : "failed") << " | "
        << (base ? Micros(base) : "failed") << " | " << (lib && base ? Fixed(lib / base, 2) : "-")
        << " | " << Micros(libCpu) << " | " << Micros(baseCpu) << " | "
        << Fixed(libCpu - baseCpu, 1) << " | " << Counter(row.library, "allocs", 1) << " | "
        << Counter(row.baseline, "allocs", 1) << " |\n";
  }

  double fsyncMicros = 0;
  for (const auto& [name, figures] : singles)
    if (name.rfind("Floor: fsync", 0) == 0) fsyncMicros = time(figures);
  if (fsyncMicros > 0 && plain) {
    const double fsyncRate = 1e6 / fsyncMicros;
    out << "\n### Writes against the fsync floor\n\n"
        << "One 4 KiB page written and forced to the disk (pwrite + fsync) takes "
        << Micros(fsyncMicros) << " µs: " << Fixed(fsyncRate, 0)
        << " fsyncs per second. The library's database is in WAL mode with synchronous FULL: "
           "a commit appends to the log and syncs it once. A commit in SQLite's default "
           "rollback-journal mode needs several syncs (journal, database, directory): that is "
           "what a hand-written store with default settings pays (baseline), against the same "
           "statements by hand on a database in WAL mode (WAL baseline).\n\n"
        << "| operation | commits per call | library µs | baseline µs (default mode) | "
           "WAL baseline µs | speed-up over the default-mode baseline | ratio to the WAL "
           "baseline | library commits/s | library commit in fsyncs |\n"
           "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& [operation, commits] : bench::CommitsPerCall()) {
      auto it = pairs.find(operation);
      if (it == pairs.end() || operation.rfind("Scale: ", 0) == 0) continue;
      const double lib = time(it->second.library), base = time(it->second.baseline);
      const double wal = time(it->second.wal);
      if (!lib || !base) continue;
      const double libRate = commits * 1e6 / lib;
      out << "| " << operation << " | " << commits << " | " << Micros(lib) << " | "
          << Micros(base) << " | " << (wal ? Micros(wal) : "-") << " | "
          << Fixed(base / lib, 2) << " | " << (wal ? Fixed(lib / wal, 2) : "-") << " | "
          << Fixed(libRate, 0) << " | " << Fixed(fsyncRate / libRate, 1) << " |\n";
    }
  }

  if (scaled) out << "\n### Scaling\n\n"
      << "| case | records | library µs | baseline µs | ratio | library µs/record | "
         "baseline µs/record | library CPU µs/record | baseline CPU µs/record | library allocs | "
         "baseline allocs | library peak kB | baseline peak kB | notes |\n"
         "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n";
  for (const auto& [operation, row] : pairs) {
    if (operation.rfind("Scale: ", 0) != 0) continue;
    const double lib = time(row.library), base = time(row.baseline);
    double records = 0;
    if (row.library) {
      auto it = row.library->counters.find("records");
      if (it != row.library->counters.end()) records = it->second;
    }
    std::string notes;
    if (row.library && row.library->counters.count("array_kB"))
      notes = "caller's array " + Counter(row.library, "array_kB", 0) + " kB";
    if (row.library && row.library->counters.count("block_kB"))
      notes = "working storage " + Counter(row.library, "block_kB", 0) + " kB (baseline " +
              Counter(row.baseline, "block_kB", 0) + " kB); courier keeps " +
              Counter(row.library, "retained_kB", 0) + " kB";
    if (row.wal && records) {
      const double wal = time(row.wal);
      notes += std::string(notes.empty() ? "" : "; ") + "WAL baseline " +
               Fixed(wal / records, 3) + " µs/record, CPU " + Fixed(cpu(row.wal) / records, 3) +
               ", ratio " + (lib && wal ? Fixed(lib / wal, 2) : "-") + ", peak " +
               Counter(row.wal, "peak_kB", 0) + " kB";
    }
    out << "| " << operation.substr(7) << " | " << Fixed(records, 0) << " | " << Micros(lib)
        << " | " << Micros(base) << " | " << (lib && base ? Fixed(lib / base, 2) : "-") << " | "
        << (records ? Fixed(lib / records, 3) : "-") << " | "
        << (records ? Fixed(base / records, 3) : "-") << " | "
        << (records ? Fixed(cpu(row.library) / records, 3) : "-") << " | "
        << (records ? Fixed(cpu(row.baseline) / records, 3) : "-") << " | "
        << Counter(row.library, "allocs", 0)
        << " | " << Counter(row.baseline, "allocs", 0) << " | "
        << Counter(row.library, "peak_kB", 0) << " | " << Counter(row.baseline, "peak_kB", 0)
        << " | " << notes << " |\n";
  }

  if (!singles.empty())
    out << "\n### Single measurements\n\n| measurement | µs | allocs | figures |\n"
           "|---|---:|---:|---|\n";
  for (const auto& [name, figures] : singles) {
    std::string notes;
    for (const auto& [counter, value] : figures->counters) {
      if (counter == "allocs" || counter == "peak_kB") continue;
      notes += (notes.empty() ? "" : ", ") + counter + " " + Fixed(value, value < 100 ? 2 : 0);
    }
    out << "| " << name << " | " << Micros(time(figures)) << " | "
        << Counter(figures, "allocs", 1) << " | " << notes << " |\n";
  }
  out << "\n### Machine\n\n" << Machine();
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string markdown;
  // The program's own flag is taken out before the benchmark library parses the rest, which would
  // otherwise reject it as unrecognized. The program name stays in front, as the library expects.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const char* flag = "--tierstamp_markdown=";
    if (strncmp(argv[i], flag, strlen(flag)) == 0) {
      markdown = argv[i] + strlen(flag);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  // Removes the flags it knows from the array and lowers count, so what is left after the program
  // name is unknown and ends the run.
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  // Registration has to come before the run, which picks from what is registered by then.
  bench::RegisterFloor();
  bench::RegisterMarking();
  bench::RegisterAudit();
  bench::RegisterAux();
  bench::RegisterMonitor();
  bench::RegisterScaling();
  bench::RegisterWal();

  Collector collector;
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&collector);
  bool failed = false;
  // One failed repetition is enough for exit code 1, but the tables are still printed and written.
  for (const auto& [name, figures] : collector.results()) failed = failed || figures.failed;
  if (ran > 0) {
    const std::string tables = Tables(collector.results());
    printf("\n%s", tables.c_str());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file.
    if (!markdown.empty()) std::ofstream(markdown) << tables;
  }
  benchmark::Shutdown();
  return failed ? 1 : 0;
}

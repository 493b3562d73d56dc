// vesk-serve-load: a load on vesk-serve over the loopback address, bounded
// in requests and in time.
//
//   vesk-serve-load [--serve PATH] [--mkcat PATH] [--clients N] [--cones N]
//                   [--threads N] [--seed N] [--limit SECONDS] [--swap-stars N]
//                   [--swaps N] [--phases mixed,small] [--work DIR] CATALOGUE
//
// Starts the service on CATALOGUE (port 0 of 127.0.0.1; its --threads when
// given) and runs, each phase (those --phases names) N clients on
// connections of their own that they keep, the cones drawn at random places
// of the sphere, once to warm the page cache and once timed:
//   mixed: --cones cones of 1 to 60 arcminutes (radius uniform);
//   small: --cones cones of 1 arcminute;
// then, with --swap-stars, the swap: a catalogue of that many random stars
// built twice by vesk-mkcat into the work directory (every star's red
// magnitude 10.0 in one, 12.0 in the other), served while vesk-mkcat
// --replace puts one in place of the other --swaps times (default 10), the
// clients asking all the while; every answer
// must come wholly from one catalogue (its rows' red magnitudes all one of
// the two) or be a clean error (a VOTable with one Error INFO).
// For each phase: requests, failures, requests a second, the latency's
// median and 99th percentile, the rows; at the end the service's peak
// resident size (VmHWM). A failure is any answer but 200 with a complete
// table (or, in the swap, a clean error). Each phase stops after --limit
// seconds (default 300) whatever is left; only 127.0.0.1 is asked.

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk::bench;
using Clock = std::chrono::steady_clock;

struct Settings {
  std::string serve;
  std::string mkcat;
  int clients = 64;
  int cones = 20000;
  int threads = 0;
  unsigned seed = 1;
  double limitSeconds = 300;
  long swapStars = 0;
  int swaps = 10;
  std::string phases = "mixed,small";
  std::string work;
  std::string catalogue;
};

// The service, started and stopped.
class Service {
 public:
  Service(const Settings& settings, const std::string& catalogue) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) fail("cannot make a pipe");
    pid_ = ::fork();
    if (pid_ < 0) fail("cannot fork");
    if (pid_ == 0) {
      ::dup2(pipeFds[1], STDERR_FILENO);
      ::close(pipeFds[0]);
      std::vector<std::string> words{settings.serve, "--catalogue", catalogue, "--listen",
                                     "127.0.0.1:0",  "--queue",     "1024"};
      if (settings.threads > 0) {
        words.push_back("--threads");
        words.push_back(std::to_string(settings.threads));
      }
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string line;
    char c = 0;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    // The rest of the error stream is left to the pipe, read by nobody:
    // the service writes nothing more unless it fails.
    errorFd_ = pipeFds[0];
    const std::size_t at = line.find("http://127.0.0.1:");
    if (at == std::string::npos) fail("the service did not start: " + line);
    port_ = std::stoi(line.substr(at + 17));
  }
  ~Service() { stop(); }

  int port() const { return port_; }

  // The service's peak resident size, in kB.
  long peakKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string word;
    while (status >> word) {
      if (word == "VmHWM:") {
        long kb = 0;
        status >> kb;
        return kb;
      }
    }
    return -1;
  }

  // The bytes the service has read (rchar: every read call's bytes).
  double readBytes() const {
    std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
    std::string word;
    while (io >> word) {
      if (word == "rchar:") {
        double bytes = 0;
        io >> bytes;
        return bytes;
      }
    }
    return 0;
  }

  // The processor time the service has used, user and system, in ms.
  double cpuMs() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks * 1000 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  int stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(errorFd_);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int errorFd_ = -1;
  int port_ = 0;
  int status_ = -1;
};

struct Cone {
  double raDeg;
  double decDeg;
  double radiusDeg;
};

std::vector<Cone> drawCones(int count, double smallestArcmin, double largestArcmin, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Cone> cones;
  for (int i = 0; i < count; ++i) {
    const double ra = 360 * unit(random);
    const double dec = std::asin(2 * unit(random) - 1) * 180 / std::numbers::pi;
    const double radius = (smallestArcmin + (largestArcmin - smallestArcmin) * unit(random)) / 60;
    cones.push_back({ra, dec, radius});
  }
  return cones;
}

// What an answer told: a complete table (its rows, and for the swap the
// red magnitudes seen), a clean error, or something else.
enum class Outcome { table, cleanError, failed, mixed };

Outcome judge(const httplib::Result& result, bool swap, long& rows) {
  if (!result) return Outcome::failed;
  const std::string& body = result->body;
  if (result->status != 200) {
    const bool clean = swap && (result->status == 500 || result->status == 503) &&
                       body.find("<INFO name=\"Error\"") != std::string::npos;
    return clean ? Outcome::cleanError : Outcome::failed;
  }
  if (body.find("</VOTABLE>") == std::string::npos) return Outcome::failed;
  if (body.find("value=\"ERROR\"") != std::string::npos) {
    return swap ? Outcome::cleanError : Outcome::failed;
  }
  rows = 0;
  bool ten = false;
  bool twelve = false;
  for (std::size_t at = body.find("<TR>"); at != std::string::npos;
       at = body.find("<TR>", at + 4)) {
    ++rows;
    if (!swap) continue;
    // The fourth cell of VERB=2: mag_red.
    std::size_t cell = at;
    for (int i = 0; i < 4; ++i) cell = body.find("<TD", cell + 1);
    const std::size_t start = body.find('>', cell) + 1;
    const std::string red = body.substr(start, body.find('<', start) - start);
    ten |= red == "10.0";
    twelve |= red == "12.0";
  }
  return ten && twelve ? Outcome::mixed : Outcome::table;
}

struct PhaseResult {
  long requests = 0;
  long failures = 0;
  long cleanErrors = 0;
  long mixed = 0;
  long rows = 0;
  double seconds = 0;
  std::vector<double> latenciesMs;
};

// Runs the cones on the clients; with until, the cones over and over until
// it is set (within the time limit).
PhaseResult runPhase(const Settings& settings, int port, const std::vector<Cone>& cones, bool swap,
                     const std::atomic<bool>* until = nullptr) {
  PhaseResult result;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::milliseconds(static_cast<long>(settings.limitSeconds * 1000));
  std::vector<std::thread> clients;
  for (int c = 0; c < settings.clients; ++c) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(60, 0);
      std::vector<double> latencies;
      long requests = 0, failures = 0, clean = 0, mixed = 0, rows = 0;
      char target[160];
      for (std::size_t i = next++; until != nullptr || i < cones.size(); i = next++) {
        if (Clock::now() > end || (until != nullptr && *until)) break;
        const Cone& cone = cones[i % cones.size()];
        std::snprintf(target, sizeof target, "/scs?RA=%.6f&DEC=%.6f&SR=%.6f", cone.raDeg,
                      cone.decDeg, cone.radiusDeg);
        const auto asked = Clock::now();
        const httplib::Result answer = client.Get(target);
        latencies.push_back(millisecondsSince(asked));
        ++requests;
        long got = 0;
        switch (judge(answer, swap, got)) {
          case Outcome::table:
            rows += got;
            break;
          case Outcome::cleanError:
            ++clean;
            break;
          case Outcome::mixed:
            ++mixed;
            break;
          case Outcome::failed:
            ++failures;
            break;
        }
      }
      const std::lock_guard<std::mutex> lock(mutex);
      result.requests += requests;
      result.failures += failures;
      result.cleanErrors += clean;
      result.mixed += mixed;
      result.rows += rows;
      result.latenciesMs.insert(result.latenciesMs.end(), latencies.begin(), latencies.end());
    });
  }
  for (std::thread& client : clients) client.join();
  result.seconds = millisecondsSince(start) / 1000;
  return result;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at =
      static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
  return values[std::min(values.size(), std::max<std::size_t>(at, 1)) - 1];
}

void report(const char* phase, const PhaseResult& result) {
  std::printf(
      "%-6s %8ld requests %6ld failed %6ld clean errors %4ld mixed %9.0f req/s  "
      "p50 %7.2f ms  p99 %7.2f ms  %10ld rows  %6.1f s\n",
      phase, result.requests, result.failures, result.cleanErrors, result.mixed,
      static_cast<double>(result.requests) / result.seconds, percentile(result.latenciesMs, 0.5),
      percentile(result.latenciesMs, 0.99), result.rows, result.seconds);
  std::fflush(stdout);
}

// A CSV of stars at random places, each with the given red magnitude.
void writeStars(const std::string& path, long count, const char* red, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::ofstream out(path);
  out << "ra,dec,blue,red\n";
  char line[96];
  for (long i = 0; i < count; ++i) {
    const double ra = 360 * unit(random);
    const double dec = std::asin(2 * unit(random) - 1) * 180 / std::numbers::pi;
    std::snprintf(line, sizeof line, "%.6f,%.6f,13.0,%s\n", std::min(ra, 359.999999), dec, red);
    out << line;
  }
  if (!out) fail(path + ": cannot be written");
}

void makeCatalogue(const Settings& settings, const std::string& csv, const std::string& dir,
                   bool replace) {
  std::vector<std::string> words{settings.mkcat, "-o", dir};
  if (replace) words.push_back("--replace");
  words.push_back(csv);
  const RunResult run = runCommand(words, {}, {}, settings.work + "/mkcat.err");
  if (run.status != 0) fail("vesk-mkcat failed: " + readFile(settings.work + "/mkcat.err"));
}

int driver(int argc, char** argv) {
  Settings settings;
  settings.serve = findBeside(argv[0], "vesk-serve", VESK_SERVE_BINARY);
  settings.mkcat = findBeside(argv[0], "vesk-mkcat", VESK_MKCAT_BINARY);
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(option + " needs a value");
      return argv[++i];
    };
    const auto number = [&](auto& target) {
      const std::string text = value();
      if (!parseNumber(text, target)) fail(option + ": '" + text + "' is not a number");
    };
    if (option == "--serve") {
      settings.serve = value();
    } else if (option == "--mkcat") {
      settings.mkcat = value();
    } else if (option == "--clients") {
      number(settings.clients);
    } else if (option == "--cones") {
      number(settings.cones);
    } else if (option == "--threads") {
      number(settings.threads);
    } else if (option == "--seed") {
      number(settings.seed);
    } else if (option == "--limit") {
      number(settings.limitSeconds);
    } else if (option == "--swap-stars") {
      number(settings.swapStars);
    } else if (option == "--phases") {
      settings.phases = value();
    } else if (option == "--swaps") {
      number(settings.swaps);
    } else if (option == "--work") {
      settings.work = value();
    } else if (!option.empty() && option[0] != '-' && settings.catalogue.empty()) {
      settings.catalogue = option;
    } else {
      fail("unknown argument '" + option + "'");
    }
  }
  if (settings.catalogue.empty()) fail("a catalogue directory is needed");
  if (settings.work.empty()) settings.work = fs::temp_directory_path() / "vesk-serve-load";
  fs::create_directories(settings.work);
  std::printf("vesk-serve-load: %d clients, %d cones a phase, on %s (127.0.0.1)\n",
              settings.clients, settings.cones, settings.catalogue.c_str());

  {
    Service service(settings, settings.catalogue);
    const auto phase = [&](const char* name, double smallestArcmin, double largestArcmin,
                           unsigned seed) {
      if (settings.phases.find(name) == std::string::npos) return;
      const std::vector<Cone> cones =
          drawCones(settings.cones, smallestArcmin, largestArcmin, seed);
      // Warm: the first pass brings the pages the cones read into the cache.
      runPhase(settings, service.port(), cones, false);
      const double cpuBefore = service.cpuMs();
      const double readBefore = service.readBytes();
      const PhaseResult result = runPhase(settings, service.port(), cones, false);
      report(name, result);
      const auto requests = static_cast<double>(result.requests);
      std::printf("       the service's processor time %.3f ms and reads %.0f kB a request\n",
                  (service.cpuMs() - cpuBefore) / requests,
                  (service.readBytes() - readBefore) / requests / 1000);
    };
    phase("mixed", 1, 60, settings.seed);
    phase("small", 1, 1, settings.seed + 1);
    std::printf("service peak RSS %.1f MB\n", static_cast<double>(service.peakKb()) / 1024);
    const int status = service.stop();
    std::printf("service stopped by SIGTERM: exit status %d\n", status);
  }

  if (settings.swapStars > 0) {
    const std::string ten = settings.work + "/red10.csv";
    const std::string twelve = settings.work + "/red12.csv";
    writeStars(ten, settings.swapStars, "10.0", settings.seed);
    writeStars(twelve, settings.swapStars, "12.0", settings.seed);
    const std::string dir = settings.work + "/swapped";
    fs::remove_all(dir);
    makeCatalogue(settings, ten, dir, false);
    Service service(settings, dir);
    std::atomic<bool> done{false};
    int swaps = 0;
    std::thread swapper([&] {
      const auto end =
          Clock::now() + std::chrono::milliseconds(static_cast<long>(settings.limitSeconds * 1000));
      while (swaps < settings.swaps && Clock::now() < end) {
        makeCatalogue(settings, swaps % 2 == 0 ? twelve : ten, dir, true);
        ++swaps;
      }
      done = true;
    });
    const PhaseResult result = runPhase(
        settings, service.port(), drawCones(settings.cones, 1, 60, settings.seed + 2), true, &done);
    swapper.join();
    report("swap", result);
    std::printf("catalogue replaced %d times during the swap; service peak RSS %.1f MB\n", swaps,
                static_cast<double>(service.peakKb()) / 1024);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runDriver("vesk-serve-load", driver, argc, argv);
}

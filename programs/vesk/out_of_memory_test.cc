// Memory that runs out in the middle of a run. The test binary replaces the
// global allocation functions (all of them that the program and the library
// use, so that every allocation and its release meet in malloc and free), so
// that one allocation, the nth from the moment a test arms them, fails as it
// would on a machine without memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_catalogue.h"
#include "vesk/run_test_support.h"
#include "vesk/square.h"

namespace {

// Allocations left before the one that fails; below 0: none fails.
std::atomic<long> allocationsBeforeFailure{-1};

void* allocate(std::size_t size) {
  if (allocationsBeforeFailure.load() >= 0 && allocationsBeforeFailure.fetch_sub(1) == 0) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace vesk {
namespace {

// The working directory of the test, holding a small catalogue: 10 stars
// around ra 1 degree in zone 825 (declination -0.5) and 10 in zone 900
// (+0.5), so that a run lists stars before it reads its second zone.
class CatalogueHere {
 public:
  CatalogueHere() {
    test::TestCatalogue catalogue(dir_, "");
    for (const std::int32_t zone : {825, 900}) {
      const std::int32_t spd = (zone == 825 ? 89 : 90) * unitsPerDegree + unitsPerDegree / 2;
      std::vector<StarRecord> stars;
      for (std::int32_t i = 0; i < 10; ++i) {
        stars.push_back({unitsPerDegree + 1000 * i, spd, 123000 + 10 * i + 5});
      }
      catalogue.add(zone, stars);
    }
    catalogue.write();
    here_.emplace(dir_.path());
  }

 private:
  test::ScratchDir dir_;
  std::optional<test::InDirectory> here_;
};

// What one run wrote to the error stream: descriptor 2 goes to a file while
// it runs.
struct ErrorStream {
  ErrorStream() : saved(::dup(2)) {
    const int file = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 2);
    ::close(file);
  }
  std::string text() {
    ::dup2(saved, 2);
    ::close(saved);
    saved = -1;
    return dir.read("err");
  }
  ~ErrorStream() {
    if (saved >= 0) text();
  }
  test::ScratchDir dir;
  int saved;
};

TEST(OutOfMemory, EveryAllocationThatFailsEndsTheRunWithItsLineAfterTheLinesListed) {
  const CatalogueHere catalogue;
  // The whole listing, from a run that has all the memory it asks for.
  std::string full;
  {
    test::TestRun test({"0:04", "0", "1", "-0"});
    ASSERT_EQ(0, runToEnd(test.run()));
    full = test.output();
  }
  ASSERT_EQ(20u * 52u, full.size());

  int failures = 0;
  int failuresAfterLines = 0;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    test::TestRun test({"0:04", "0", "1", "-0"});
    ErrorStream errors;
    allocationsBeforeFailure = n;
    const int status = runToEnd(test.run());
    const bool failed = allocationsBeforeFailure.exchange(-1) < 0;
    const std::string output = test.output();
    const std::string errorText = errors.text();
    if (!failed) {
      // The run needed fewer allocations than n: it is complete.
      EXPECT_EQ(0, status);
      EXPECT_EQ(full, output);
      EXPECT_EQ("", errorText);
      break;
    }
    ++failures;
    if (!output.empty()) ++failuresAfterLines;
    EXPECT_EQ(1, status);
    EXPECT_EQ("vesk: out of memory\n", errorText);
    // Whole lines only, those of the full listing.
    EXPECT_EQ(0u, output.size() % 52u);
    EXPECT_EQ(full.substr(0, output.size()), output);
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(failuresAfterLines, 0);
}

}  // namespace
}  // namespace vesk

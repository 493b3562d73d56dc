#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/program_frame.h"
#include "search/catalogue.h"
#include "search/job_threads.h"
#include "serve/serve_options.h"
#include "serve/service.h"
#include "serve/vosi_documents.h"

int main(int argc, char** argv) {
  return vesk::runProgram({vesk::serveName, 1}, [&] {
    const vesk::ServeOptions options = vesk::parseServeArguments(
        std::vector<std::string>(argv + 1, argv + argc), std::getenv("VESK_CATALOGUE"));
    // The catalogue must be readable before the service says it is there.
    {
      vesk::Catalogue catalogue;
      if (const vesk::SearchStatus opened = catalogue.open(options.catalogueDir); !opened.ok()) {
        vesk::failRun(opened.words);
      }
    }

    // Answers are made on the search threads and freed on the connections'
    // threads, a hundred of them: with an arena of its own for each thread,
    // the C library kept some 350 MB under a load of 64 clients that 15
    // arenas serve in 110 MB (bench/README.md). MALLOC_ARENA_MAX, when set,
    // has the last word.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, vesk::coresAvailable());

    // SIGINT and SIGTERM are taken by one thread, which stops the service;
    // every other thread has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    vesk::Service service(options);
    if (const std::string cause = service.open(); !cause.empty()) vesk::failRun(cause);
    vesk::writeOut(STDERR_FILENO, std::string(vesk::serveName) + ": cone search at " +
                                      vesk::coneSearchUrl(service.baseUrl()) + "\n");
    std::thread stopper([&] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      service.stop();
    });
    const bool served = service.serve();
    if (!served) {
      // The stopping thread still waits: give it its signal.
      ::kill(::getpid(), SIGTERM);
    }
    stopper.join();
    if (!served) {
      vesk::failRun(service.startFailure().empty()
                        ? std::string("the service stopped: connections cannot be taken")
                        : "cannot start a thread: " + service.startFailure());
    }
    return 0;
  });
}

/*
 * Serves cone searches, cross-matches, charts, a form and VOSI documents over HTTP. open must
 * succeed before serve is called, since it starts the pool, sets the routes and binds the socket;
 * stop comes from another thread and makes serve return. A request passes the pre-routing checks
 * and then its handler. Cone searches and cross-matches go through answerFromPool, where a pool
 * thread fills a channel and the connection's thread sends it on until a deadline; charts are made
 * on the connection's thread. The note of the current ConnectionStream carries row count, start
 * time and the wish to close from step to step.
 */
#include "serve/service.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "chart/chart_drawing.h"
#include "chart/chart_stars.h"
#include "search/catalogue.h"
#include "search/job_threads.h"
#include "search/star_search.h"
#include "serve/answer_channel.h"
#include "serve/channel_sink.h"
#include "serve/cone_answer.h"
#include "serve/cone_request.h"
#include "serve/connection_stream.h"
#include "serve/error_document.h"
#include "serve/form_page.h"
#include "serve/vosi_documents.h"
#include "serve/xmatch_answer.h"
#include "serve/xmatch_request.h"

namespace vesk {

namespace {

using Clock = std::chrono::steady_clock;

// Programs get their errors as a VOTable of this type, whatever format they asked for; the form,
// its searches and the charts get theirs as an HTML page.
constexpr const char* votableType = "application/x-votable+xml";
constexpr const char* htmlType = "text/html; charset=utf-8";

// The service's own pages; every other path is answered 404.
constexpr std::string_view ownPaths[] = {
    "/", "/search", "/chart", "/scs", "/scs/availability", "/scs/capabilities", "/xmatch"};

// A name given twice stays as two pairs, so it is left to the readers of the requests to decide
// about repeats.
RequestParameters parametersOf(const httplib::Request& request) {
  RequestParameters parameters;
  for (const auto& [name, value] : request.params) parameters.emplace_back(name, value);
  return parameters;
}

// Leaves a mark on the connection served by this thread; without a current stream it does nothing.
void closeAfter() {
  if (ConnectionStream* stream = ConnectionStream::current()) stream->note.closeAfter = true;
}

// The body set here also tells the error handler in route that the response has its words already
// and must be left as it is.
void answerError(httplib::Response& response, int status, const std::string& words) {
  response.status = status;
  response.set_content(errorDocument(words), votableType);
}

// Whether a decoded path holds a segment "." or "..", a backslash or a NUL:
// a way out of the service's own paths, refused whatever follows.
bool leavesOwnPaths(const std::string& path) {
  // The path is tested after decoding, so an escaped dot or backslash is seen as the character it
  // stands for.
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Whole segments are compared: "/scs/.." splits into "", "scs" and ".." and is refused, while
    // "/a..b" passes. After the last segment start lies beyond the size, which ends the loop.
    const std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string secondsText(double seconds) {
  std::string text = std::to_string(seconds);
  while (text.size() > 1 && text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// What a search shares between its connection and its thread of the pool,
// whichever ends first.
struct SearchJob {
  AnswerChannel channel;
  // Stays -1 until the search has returned. It is atomic because the pool's thread writes it and
  // the connection's thread reads it.
  std::atomic<std::int64_t> rows{-1};
};

// Runs answer on the pool and sends what it writes into the job's channel
// as it comes: whole when it is small, in chunks when it is not; an error
// (failed) when the search fails before its first chunk or the pool is
// full. The connection gives up at deadline, which cancels the search.
void answerFromPool(SearchPool& pool, const std::function<ConeAnswer(AnswerChannel&)>& answer,
                    Clock::time_point deadline, const std::string& mediaType,
                    const std::string& fileName, httplib::Response& response,
                    const std::function<void(int, const std::string&)>& failed) {
  // Both sides hold the job through a shared pointer: the connection may give up at the deadline
  // while the search is still using the channel.
  auto job = std::make_shared<SearchJob>();
  // Set before the job is queued, so that the search finds its deadline in place however soon it
  // starts.
  job->channel.setDeadline(deadline);
  // answer is copied into the job, since the reference may be gone by the time a pool thread gets
  // to it.
  const bool queued = pool.submit([job, answer] {
    job->channel.begin();
    const ConeAnswer made = answer(job->channel);
    // Stored before the channel is finished, so that a connection which has read to the end finds
    // the final count.
    job->rows = made.rows;
    // The channel ends whatever happened, so that the connection never
    // waits for more.
    if (!made.failed) {
      job->channel.finish();
    } else if (job->channel.committed()) {
      // An answer already on its way can no longer turn into an error document, so it is broken
      // off, and the connection ends it without a proper close.
      job->channel.breakOff();
    }
  });
  if (!queued) {
    // The header is set before failed fills in the response, which leaves it in place. The job was
    // not kept, so there is no search to cancel.
    response.set_header("Retry-After", "1");
    return failed(503, "the service is too busy: try again later");
  }
  // Nothing has been sent to the client up to here, so a failure can still choose the status and
  // the body.
  switch (job->channel.waitForStart(deadline)) {
    case AnswerChannel::Start::failed:
      return failed(job->channel.failedStatus(), job->channel.failureWords());
    case AnswerChannel::Start::complete: {
      // The whole answer is gathered before it is sent, so the response can state its length
      // instead of going out in chunks.
      std::string body;
      std::string chunk;
      while (job->channel.next(chunk, deadline)) body += chunk;
      // Read after the loop, when the channel has been emptied; the logger picks the count up from
      // the note.
      if (ConnectionStream* stream = ConnectionStream::current()) stream->note.rows = job->rows;
      response.set_content(body, mediaType);
      break;
    }
    case AnswerChannel::Start::streaming: {
      ConnectionStream* stream = ConnectionStream::current();
      // The library calls the provider after the handler has returned. It therefore holds the job
      // by its shared pointer and the deadline by value, and it must not refer to response or to
      // the other parameters.
      response.set_chunked_content_provider(
          mediaType, [job, deadline, stream](std::size_t, httplib::DataSink& sink) {
            // The whole answer in one call: the library stops calling a
            // provider once the server is told to stop, and this answer is
            // to finish all the same.
            std::string chunk;
            while (job->channel.next(chunk, deadline)) {
              // A write fails when the client is gone. The channel is abandoned, as no one will
              // read the rest, and false makes the library give up the connection.
              if (!sink.write(chunk.data(), chunk.size())) {
                job->channel.abandon();
                return false;
              }
            }
            // The access log is written after the body has gone out, so a count noted here is
            // still in time for it.
            if (stream != nullptr) stream->note.rows = job->rows;
            // Returning without done leaves out the closing chunk, and by that the client can tell
            // a broken answer from a whole one.
            if (job->channel.brokenOff()) return false;
            sink.done();
            return true;
          });
      break;
    }
  }
  // Failures have returned before this point, so an error document is not offered as a file to
  // save.
  if (!fileName.empty()) {
    response.set_header("Content-Disposition", "attachment; filename=\"" + fileName + "\"");
  }
}

// The stars of a chart, at most a number of them: past it the search stops.
class ServiceChartStars : public StarSink {
 public:
  explicit ServiceChartStars(std::int64_t most) : most_(most) {}
  bool take(StarBatch& batch) override {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const std::int64_t id = batch.ids[i];
      // Keeps the position and magnitude together with the distance and position angle, which the
      // search fills in because the chart's request asks for both. The id is split into its zone
      // and its record.
      stars_.push_back({{batch.ra[i], batch.spd[i], batch.magWord[i]},
                        starZone(id),
                        starRecord(id),
                        batch.distArcsec[i],
                        batch.paDeg[i]});
    }
    // The count is checked after the whole batch is stored, so the list can run past the limit:
    // with a limit of 100 and 90 stars held, a batch of 20 leaves 110 and returns false, which
    // stops the search.
    tooMany_ = static_cast<std::int64_t>(stars_.size()) > most_;
    return !tooMany_;
  }
  const std::vector<FoundStar>& stars() const { return stars_; }
  bool tooMany() const { return tooMany_; }

 private:
  std::int64_t most_;
  std::vector<FoundStar> stars_;
  bool tooMany_ = false;
};

}  // namespace

// The initializers build on one another, so searchThreads_ must be declared before threadsEach_
// and http_. With 16 cores and 4 searches at once, each search gets 4 threads; with 4 cores and 8
// searches the division gives 0, which is raised to 1. With a queue of 256, those 4 searches lead
// to 4 + 256 + 64 = 324 connection threads. An idle timeout of 0.5 seconds becomes 500
// milliseconds.
Service::Service(const ServeOptions& options)
    : options_(options),
      searchThreads_(options.threads > 0 ? options.threads : coresAvailable()),
      // A search's own threads: the cores shared among the searches at once.
      threadsEach_(std::max(1, coresAvailable() / searchThreads_)),
      http_(ConnectionLimits{std::chrono::milliseconds(
                                 static_cast<std::int64_t>(options.idleTimeoutSeconds * 1000)),
                             32768},
            // Each waiting search holds its connection's thread, and a few
            // more answer the pages and the clients that keep a connection.
            searchThreads_ + options.queue + 64, 1024) {}

Service::~Service() = default;

// Returns the cause of a failure in words, or an empty string once the socket is bound. Requests
// are not taken until serve is called.
std::string Service::open() {
  if (std::string cause = log_.open(options_.accessLog); !cause.empty()) return cause;
  try {
    // The handlers use the pool without asking whether it is there, so it must exist before the
    // service listens.
    pool_ = std::make_unique<SearchPool>(searchThreads_, options_.queue);
  } catch (const std::system_error& error) {
    return std::string("cannot start a thread: ") + error.what();
  }
  route();
  // A colon in the host marks an IPv6 address, which needs its brackets back before a port can
  // follow: "::1" is shown as "[::1]".
  const std::string shownHost =
      options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
  int port = options_.port;
  bool bound = false;
  if (port == 0) {
    // For port 0 the system picks a free port and the call returns it; a result that is not above
    // 0 means failure.
    port = http_.bind_to_any_port(options_.host);
    bound = port > 0;
  } else {
    bound = http_.bind_to_port(options_.host, port);
  }
  if (!bound) {
    // The port as asked for is shown, since port may hold the failed result of bind_to_any_port.
    return shownHost + ":" + std::to_string(options_.port) +
           " cannot be listened on (the port is taken, or the address is not this machine's)";
  }
  // Uses the port really bound, so the address is right after --listen with port 0 as well. A
  // public URL replaces all of it, port included.
  baseUrl_ = options_.publicUrl.empty() ? "http://" + shownHost + ":" + std::to_string(port)
                                        : options_.publicUrl;
  return {};
}

// Blocks until the server is stopped or cannot go on. A failure to start a thread counts as not
// served even if listening itself ended well.
bool Service::serve() {
  const bool served = http_.listen_after_bind();
  // Tells stop that there is nothing left to wait for. Without it, stop would wait without end for
  // a server that failed before it was running.
  serveEnded_ = true;
  return served && http_.startFailure().empty();
}

// Meant for a thread other than the one in serve. It goes in three steps: take no new requests,
// wait for those in hand, then stop the library's server, on which serve returns.
void Service::stop() {
  http_.beginStopping();
  // A signal that comes while the service starts stops it once it listens.
  while (!http_.is_running() && !serveEnded_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Each search ends by its own time limit; its answer's last chunks may
  // take a little longer to go out.
  const auto end =
      std::chrono::steady_clock::now() +
      std::chrono::milliseconds(static_cast<std::int64_t>(options_.timeoutSeconds * 1000) + 1000);
  // The wait has its own end, the search time plus one second, 61 seconds by default, so that a
  // client that reads slowly cannot hold up the exit for good.
  while (http_.requestsInHand() > 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  http_.stop();
}

// Sets the handlers and must run before the service listens. They outlive this call, so they
// capture its locals by value and reach the rest through this.
void Service::route() {
  const ConeLimits limits{options_.maxRows, options_.maxRadiusDeg};
  const auto timeout =
      std::chrono::milliseconds(static_cast<std::int64_t>(options_.timeoutSeconds * 1000));

  // The library's own limit on a body; when it refuses one with 413, the error handler below
  // supplies the words.
  http_.set_payload_max_length(static_cast<std::size_t>(options_.maxUploadBytes));

  // Runs before a handler is chosen and before a body is read. Handled means that the response is
  // complete, Unhandled lets the request go on. A refusal closes the connection afterwards,
  // because a body left unread would otherwise be taken for the next request.
  http_.set_pre_routing_handler([this](const httplib::Request& request,
                                       httplib::Response& response) {
    ConnectionStream* stream = ConnectionStream::current();
    // Tells the stream that the line and headers have arrived, which ends the part of the request
    // that has a time limit of its own.
    if (stream != nullptr) stream->headRead();
    using Handled = httplib::Server::HandlerResponse;
    // HEAD and OPTIONS are refused here as well.
    if (request.method != "GET" && request.method != "POST") {
      closeAfter();
      response.set_header("Allow", "GET, POST");
      answerError(response, 405,
                  "the method " + request.method + " is not served (GET and POST are)");
      return Handled::Handled;
    }
    // A target in the absolute form, with a scheme and host before the path, does not begin with a
    // slash and is refused too.
    if (request.target.empty() || request.target.front() != '/' || leavesOwnPaths(request.path)) {
      closeAfter();
      answerError(response, 400, "the path leaves the service's own");
      return Handled::Handled;
    }
    // The comparison is exact, so "/scs/" with a slash at the end is not found. A new page needs
    // its path in ownPaths as well as a handler, or it is answered 404 here.
    if (std::find(std::begin(ownPaths), std::end(ownPaths), request.path) == std::end(ownPaths)) {
      closeAfter();
      answerError(response, 404,
                  "no such page (the service has /, /scs, /scs/availability, "
                  "/scs/capabilities and /xmatch)");
      return Handled::Handled;
    }
    // A body sent in chunks states no length, so Transfer-Encoding counts as a body by itself; a
    // missing Content-Length reads as 0.
    const bool hasBody = request.has_header("Transfer-Encoding") ||
                         request.get_header_value<std::uint64_t>("Content-Length") > 0;
    if (request.method == "GET" && hasBody) {
      closeAfter();
      answerError(response, 400, "a GET request takes no body");
      return Handled::Handled;
    }
    if (request.method == "POST" && request.path != "/xmatch" && request.path != "/scs") {
      closeAfter();
      response.set_header("Allow", "GET");
      answerError(response, 405, "the method POST is not served for " + request.path);
      return Handled::Handled;
    }
    // Refuses by the length stated, before any of the body has been taken. A body in chunks passes
    // here and is counted as it arrives.
    if (request.get_header_value<std::uint64_t>("Content-Length") >
        static_cast<std::uint64_t>(options_.maxUploadBytes)) {
      closeAfter();
      answerError(response, 413,
                  "the request's body is larger than the service takes (" +
                      std::to_string(options_.maxUploadBytes) + " bytes)");
      return Handled::Handled;
    }
    return Handled::Unhandled;
  });

  // The library calls this for error statuses set by the handlers too; a body that is already
  // there marks those and is kept.
  http_.set_error_handler([this](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return;
    // An error of the library's own: the request could not be read whole.
    closeAfter();
    const ConnectionStream* stream = ConnectionStream::current();
    std::string words;
    // The notes are asked before the status, since they name the cause more closely than the
    // number does.
    if (stream != nullptr && stream->note.headTooLong) {
      words = "the request's line and headers are longer than the service takes (32768 bytes)";
    } else if (stream != nullptr && stream->note.headTooSlow) {
      words = "the request's line and headers did not arrive within " +
              secondsText(options_.idleTimeoutSeconds) + " seconds";
    } else if (response.status == 414) {
      words = "the request line is longer than the service takes";
    } else if (response.status == 413) {
      words = "the request's body is larger than the service takes (" +
              std::to_string(options_.maxUploadBytes) + " bytes)";
    } else if (response.status == 404) {
      words = "no such page";
    } else {
      words = "the request cannot be read";
    }
    // Fills in the body and leaves the status as the library set it.
    response.set_content(errorDocument(words), votableType);
  });

  http_.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    // Browsers' pages of other sites may query the service.
    response.set_header("Access-Control-Allow-Origin", "*");
    // Keeps browsers from guessing a type other than the one declared.
    response.set_header("X-Content-Type-Options", "nosniff");
  });

  // Runs on the connection's thread, so the current stream is still the one that the request came
  // in on. Its note gives the rows and the start from which the time is measured; without a stream
  // both fields keep their defaults.
  http_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    AccessEntry entry;
    entry.client = request.remote_addr;
    entry.method = request.method;
    entry.target = request.target;
    entry.status = response.status;
    if (const ConnectionStream* stream = ConnectionStream::current()) {
      entry.rows = stream->note.rows;
      entry.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - stream->note.start)
                               .count();
    }
    log_.write(entry);
  });

  // A cone search, answered as its rows are found.
  const auto cone = [this, limits, timeout](const RequestParameters& parameters, bool page,
                                            httplib::Response& response) {
    RequestProblem problem;
    ConeRequest request = readConeRequest(parameters, limits, problem);
    // page picks the form of an error, not its status: true for the browser's form, false for
    // programs that call /scs.
    const auto failed = [&](int status, const std::string& words) {
      if (page) {
        response.status = status;
        response.set_content(formProblemPage(words), htmlType);
      } else {
        answerError(response, status, words);
      }
    };
    if (!problem.none()) return failed(400, problem.words);
    const std::string word(request.format.word);
    // A browser can show an HTML page and a plain VOTable goes straight to the program; other
    // formats get a file name, such as "cone.csv".
    const bool saved = word != "votable" && word != "html";
    // The time starts when the job is handed over, so waiting in the queue uses it up as well. The
    // search holds copies of the request and the directory, as it may run on after the connection
    // has given up.
    answerFromPool(
        *pool_,
        [request, directory = options_.catalogueDir,
         threadsEach = threadsEach_](AnswerChannel& channel) {
          return answerCone(request, directory, threadsEach, channel);
        },
        Clock::now() + timeout, std::string(request.format.mediaType), saved ? "cone." + word : "",
        response, failed);
  };

  // cone is a local of route, so the handlers take a copy of it.
  http_.Get("/scs", [cone](const httplib::Request& request, httplib::Response& response) {
    cone(parametersOf(request), false, response);
  });
  http_.Post("/scs", [cone](const httplib::Request& request, httplib::Response& response) {
    // The library adds the fields of a URL-encoded body to the request's parameters, so POST is
    // read in the same way as GET.
    cone(parametersOf(request), false, response);
  });

  http_.Get("/scs/availability", [this](const httplib::Request&, httplib::Response& response) {
    // Looks at the file anew for each request, so the answer follows a catalogue that goes away or
    // comes back. An unreadable catalogue is reported inside the document and not by the status.
    const std::string config =
        (options_.catalogueDir.empty() ? std::string(".") : options_.catalogueDir) + "/vesk.cfg";
    const bool available = ::access(config.c_str(), R_OK) == 0;
    response.set_content(
        availabilityDocument(
            available, available ? "the catalogue is served" : "the catalogue cannot be read"),
        "text/xml");
  });
  http_.Get("/scs/capabilities", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        capabilitiesDocument(ServiceFacts{baseUrl_, options_.maxRadiusDeg, options_.maxRows}),
        "text/xml");
  });

  http_.Get("/", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(formPage(options_.maxRadiusDeg), htmlType);
  });
  http_.Get("/search", [this, cone](const httplib::Request& request, httplib::Response& response) {
    // Translates the form's fields into the parameters of a cone search; the same list then serves
    // the chart and the table.
    const FormSearch search = readFormSearch(parametersOf(request));
    if (!search.problem.empty()) {
      response.status = 400;
      response.set_content(formProblemPage(search.problem), htmlType);
      return;
    }
    if (search.chart) {
      // The target is relative, so it stays beside /search even behind a proxy that adds a prefix:
      // /vesk/search leads to /vesk/chart.
      std::string target = "chart?";
      for (const auto& [name, value] : search.cone) {
        // The separator goes before each pair but the first, which is told by the question mark
        // still at the end.
        if (target.back() != '?') target += '&';
        target += name + "=" + value;
      }
      // Status 303 has the browser fetch the chart with GET.
      response.set_redirect(target, 303);
      return;
    }
    cone(search.cone, true, response);
  });

  http_.Get("/chart", [this, limits](const httplib::Request& request, httplib::Response& response) {
    RequestProblem problem;
    const ConeRequest asked = readConeRequest(parametersOf(request), limits, problem);
    // A radius of 0 may do for a cone search but gives a chart no size, so it is refused here in
    // addition to the reader's own checks.
    if (!problem.none() || asked.srDeg <= 0) {
      response.status = 400;
      response.set_content(formProblemPage(problem.none() ? "SR must be above 0" : problem.words),
                           htmlType);
      return;
    }
    ChartQuery query;
    query.raDeg = asked.raDeg;
    // 15 degrees make an hour of right ascension, so 150 degrees are 10 hours.
    query.raHours = asked.raDeg / 15;
    query.decDeg = asked.decDeg;
    query.sizeDeg = asked.srDeg;
    query.magLimit = asked.magLimit;
    query.band = asked.band;
    query.settings.labels = 5;
    query.catalogueDir = options_.catalogueDir;
    query.creator = serveVersion();
    std::string png;
    // Stays empty as long as all goes well; each step below runs only if the one before left no
    // cause.
    std::string cause;
    Catalogue catalogue;
    if (const SearchStatus opened = catalogue.open(options_.catalogueDir); !opened.ok()) {
      cause = opened.words;
    } else {
      SearchRequest search;
      search.query = query;
      // ServiceChartStars copies both columns from each batch, so the search has to fill them.
      search.distances = true;
      search.positionAngles = true;
      search.threads = threadsEach_;
      ServiceChartStars stars(options_.maxRows);
      const SearchSummary summary = runSearch(catalogue, search, stars);
      // Asked before the status, because here the sink itself stopped the search and the limit is
      // the cause to show.
      if (stars.tooMany()) {
        cause = "the cone holds more stars than a chart of this service shows (" +
                std::to_string(options_.maxRows) + ")";
      } else if (!summary.status.ok()) {
        cause = summary.status.words;
      } else {
        // One chart is drawn at a time; the search has ended before the lock is taken, so searches
        // for several charts can overlap.
        const std::lock_guard<std::mutex> lock(chartMutex_);
        ChartStars chosen(query.band, query.settings.limit);
        for (const FoundStar& star : stars.stars()) chosen.add(star);
        cause =
            drawChart({query, chosen.select(), std::nullopt}, ChartFormat::png, query.creator, png);
      }
    }
    if (!cause.empty()) {
      response.status = 500;
      response.set_content(formProblemPage(cause), htmlType);
      return;
    }
    response.set_content(png, "image/png");
  });

  // A cross-match of the target list in the body: as the whole body, or
  // as the part of a form with a file name (or named targets), the other
  // parts being parameters. The list goes to a scratch file of the
  // service's own as it arrives, so that memory stays bounded.
  http_.Post("/xmatch", [this, limits, timeout](const httplib::Request& request,
                                                httplib::Response& response,
                                                const httplib::ContentReader& reader) {
    const auto failed = [&](int status, const std::string& words) {
      answerError(response, status, words);
    };
    // Shared with the search's job further down, so that the file outlives this handler if the
    // connection gives up first.
    auto upload = std::make_shared<ScratchFile>();
    if (const std::string cause = upload->make(); !cause.empty()) return failed(500, cause);
    RequestParameters parameters = parametersOf(request);
    std::string contentType = request.get_header_value("Content-Type");
    const auto most = static_cast<std::uint64_t>(options_.maxUploadBytes);
    std::uint64_t bytes = 0;
    bool written = true;
    bool tooLarge = false;
    // Takes one piece of the body, into the file or into a parameter. false makes the reader stop,
    // and tooLarge and written keep the reason for the checks after it.
    const auto take = [&](bool toFile, std::string& field, const char* data, std::size_t size) {
      // Counts the pieces of all parts together, so many small fields cannot add up to more than
      // the limit.
      bytes += size;
      if (bytes > most) {
        tooLarge = true;
        return false;
      }
      if (toFile) {
        written = upload->append(std::string_view(data, size));
        return written;
      }
      // A parameter is a few words; a larger one is no parameter.
      if (field.size() + size > 4096) return false;
      field.append(data, size);
      return true;
    };
    bool received = false;
    if (request.is_multipart_form_data()) {
      std::string name;
      std::string field;
      bool toFile = false;
      // The reader announces the start of a part but not its end. A parameter is therefore stored
      // when the next part begins, and once more after the reader returns, for the last one.
      const auto keep = [&] {
        if (!toFile && !name.empty()) parameters.emplace_back(name, field);
        field.clear();
      };
      received = reader(
          [&](const httplib::MultipartFormData& part) {
            keep();
            name = part.name;
            // A file name or the name "targets" sends a part to the scratch file; the others
            // become parameters.
            toFile = !part.filename.empty() || part.name == "targets";
            // The list's own type replaces that of the request, which only says that the body is a
            // form.
            if (toFile) contentType = part.content_type;
            return true;
          },
          [&](const char* data, std::size_t size) { return take(toFile, field, data, size); });
      keep();
    } else {
      std::string unused;
      received = reader(
          [&](const char* data, std::size_t size) { return take(true, unused, data, size); });
    }
    // Closed before the search reads the list by its path.
    upload->close();
    closeAfter();
    // The order matters: a body too large and a failed write both make the reader stop, so
    // received is false for them too and has to be asked last.
    if (tooLarge) {
      return failed(413, "the request's body is larger than the service takes (" +
                             std::to_string(options_.maxUploadBytes) + " bytes)");
    }
    if (!written) return failed(500, "the target list cannot be written to a temporary file");
    if (!received) return failed(400, "the request's body cannot be read");
    RequestProblem problem;
    // Parameters may come from the URL as well as from the form's parts; both stand in the one
    // list by now.
    const XmatchRequest asked = readXmatchRequest(parameters, limits, contentType, problem);
    if (!problem.none()) return failed(400, problem.words);
    const std::string word(asked.format.word);
    // The job holds upload for its whole run, so the scratch file is still there while the targets
    // are read. The time for the search starts here, after the upload has arrived.
    answerFromPool(
        *pool_,
        [asked, upload, directory = options_.catalogueDir,
         threadsEach = threadsEach_](AnswerChannel& channel) {
          return answerXmatch(asked, upload->path(), directory, threadsEach, channel);
        },
        Clock::now() + timeout, std::string(asked.format.mediaType),
        word != "votable" && word != "html" ? "xmatch." + word : "", response, failed);
  });
}

}  // namespace vesk

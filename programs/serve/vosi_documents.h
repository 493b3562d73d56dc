#pragma once

#include <cstdint>
#include <string>

// The documents by which a registry or a client learns what the service is
// and whether it is up.

namespace vesk {

// What the capabilities tell of the service.
struct ServiceFacts {
  std::string baseUrl;  // "http://127.0.0.1:8642", without a trailing '/'
  double maxRadiusDeg = 10;
  std::int64_t maxRows = 100000;
};

// The cone search's own URL: baseUrl + "/scs?", as clients take it.
std::string coneSearchUrl(const std::string& baseUrl);

// The VOSI availability document: available true or false, and note as its
// note (escaped).
std::string availabilityDocument(bool available, const std::string& note);

// The VOSI capabilities document: the cone search (its URL, the largest
// radius, the most rows, that it takes VERB, and a test query), the
// availability and the capabilities themselves.
std::string capabilitiesDocument(const ServiceFacts& facts);

}  // namespace vesk

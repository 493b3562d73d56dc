/*
 * Builds the XML texts that tell a client about the service by joining strings, with no state kept
 * between calls. The capabilities document writes the cone search's entry in full and adds two
 * plainer entries through one helper. The base URL and the note, which come from callers, pass
 * through xmlEscaped; numbers and fixed words go in as they are.
 */
#include "serve/vosi_documents.h"

#include <charconv>

#include "tableout/table_text.h"

namespace vesk {

namespace {

// Gives the fewest digits that read back as the same double: 10 becomes "10" and 0.5 becomes
// "0.5". to_chars writes no closing zero, so written.ptr has to mark the end; 32 chars hold any
// double in this form.
std::string shortest(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// Only url is escaped here. standard and use must already be fit for an XML attribute, as the
// literals passed below are.
std::string capability(const std::string& standard, const std::string& url,
                       const std::string& use) {
  return "  <capability standardID=\"" + standard +
         "\">\n"
         "    <interface xsi:type=\"vs:ParamHTTP\">\n"
         "      <accessURL use=\"" +
         use + "\">" + xmlEscaped(url) +
         "</accessURL>\n"
         "    </interface>\n"
         "  </capability>\n";
}

}  // namespace

std::string coneSearchUrl(const std::string& baseUrl) {
  return baseUrl + "/scs?";
}

std::string availabilityDocument(bool available, const std::string& note) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<vosi:availability xmlns:vosi=\"http://www.ivoa.net/xml/VOSIAvailability/v1.0\">\n"
         "  <vosi:available>" +
         std::string(available ? "true" : "false") +
         "</vosi:available>\n"
         "  <vosi:note>" +
         xmlEscaped(note) +
         "</vosi:note>\n"
         "</vosi:availability>\n";
}

std::string capabilitiesDocument(const ServiceFacts& facts) {
  // The cone search's entry is spelled out because it carries an xsi:type, a role and the limits,
  // for which capability() has no place.
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<vosi:capabilities xmlns:vosi=\"http://www.ivoa.net/xml/VOSICapabilities/v1.0\"\n"
      "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
      "    xmlns:vs=\"http://www.ivoa.net/xml/VODataService/v1.1\"\n"
      "    xmlns:cs=\"http://www.ivoa.net/xml/ConeSearch/v1.0\">\n"
      "  <capability standardID=\"ivo://ivoa.net/std/ConeSearch\" xsi:type=\"cs:ConeSearch\">\n"
      "    <interface xsi:type=\"vs:ParamHTTP\" role=\"std\">\n"
      "      <accessURL use=\"base\">" +
      xmlEscaped(coneSearchUrl(facts.baseUrl)) +
      "</accessURL>\n"
      "      <queryType>GET</queryType>\n"
      "      <resultType>application/x-votable+xml</resultType>\n"
      "    </interface>\n"
      "    <maxSR>" +
      shortest(facts.maxRadiusDeg) +
      "</maxSR>\n"
      "    <maxRecords>" +
      std::to_string(facts.maxRows) +
      "</maxRecords>\n"
      "    <verbosity>true</verbosity>\n"
      "    <testQuery>\n"
      "      <ra>0</ra>\n"
      "      <dec>0</dec>\n"
      "      <sr>0.01</sr>\n"
      "    </testQuery>\n"
      "  </capability>\n";
  text += capability("ivo://ivoa.net/std/VOSI#availability", facts.baseUrl + "/scs/availability",
                     "full");
  text += capability("ivo://ivoa.net/std/VOSI#capabilities", facts.baseUrl + "/scs/capabilities",
                     "full");
  text += "</vosi:capabilities>\n";
  return text;
}

}  // namespace vesk

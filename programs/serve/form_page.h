#pragma once

#include <string>

#include "serve/cone_request.h"

// The search form of GET /, for a person with a browser, and the reading of
// what it sends.

namespace vesk {

// The page: a form that asks for a right ascension and a declination (as
// vesk-find takes them), a radius with its unit and what to give (a page of
// the rows, a finding chart, or a table to save in one of the formats), and
// sends them to /search.
std::string formPage(double maxRadiusDeg);

// What the form sent, read.
struct FormSearch {
  // The cone search it stands for: RA, DEC and SR in decimal degrees, VERB 3
  // and RESPONSEFORMAT.
  RequestParameters cone;
  bool chart = false;   // a finding chart rather than a table
  std::string problem;  // what is wrong, in words; empty when nothing is
};

// Reads the form's fields ra, ra_unit (hours or degrees: what a plain
// number is; a plain number without it is refused, as vesk-find refuses
// one without --hours or --degrees), dec, radius, unit (arcsec, arcmin or
// deg) and format (html, chart, or a word of responseFormats).
FormSearch readFormSearch(const RequestParameters& fields);

// A small page that tells a person what is wrong with their search.
std::string formProblemPage(const std::string& problem);

}  // namespace vesk

#pragma once

#include <cmath>
#include <cstdint>

#include "catalogue/catalogue_format.h"

// The sky of the synthetic catalogue, shared by the generator (which places
// the stars) and the benchmark driver (which shows the density at each query
// and knows where the empty patch lies).
//
// Star density falls off with the angular distance b from a great circle
// tilted like the Milky Way: base + peak * exp(-(b / width)^2) stars per
// square degree at full scale. With the numbers below the whole sky holds
// about 493 million stars, the plane reaches 100,000 per square degree and
// the mean is about 12,000 (met at |b| of about 9.2 degrees).

namespace vesk::bench {

constexpr double fullScaleBase = 3000.0;   // stars per square degree, far from the plane
constexpr double fullScalePeak = 97000.0;  // added on the plane itself
constexpr double planeWidthDeg = 6.0;

// The pole of the plane's great circle (right ascension, declination).
constexpr double planePoleRaDeg = 192.85948;
constexpr double planePoleDecDeg = 27.12825;

constexpr double pi = 3.14159265358979323846;
constexpr double radPerDeg = pi / 180.0;
constexpr double unitsPerDeg = unitsPerDegree;  // catalogue units: 0.01 arcsecond

// A dark cloud: an empty patch on the plane near its northernmost point. It
// lets the driver pose a query whose box holds no star although the bins it
// reads are among the densest of the sky, which is the scan-only benchmark.
// Catalogue units; low limits inclusive, high limits exclusive.
constexpr std::int32_t cloudRaLow = 4050000;     // 11.25 degrees
constexpr std::int32_t cloudRaHigh = 8100000;    // 22.5 degrees
constexpr std::int32_t cloudSpdLow = 54648000;   // declination +61.8
constexpr std::int32_t cloudSpdHigh = 55440000;  // declination +64.0

inline bool inCloud(std::int32_t ra, std::int32_t spd) {
  return ra >= cloudRaLow && ra < cloudRaHigh && spd >= cloudSpdLow && spd < cloudSpdHigh;
}

// Sine of the angular distance from the plane of the point at (cos dec cos
// ra, cos dec sin ra, sin dec), given the trigonometric values.
inline double planeSine(double cosRa, double sinRa, double cosDec, double sinDec) {
  const double poleRa = planePoleRaDeg * radPerDeg;
  const double poleDec = planePoleDecDeg * radPerDeg;
  return std::cos(poleDec) * std::cos(poleRa) * cosDec * cosRa +
         std::cos(poleDec) * std::sin(poleRa) * cosDec * sinRa + std::sin(poleDec) * sinDec;
}

// Stars per square degree at full scale at an angular distance of bDeg
// degrees from the plane (the cloud is not counted here).
inline double densityAtDistance(double bDeg) {
  const double x = bDeg / planeWidthDeg;
  return fullScaleBase + fullScalePeak * std::exp(-x * x);
}

// Angular distance from the plane, degrees, of the point at raDeg, decDeg.
inline double planeDistanceDeg(double raDeg, double decDeg) {
  const double ra = raDeg * radPerDeg;
  const double dec = decDeg * radPerDeg;
  const double s = planeSine(std::cos(ra), std::sin(ra), std::cos(dec), std::sin(dec));
  return std::asin(std::fmin(1.0, std::fmax(-1.0, s))) / radPerDeg;
}

// Stars per square degree at full scale at raDeg, decDeg, 0 inside the cloud.
inline double fullScaleDensity(double raDeg, double decDeg) {
  const double ra = raDeg * unitsPerDeg;
  const double spd = (decDeg + 90.0) * unitsPerDeg;
  if (ra >= cloudRaLow && ra < cloudRaHigh && spd >= cloudSpdLow && spd < cloudSpdHigh) return 0;
  return densityAtDistance(planeDistanceDeg(raDeg, decDeg));
}

}  // namespace vesk::bench

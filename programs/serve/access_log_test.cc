/*
 * Checks the exact text of accessLine for a table's answer, and for a target with bytes to escape,
 * no rows and a time 7 milliseconds after the epoch.
 */
#include "serve/access_log.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(AccessLog, OneLineARequestWhateverTheClientSent) {
  const AccessEntry table{"127.0.0.1", "GET", "/scs?RA=1&DEC=2&SR=0.1", 200, 17, 3};
  // 2026-12-31 01:50:00.123 UTC
  EXPECT_EQ("2026-12-31T01:50:00.123Z 127.0.0.1 \"GET /scs?RA=1&DEC=2&SR=0.1\" 200 17 3",
            accessLine(table, 1798681800123));
  const AccessEntry odd{"::1", "GET", "/a b\"\\%\n\xC3\xA9", 404, -1, 0};
  EXPECT_EQ("1970-01-01T00:00:00.007Z ::1 \"GET /a%20b%22%5C%25%0A%C3%A9\" 404 - 0",
            accessLine(odd, 7));
}

}  // namespace
}  // namespace vesk

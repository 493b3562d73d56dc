/*
 * Compares the service's small XML documents with literal text: the error and availability
 * documents in full, the capabilities by the parts that depend on its arguments.
 */
#include "serve/error_document.h"

#include <gtest/gtest.h>

#include "serve/vosi_documents.h"

namespace vesk {
namespace {

// The words carry all five characters that XML escapes and a stray byte FF, which is not UTF-8 and
// must come out as the replacement character, bytes EF BF BD.
TEST(ErrorDocument, OneErrorInfoAndTheStatus) {
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<VOTABLE version=\"1.4\" xmlns=\"http://www.ivoa.net/xml/VOTable/v1.3\">\n"
      " <INFO name=\"Error\" value=\"RA: &apos;&lt;x&gt;&amp;&quot;&apos; is not a number of "
      "degrees\xEF\xBF\xBD\"/>\n"
      " <RESOURCE type=\"results\">\n"
      "  <INFO name=\"QUERY_STATUS\" value=\"ERROR\">RA: &apos;&lt;x&gt;&amp;&quot;&apos; is not "
      "a number of degrees\xEF\xBF\xBD</INFO>\n"
      " </RESOURCE>\n"
      "</VOTABLE>\n",
      errorDocument("RA: '<x>&\"' is not a number of degrees\xFF"));
}

TEST(VosiDocuments, CapabilitiesNameTheUrlsAndLimits) {
  const std::string text = capabilitiesDocument({"http://h:1/v", 0.5, 20});
  // Each part is searched for on its own, so their order and the text between them are free to
  // change. The base URL must appear with each of the three paths added.
  for (const char* part :
       {"<capability standardID=\"ivo://ivoa.net/std/ConeSearch\" xsi:type=\"cs:ConeSearch\">",
        "<accessURL use=\"base\">http://h:1/v/scs?</accessURL>", "<maxSR>0.5</maxSR>",
        "<maxRecords>20</maxRecords>", "<verbosity>true</verbosity>",
        "<accessURL use=\"full\">http://h:1/v/scs/availability</accessURL>",
        "<accessURL use=\"full\">http://h:1/v/scs/capabilities</accessURL>"}) {
    EXPECT_NE(std::string::npos, text.find(part)) << part;
  }
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<vosi:availability xmlns:vosi=\"http://www.ivoa.net/xml/VOSIAvailability/v1.0\">\n"
      "  <vosi:available>false</vosi:available>\n"
      "  <vosi:note>a &lt;note&gt;</vosi:note>\n"
      "</vosi:availability>\n",
      availabilityDocument(false, "a <note>"));
}

}  // namespace
}  // namespace vesk

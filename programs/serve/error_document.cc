/*
 * Builds the error answer as one string. The words are escaped once and used twice, as an
 * attribute value and as element text, so the escaping must cover quotes as well.
 */
#include "serve/error_document.h"

#include "tableout/table_text.h"

namespace vesk {

std::string errorDocument(std::string_view words) {
  const std::string text = xmlEscaped(words);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<VOTABLE version=\"1.4\" xmlns=\"http://www.ivoa.net/xml/VOTable/v1.3\">\n"
         " <INFO name=\"Error\" value=\"" +
         text +
         "\"/>\n"
         " <RESOURCE type=\"results\">\n"
         "  <INFO name=\"QUERY_STATUS\" value=\"ERROR\">" +
         text +
         "</INFO>\n"
         " </RESOURCE>\n"
         "</VOTABLE>\n";
}

}  // namespace vesk

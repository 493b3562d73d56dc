#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The VOTable of a request that the service cannot answer with a table:
// one RESOURCE of type results holding INFO QUERY_STATUS with value ERROR
// and the words as its text, and below the root the one INFO named Error
// with the words as its value, where clients of the older cone search look
// for it. Any bytes may come in words; they are written as well-formed,
// escaped UTF-8.
std::string errorDocument(std::string_view words);

}  // namespace vesk

/*
 * Turns the YAML text of an ECSV header into columns and a delimiter. readEcsvHeader loads the
 * text as one libyaml document, asks for a mapping at its top, and walks the datatype list entry
 * by entry before it looks at the delimiter. What it cannot accept is put in words in problem,
 * which callers must look at before they use the columns. The nodes belong to the YamlDocument and
 * end with it.
 */
#include "tablein/ecsv_header.h"

#include <yaml.h>

#include <memory>

namespace vesk {

namespace {

// A loaded YAML document, freed however the reading ends.
class YamlDocument {
 public:
  explicit YamlDocument(std::string_view text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    loaded_ = yaml_parser_load(&parser_, &document_) != 0;
    // libyaml may name no problem; the text set at the declaration then stays.
    if (!loaded_ && parser_.problem != nullptr) problem_ = parser_.problem;
  }
  ~YamlDocument() {
    // A failed load leaves no document to delete, but the parser is always there to free.
    if (loaded_) yaml_document_delete(&document_);
    yaml_parser_delete(&parser_);
  }
  // A copy would free the same parser and document twice.
  YamlDocument(const YamlDocument&) = delete;
  YamlDocument& operator=(const YamlDocument&) = delete;

  bool loaded() const { return loaded_; }
  const std::string& problem() const { return problem_; }
  yaml_node_t* root() { return loaded_ ? yaml_document_get_root_node(&document_) : nullptr; }
  yaml_node_t* node(int index) { return yaml_document_get_node(&document_, index); }

  // Gives an empty text for a null node or one that is no scalar, so a missing key and an empty
  // value look alike to callers.
  std::string scalar(yaml_node_t* node) const {
    if (node == nullptr || node->type != YAML_SCALAR_NODE) return {};
    return std::string(reinterpret_cast<const char*>(node->data.scalar.value),
                       node->data.scalar.length);
  }

  // The value of key in a mapping node, nullptr when it has none.
  yaml_node_t* value(yaml_node_t* mapping, std::string_view key) {
    // Taking a null mapping lets lookups be chained: the "ucd" of a missing "meta" is simply null.
    if (mapping == nullptr || mapping->type != YAML_MAPPING_NODE) return nullptr;
    for (yaml_node_pair_t* pair = mapping->data.mapping.pairs.start;
         pair < mapping->data.mapping.pairs.top; ++pair) {
      if (scalar(node(pair->key)) == key) return node(pair->value);
    }
    return nullptr;
  }

 private:
  yaml_parser_t parser_{};
  yaml_document_t document_{};
  bool loaded_ = false;
  std::string problem_ = "not YAML";
};

// Goes by prefix: "uint8" and "int64" are integers and "float32" is real, while "string" and
// "complex128" are texts.
ColumnType typeOf(const std::string& datatype) {
  if (datatype == "bool") return ColumnType::boolean;
  if (datatype.starts_with("int") || datatype.starts_with("uint")) return ColumnType::integer;
  if (datatype.starts_with("float")) return ColumnType::real;
  return ColumnType::text;
}

}  // namespace

EcsvHeader readEcsvHeader(std::string_view yaml) {
  EcsvHeader header;
  YamlDocument document(yaml);
  yaml_node_t* root = document.root();
  if (!document.loaded() || root == nullptr || root->type != YAML_MAPPING_NODE) {
    header.problem = "its header is not YAML (" + document.problem() + ")";
    // problem() speaks of a failed load only, so a document that loaded gets its own words.
    if (document.loaded()) header.problem = "its header is not a YAML mapping";
    return header;
  }
  yaml_node_t* datatypes = document.value(root, "datatype");
  if (datatypes == nullptr || datatypes->type != YAML_SEQUENCE_NODE) {
    header.problem = "its header has no datatype list";
    return header;
  }
  for (yaml_node_item_t* item = datatypes->data.sequence.items.start;
       item < datatypes->data.sequence.items.top; ++item) {
    yaml_node_t* entry = document.node(*item);
    TableColumn column;
    column.name = document.scalar(document.value(entry, "name"));
    const std::string datatype = document.scalar(document.value(entry, "datatype"));
    if (column.name.empty() || datatype.empty()) {
      // Columns of the entries before this one stay in the header, so a filled list is no sign of
      // success.
      header.problem = "an entry of its datatype list has no name or no datatype";
      return header;
    }
    // A column of arrays or objects holds JSON texts: texts here.
    column.type = document.value(entry, "subtype") != nullptr ? ColumnType::text : typeOf(datatype);
    column.unit = document.scalar(document.value(entry, "unit"));
    column.description = document.scalar(document.value(entry, "description"));
    column.ucd = document.scalar(document.value(document.value(entry, "meta"), "ucd"));
    header.columns.push_back(std::move(column));
  }
  // Without this key the blank of the struct's default holds.
  if (yaml_node_t* delimiter = document.value(root, "delimiter")) {
    const std::string text = document.scalar(delimiter);
    if (text == ",") {
      header.delimiter = ',';
    } else if (text != " ") {
      header.problem = "its header names the delimiter '" + text + "' (ECSV has ' ' or ',')";
    }
  }
  return header;
}

}  // namespace vesk

/*
 * Settles the format of a table, given as a path or as bytes, and hands the input to the opener
 * for that format. Both entry points end in openInput, which looks at the first bytes, has
 * kindToRead choose the kind and passes ownership of the input on. A failure comes back with a
 * null reader.
 */
#include "tablein/open_table.h"

#include "tablein/delimited_reader.h"
#include "tablein/fits_reader.h"
#include "tablein/input_bytes.h"
#include "tablein/votable_reader.h"

namespace vesk {

TableKind kindToRead(const TableSource& source, std::string_view start) {
  if (source.kind) return *source.kind;
  const std::optional<TableKind> byName = tableKindOfFileName(source.path);
  const std::optional<TableKind> byContent = tableKindOfContent(start);
  // An ECSV start overrides a CSV or TSV name, or a name that tells nothing. Against a FITS or
  // VOTable name it does not count: there the name wins over the content.
  if ((!byName || *byName == TableKind::csv || *byName == TableKind::tsv) &&
      byContent == TableKind::ecsv) {
    return TableKind::ecsv;
  }
  if (byName) return *byName;
  return byContent.value_or(TableKind::csv);
}

namespace {

OpenedTable openInput(const TableSource& source, std::unique_ptr<InputBytes> input) {
  std::string_view start;
  if (auto failure = input->peek(512, start)) return {nullptr, failure};
  // The copy carries the settled kind, so the opener sees it even when the source gave none.
  TableSource chosen = source;
  chosen.kind = kindToRead(source, start);
  switch (*chosen.kind) {
    case TableKind::fits:
      return openFitsTable(chosen, std::move(input));
    case TableKind::votable:
      return openVotable(chosen, std::move(input));
    case TableKind::tsv:
      return openDelimitedTable(chosen, std::move(input), true);
    case TableKind::csv:
    case TableKind::ecsv:
      return openDelimitedTable(chosen, std::move(input), false);
  }
  return {nullptr, fileFailure("is in no format that is read")};
}

}  // namespace

OpenedTable openTable(const TableSource& source) {
  auto input = std::make_unique<InputBytes>();
  if (auto failure = input->open(source.path)) return {nullptr, failure};
  return openInput(source, std::move(input));
}

OpenedTable openTableBytes(const TableSource& source, std::string bytes) {
  auto input = std::make_unique<InputBytes>();
  input->openBytes(std::move(bytes));
  return openInput(source, std::move(input));
}

}  // namespace vesk

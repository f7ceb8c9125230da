#include "service/table_fields.h"
#include "service/table_view.h"

namespace peer::service {

namespace fw = flatweave;

json view_totals(const Endpoint& table, const TableView& view) {
  std::vector<const fw::Field*> integers;
  std::vector<const fw::Field*> reals;
  for (const fw::Field& f : table.row->fields) {
    const fw::Layout* l = unpadded(f.layout);
    if (is_integer(l) && !is_boolean(l)) integers.push_back(&f);
    if (is_real(l)) reals.push_back(&f);
  }
  std::vector<Int128> sums(integers.size(), 0);
  std::vector<double> real_sums(reals.size(), 0.0);
  for (std::uint64_t i = 0; i < view.size(); ++i) {
    for (std::size_t k = 0; k < integers.size(); ++k) sums[k] += integer_at(view, table.row, integers[k], i);
    for (std::size_t k = 0; k < reals.size(); ++k) real_sums[k] += real_at(view, table.row, reals[k], i);
  }
  json out = {{"count", view.size()}, {"sums", json::object()}};
  for (std::size_t k = 0; k < integers.size(); ++k) out["sums"][integers[k]->name] = decimal(sums[k]);
  for (std::size_t k = 0; k < reals.size(); ++k) out["sums"][reals[k]->name] = real_sums[k];
  return out;
}

}  // namespace peer::service

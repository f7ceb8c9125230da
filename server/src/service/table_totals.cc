#include "service/table_cursor.h"
#include "service/table_view.h"

namespace peer::service {

json view_totals(const Endpoint& table, const TableView& view) {
  // The caller keeps the view alive for the call; the cursor only borrows it.
  const std::shared_ptr<const TableView> borrowed(&view, [](const TableView*) {});
  return cursor_totals(table.row, *view_cursor(table.row, borrowed));
}

}  // namespace peer::service

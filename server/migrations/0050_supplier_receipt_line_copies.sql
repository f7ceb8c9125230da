-- What the received-articles list shows of a receipt line's receipt and order line, copied onto the line
-- when the receipt is written (in its transaction), so that the list reads each line without joining
-- the receipt, the order line and the order. None of them changes while the line exists: a receipt
-- keeps its supplier and rewrites its lines with its header, an order line keeps its article once
-- received, an order its number.
ALTER TABLE supplier_receipt_lines ADD COLUMN article_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE supplier_receipt_lines ADD COLUMN order_number INTEGER NOT NULL DEFAULT 0;
ALTER TABLE supplier_receipt_lines ADD COLUMN supplier_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE supplier_receipt_lines ADD COLUMN arrival_date INTEGER NOT NULL DEFAULT 0;
ALTER TABLE supplier_receipt_lines ADD COLUMN document_number TEXT NOT NULL DEFAULT '';

UPDATE supplier_receipt_lines AS rl SET article_id = l.article_id, order_number = o.number,
  supplier_id = r.supplier_id, arrival_date = r.arrival_date, document_number = r.document_number
FROM supplier_receipts r, supplier_order_lines l, supplier_orders o
WHERE r.id = rl.receipt_id AND l.id = rl.order_line_id AND o.id = l.order_id;

-- The list's filters by article, order and arrival, and the receipts list's by article and order.
CREATE INDEX supplier_receipt_lines_article ON supplier_receipt_lines (article_id, receipt_id);
CREATE INDEX supplier_receipt_lines_order_number ON supplier_receipt_lines (order_number, receipt_id);
CREATE INDEX supplier_receipt_lines_arrival ON supplier_receipt_lines (arrival_date);

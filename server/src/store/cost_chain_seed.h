#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

// The demo's cost chains, the ones "Calcolo costi" walks back: a shipment of the face cream through its
// production to the receipt of its bulk (two lots of one receipt) and the count of its other components
// (one operation reached by several lots), a production packing thirty samples from ten components, and
// a shipment of glycerin drawing on three hundred lots. They come before any other movement of their
// articles, so that their lots are the first each article leaves by, and each article's stock ends as it was.
namespace peer::store {

// Records them through the ledger's writer, in the caller's transaction, after every other seed (no
// other area's documents are made of them), and values the ledger again. Leaves out what a data set
// without the articles it names cannot have.
void seed_cost_chains(SQLite::Database& db);

}  // namespace peer::store

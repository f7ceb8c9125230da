#pragma once

// The plants' production starts as their agents run them, registered with the form engine: the flow a
// plant uses is the production data's choice (store::ProductionStore::start_flow).
namespace peer::areas::production {

// A plant without a start flow of its own starts with this one: complete at once.
inline constexpr const char* kImmediateStart = "avvio_immediato";

// Registers the start flows with the form engine (once; later calls do nothing).
void register_start_flows();

}  // namespace peer::areas::production

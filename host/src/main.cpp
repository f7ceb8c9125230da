/*
 * Hands control to run_host, which ends the process itself.
 */
#include "run_host.h"

int main() { vantrel::run_host(); }

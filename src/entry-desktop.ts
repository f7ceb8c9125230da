// Replaced by the host's minimal start-up entry.
export {};

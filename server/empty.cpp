// Keeps the host library non-empty while its sources grow.

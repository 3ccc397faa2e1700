// Keeps an area target non-empty while its sources grow.

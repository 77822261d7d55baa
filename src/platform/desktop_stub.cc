// Placeholder until the desktop services land.

// Filled by the announcer and listener.

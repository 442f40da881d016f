// Filled by the file entries and listers.

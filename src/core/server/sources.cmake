# Sources of src/core/server, added to tolvane_core.

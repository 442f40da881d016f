# Sources of src/core/startup, added to tolvane_core.

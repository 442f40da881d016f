# Sources of src/core/discovery, added to tolvane_core.

# Sources of src/core/transfer, added to tolvane_core.

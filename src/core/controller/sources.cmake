# Sources of src/core/controller, added to tolvane_core.

# Sources of src/core/http, added to tolvane_core.

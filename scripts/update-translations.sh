#!/usr/bin/env bash
# Brings translations/*.ts in step with the texts in the sources: new texts are added,
# texts gone from the code are dropped, the Chinese catalogue repeats its sources, and
# the English texts still to write are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}
exec python3 scripts/translations.py update --lupdate "$lupdate"

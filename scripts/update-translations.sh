#!/usr/bin/env bash
# Refreshes the translation catalogues from the sources and forms, keeping what is translated.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
lupdate -no-obsolete -locations none engine ui app diagnosis \
    -ts translations/knimbrel_zh_CN.ts translations/knimbrel_en.ts

#!/bin/bash
# No two units of src/ (a header with its source file) depend on each other in a circle: every
# "unit includes unit" pair goes to tsort, which names the units of any loop.
set -euo pipefail
cd "$(dirname "$0")/../../src"
for file in */*.h */*.cc; do
  unit=${file%.*}
  sed -n 's/^#include "\(.*\)\.[a-z]*"$/\1/p' "$file" | while read -r used; do
    if [ "$used" != "$unit" ]; then
      echo "$unit $used"
    fi
  done
done | tsort > /dev/null

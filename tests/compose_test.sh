#!/usr/bin/env bash
# The committed text score must be exactly what tools/compose.py writes, so
# that the generator and the source the build compiles never drift apart.
set -u
python=$1 root=$2
if ! diff -u "$root/resources/zelvanor-score.txt" <("$python" "$root/tools/compose.py"); then
  echo "FAIL: resources/zelvanor-score.txt differs from tools/compose.py's output;"
  echo "regenerate it: python3 tools/compose.py > resources/zelvanor-score.txt"
  exit 1
fi
echo "resources/zelvanor-score.txt matches tools/compose.py"

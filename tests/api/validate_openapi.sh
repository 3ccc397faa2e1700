#!/usr/bin/env bash
# Validates an OpenAPI document with a validator of its own (the npm package
# @apidevtools/swagger-parser, installed once into BUILD/api-node/): the document against the
# OpenAPI 3.0 schema, and every reference in it resolved.
# Usage: tests/api/validate_openapi.sh BUILD_DIR DOCUMENT.json   (exit 0: valid)
set -euo pipefail
build="$1"
doc="$2"
command -v node >/dev/null && command -v npm >/dev/null || { echo "needs node and npm"; exit 1; }
dir="$build/api-node"
if [[ ! -d "$dir/node_modules/@apidevtools/swagger-parser" ]]; then
  mkdir -p "$dir"
  if ! npm install --prefix "$dir" --no-save --no-audit --no-fund @apidevtools/swagger-parser@10 >/dev/null 2>&1; then
    echo "cannot install the npm package @apidevtools/swagger-parser into $dir"
    exit 1
  fi
fi
NODE_PATH="$dir/node_modules" node -e '
const parser = require("@apidevtools/swagger-parser");
parser.validate(process.argv[1])
  .then((api) => console.log("valid OpenAPI " + api.openapi + ": " + api.info.title + " " + api.info.version))
  .catch((e) => { console.error(e.message); process.exit(1); });
' "$doc"

#!/usr/bin/env bash
# Builds what is missing and starts the agent.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh"

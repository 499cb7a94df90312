#!/usr/bin/env bash
# Placeholder demo until the tools exist.
echo "demo: nothing to run yet" >&2

#!/usr/bin/env bash
# Placeholder until the virtual camera module exists: nothing to register.
exit 0

#!/bin/sh
# The raidinf stand-in of the simulated maintenance PC. Discovery only needs it to exist; making
# configuration reports is not simulated yet.
echo "raidinf stand-in: $*" >&2
exit 1

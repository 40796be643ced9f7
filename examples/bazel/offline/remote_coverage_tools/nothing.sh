#!/bin/sh
# Coverage is not collected here.
exit 0

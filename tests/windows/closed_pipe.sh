#!/bin/bash
# Runs WINE EXE IMAGE with standard output into a pipe whose reader reads
# ten bytes and goes; prints "status N: <what it reported>".
#   tests/windows/closed_pipe.sh WINE EXE IMAGE
err=$(mktemp)
status_file=$(mktemp)
trap 'rm -f "$err" "$status_file"' EXIT
{ "$1" "$2" "$3" 2> "$err"; echo $? > "$status_file"; } | head -c 10 > /dev/null
wait
echo "status $(cat "$status_file"): $(cat "$err")"

# The filter fuzzer's four leading bytes (power and flags, then the red,
# green and blue shade counts; see filter_fuzzer.cc), taken in turn by the
# seeds: the plain cube checked against the reference, alpha kept from a
# file, linear light with blue noise, and alpha alone. (A palette from the
# bytes, flag 8, takes a tenth of a second a run to set up: the palette
# seeds have it.)
settings=('\003\006\006\006' '\224\005\007\004' '\144\003\004\005' '\024\005\005\005')
settings_turn=0
# The file $1 after the next settings in turn.
with_settings() {
  printf "${settings[settings_turn % ${#settings[@]}]}"
  settings_turn=$((settings_turn + 1))
  cat "$1"
}

# The demo's configuration file (sourced by the scripts). It is made at the
# first run; at every run its [CAN_HW] Interface is set to this checkout's
# bench, so a copied or moved checkout talks to its own bus. Everything else
# in it is the user's and stays.

# Sets one key as the program's INI layer does: section and key names match
# without regard to case; only the first section of a name and the first key
# in it count; that key's line is replaced, or the key is added after the
# section's last line that is not blank, or the section is added at the end;
# every other line stays as it is (CR LF line ends too). The file is replaced
# by a complete copy.
# Usage: ini_set <file> <section> <key> <value>
ini_set() {
  local file=$1 tmp
  tmp=$(mktemp "$file.XXXXXX")
  INI_SECTION=$2 INI_KEY=$3 INI_VALUE=$4 awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    { raw[NR] = $0 }
    END {
      section = tolower(ENVIRON["INI_SECTION"]); key = tolower(ENVIRON["INI_KEY"])
      line = ENVIRON["INI_KEY"] "=" ENVIRON["INI_VALUE"]
      cr = (NR > 0 && raw[1] ~ /\r$/) ? "\r" : ""
      start = 0; insert = 0; inside = 0; done = 0
      for (i = 1; i <= NR && !done; i++) {
        t = raw[i]; sub(/\r$/, "", t); t = trim(t)
        first = substr(t, 1, 1); close_at = index(t, "]")
        if (first == "[" && close_at > 1) {
          if (inside) break
          if (tolower(trim(substr(t, 2, close_at - 2))) == section) { inside = 1; start = i; insert = i }
          continue
        }
        if (!inside) continue
        eq = index(t, "=")
        if (first != "[" && first != ";" && eq > 1 && tolower(trim(substr(t, 1, eq - 1))) == key) {
          raw[i] = line cr; done = 1
        } else if (t != "") {
          insert = i
        }
      }
      for (i = 1; i <= NR; i++) {
        print raw[i]
        if (!done && start && i == insert) print line cr
      }
      if (!done && !start) {
        last = raw[NR]; sub(/\r$/, "", last)
        if (NR > 0 && trim(last) != "") print cr
        print "[" ENVIRON["INI_SECTION"] "]" cr
        print line cr
      }
    }' "$file" > "$tmp" && chmod --reference="$file" "$tmp" && mv -f "$tmp" "$file" || {
    rm -f "$tmp"
    return 1
  }
}

# Makes the demo's INI when it is missing and points it at the bench's bus.
# Usage: prepare_demo_ini <ini file> <bus socket path>
prepare_demo_ini() {
  local ini=$1 bus=$2
  if [ ! -f "$ini" ]; then
    cat > "$ini" <<INI
[Init]
AutoConfig=Done

[CAN_HW]
Type=CANpari
Channel=1
TeqConnection=COM1,23480,

[Setup]
System=Multi-BMI
INI
  fi
  ini_set "$ini" CAN_HW Interface "unix:$bus"
}

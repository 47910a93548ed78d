# Installs the Debian 12 packages the build needs (sourced by the scripts).
if [ "$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi
packages="build-essential cmake pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev \
  libgcrypt20-dev libsocketcan-dev"
# Reads printed reports back as text in the tests.
packages="$packages poppler-utils"
# The battery databases (SQLCipher) and their archives (libzip); the tests
# look at them with the sqlcipher and sqlite3 shells and unzip/zipinfo.
packages="$packages libsqlcipher-dev libzip-dev sqlcipher sqlite3 unzip"
# Checks the spreadsheet workbooks the tests write.
packages="$packages libxml2-utils"
# The pictures of the toolbar and the tree (the program draws tiles without it).
packages="$packages adwaita-icon-theme"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
fi
